// Quasi-Newton minimisers of a smooth function given by its value and
// gradient, with four line searches to choose from. Diagnostics go to the
// standard error stream; lnsrch's "check = " line to standard output.
#pragma once

#include <functional>

#include "statistics/Array.h"

using Objective = std::function<double(const Array<double>&)>;
// Fills the second argument (sized like the point) with the gradient.
using Gradient = std::function<void(const Array<double>&, Array<double>&)>;

// Line-search choice of the minimisers; values above 3 act as 3.
enum LineSearchChoice : unsigned { backtrackingSearchC = 0, goldsteinSearchC = 1, brentSearchC = 2, derivativeSearchC = 3 };

// Stops on a relative step below 4e-12 or a scaled gradient below gtol.
// fret is f(x) also when no iteration runs.
void quasiNewtonMinimize(Array<double>& x, double gtol, int& iterations, double& fret, const Objective& f,
                         const Gradient& df, unsigned maxIterations, unsigned choice);
// Stops when |g|^2 <= gtol^2, the relative step is below gtol or the
// iteration count reaches the maximum (one cycle runs even for 0).
void bfgsMinimize(Array<double>& x, double gtol, unsigned& iterations, double& fret, const Objective& f,
                  const Gradient& df, unsigned maxIterations, unsigned choice);

// Inexact search with the Goldstein conditions for parameter rho, at most
// 20 evaluations; x must be sized.
void goldsteinLineSearch(const Array<double>& x0, double f0, const Array<double>& g, const Array<double>& d,
                         Array<double>& x, double& fx, const Objective& f, double rho);
// Moves x to the minimum along d found with first derivatives; leaves x
// unchanged when that is not below f(x).
void derivativeLineMinimize(Array<double>& x, const Array<double>& d, double& fret, const Objective& f,
                            const Gradient& df);
// Backtracking until sufficient decrease; p is scaled down to stpmax in
// place. check is set when the step fell below the tolerance (x = xold).
void lnsrch(const Array<double>& xold, double fold, const Array<double>& g, Array<double>& p, Array<double>& x,
            double* f, double stpmax, bool* check, const Objective& func);
// Moves pt to the minimum along xi found without derivatives.
void lineMinimize(Array<double>& pt, const Array<double>& xi, double* fret, const Objective& func);
