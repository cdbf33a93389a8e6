// Nearest-class-mean classifier in the space of Fisher's linear
// discriminants, from running sums of labelled samples; also classifies a
// sample with itself left out. Labels index the per-label tables. One
// thread at a time.
#pragma once

#include "statistics/Array.h"

class LinearDiscriminant {
 public:
  LinearDiscriminant();

  void reset();
  // A sample of another length while samples are present throws 1.
  void add(const Array<double>& x, unsigned label);
  void addAll(const Array<double>& x, const Array<unsigned>& labels);
  // Label of the nearest class; 0 without classes or dimension.
  unsigned classify(const Array<double>& x);
  // Throws 1 without samples.
  void classifyAll(const Array<double>& x, Array<unsigned>& out);
  // As classify with the sample (x, label), added before, left out; a class
  // emptied by that takes no part.
  unsigned classifyWithout(const Array<double>& x, unsigned label);
  void classifyAllWithout(const Array<double>& x, const Array<unsigned>& labels, Array<unsigned>& out);

  unsigned capacity() const { return labelCounts.size(); }

 private:
  void fit();
  void growTo(unsigned label);
  void accumulate(const Array<double>& x, unsigned slot, double sign);
  unsigned activeClasses() const;
  unsigned countOfSlot(unsigned s) const { return labelCounts[slotLabels[s]]; }

  bool dirty = true;
  unsigned dim = 0;
  unsigned numClasses = 0;
  unsigned numComponents = 0;
  unsigned count = 0;
  Array<unsigned> labelCounts;
  Array<unsigned> slotLabels;
  Array<unsigned> labelSlots;
  Array<Array<double>> classSums;
  Array<Array<double>> classMeans;
  Array<double> total;
  Array2D<double> scatter;
  Array2D<double> directions;
  Array<double> distances;
};
