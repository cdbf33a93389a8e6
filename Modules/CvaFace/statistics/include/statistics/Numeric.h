// Small numeric helpers shared across the statistics library.
#pragma once

double sqr(double x);
// max(a, b), then capped at c.
double clamp(double a, double b, double c);
double kroneckerDelta(int i, int j);
// |a| when b > 0, otherwise -|a|.
double sign(double a, double b);
