#include "statistics/FourierTransform.h"

#include <fftw3.h>

#include <mutex>
#include <new>
#include <vector>

namespace {

// The planner of the transform library is not reentrant.
std::mutex plannerMutex;

}  // namespace

void fourierTransform(Array<std::complex<double>>& data, int sign) {
  if (data.size() == 0) return;
  const std::vector<int> extents(data.dimensions(), data.dimensions() + data.numDimensions());
  auto* elements = reinterpret_cast<fftw_complex*>(data.begin());
  fftw_plan plan;
  {
    std::lock_guard<std::mutex> lock(plannerMutex);
    plan = fftw_plan_dft(int(extents.size()), extents.data(), elements, elements,
                         sign < 0 ? FFTW_FORWARD : FFTW_BACKWARD, FFTW_ESTIMATE);
  }
  if (!plan) throw std::bad_alloc();
  fftw_execute(plan);
  std::lock_guard<std::mutex> lock(plannerMutex);
  fftw_destroy_plan(plan);
}

void forwardFourierTransform(Array<std::complex<double>>& data) { fourierTransform(data, -1); }

void inverseFourierTransform(Array<std::complex<double>>& data) {
  fourierTransform(data, +1);
  const double count = data.size();
  for (std::complex<double>& x : data) x = {x.real() / count, x.imag() / count};
}
