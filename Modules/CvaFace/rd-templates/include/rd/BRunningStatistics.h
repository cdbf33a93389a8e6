// Element-wise mean and standard deviation (divisor n) of equal-length float
// vectors added one by one, optionally without each element's largest value.
// One instance serves one thread.
#pragma once

#include "rd/BVector.h"

namespace RD {

class BRunningStatistics {
 public:
  explicit BRunningStatistics(bool excludeMax = false) : excludeMaxM(excludeMax) {}
  // Forgets every sample and sets the exclusion anew.
  void reset(bool excludeMax) { *this = BRunningStatistics(excludeMax); }

  // Throws the vector dimension text when v's length differs from earlier samples.
  void add(const BVector<float>& v);
  void add(float value) { add(BVector<float>(&value, 1)); }
  void compute();
  float getMean(int i);
  float getDeviation(int i);
  void getMeanDeviation(BVector<float>& mean, BVector<float>& deviation);
  void getFirstMeanDeviation(float* mean, float* deviation);
  int getCount() const { return countM; }

 private:
  BVector<float> sumM;
  BVector<float> sumOfSquaresM;
  BVector<float> maximumM;
  bool excludeMaxM;
  int countM = 0;
  BVector<float> meanM;
  BVector<float> deviationM;
  bool computedM = false;
};

// The framework's name for the accumulator.
using BVectorStatistics = BRunningStatistics;

}  // namespace RD
