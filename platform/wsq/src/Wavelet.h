// One-dimensional two-channel filter bank with symmetric extension at both
// ends, and its use over the split tree of the subband layout.
#pragma once

#include "Markers.h"
#include "SubbandLayout.h"

#include <vector>

namespace wsq::detail {

class FilterBank {
public:
  explicit FilterBank(const Filters& filtersA);

  // Working buffers of one caller, reused from line to line.
  struct Scratch {
    std::vector<double> plain, low, high;
  };

  // Rebuilds countA samples from the lowpass and highpass halves held in
  // inA (stride strideA; the highpass half first when reversedA) into outA.
  void synthesize(const double* inA, long strideA, int countA, bool reversedA, double* outA,
                  Scratch& scratchA) const;
  // Splits countA samples of inA (stride strideA) into lowpass and highpass
  // halves in outA (highpass first when reversedA).
  void analyze(const double* inA, long strideA, int countA, bool reversedA, double* outA,
               Scratch& scratchA) const;

  struct Tap {
    double coefficient;
    int offset;  // subband index relative to the output sample's pair
  };
  // A channel: analysis taps, where its samples sit and its symmetry.
  struct Channel {
    std::vector<double> taps;
    int centre;  // in half samples, relative to sample 2n
    int symmetry;  // +1 symmetric, -1 antisymmetric
    std::vector<Tap> synthesis[2];  // by parity of the output sample
  };

private:
  double sampleAt(const double* inA, long strideA, int countA, int indexA) const;
  double subbandAt(const Channel& channelA, const double* inA, int lengthA, int signalA,
                   int indexA) const;
  bool calibrate(int signLowA, int signHighA);
  void updateMargin();

  Channel lowM, highM;
  bool evenM;
  int marginM = 0;
};

// In place over the whole coefficient plane, width widthA.
void synthesizePlane(const FilterBank& bankA, const SubbandLayout& layoutA, std::vector<double>& planeA,
                     int widthA);
void analyzePlane(const FilterBank& bankA, const SubbandLayout& layoutA, std::vector<double>& planeA,
                  int widthA);

}  // namespace wsq::detail
