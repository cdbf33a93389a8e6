#include "rd/BRunningStatistics.h"

#include <cmath>

namespace RD {

void BRunningStatistics::add(const BVector<float>& v) {
  const BVector<float> squares = v.elemMult(v);
  if (sumM.length() == 0) {
    sumM = v;
    sumOfSquaresM = squares;
  } else {
    // Both checks first, so that a wrong length changes nothing.
    sumM.checkSameDimension(v.length(), "BVector<T>::operator+=");
    sumM += v;
    sumOfSquaresM += squares;
  }
  ++countM;
  if (excludeMaxM) {
    if (maximumM.length() == 0) maximumM = v;
    float* m = maximumM.data();
    for (int i = 0; i < v.length(); ++i)
      if (v[i] > m[i]) m[i] = v[i];
  }
  computedM = false;
}

void BRunningStatistics::compute() {
  BVector<float> mean = sumM, deviation = sumOfSquaresM;
  int n = countM;
  if (excludeMaxM && maximumM.length() > 0) {
    mean -= maximumM;
    deviation -= maximumM.elemMult(maximumM);
    --n;
  }
  if (n <= 0) {
    // Nothing left after the exclusion: report 0 rather than dividing by 0.
    mean = BVector<float>(sumM.length());
    std::fill_n(mean.data(), mean.length(), 0.0f);
    deviation = mean;
  } else {
    const float factor = 1.0f / static_cast<float>(n);
    mean.scale(factor);
    deviation.scale(factor);
    deviation -= mean.elemMult(mean);
    float* d = deviation.data();
    // Rounding can leave a tiny negative variance: clamp it to 0.
    for (int i = 0; i < deviation.length(); ++i) d[i] = d[i] > 0.0f ? static_cast<float>(std::sqrt(d[i])) : 0.0f;
  }
  meanM = mean;
  deviationM = deviation;
  computedM = true;
}

float BRunningStatistics::getMean(int i) {
  if (!computedM) compute();
  return meanM[i];
}

float BRunningStatistics::getDeviation(int i) {
  if (!computedM) compute();
  return deviationM[i];
}

void BRunningStatistics::getMeanDeviation(BVector<float>& mean, BVector<float>& deviation) {
  compute();
  mean = meanM;
  deviation = deviationM;
}

void BRunningStatistics::getFirstMeanDeviation(float* mean, float* deviation) {
  compute();
  *mean = meanM[0];
  *deviation = deviationM[0];
}

}  // namespace RD
