// Pieces shared by the stage identifiers' matching workers: the slicing of
// a gallery over the workers, the 1 ms yield every 20 scored entries, and
// the running threshold that bounds the candidates a worker writes.
#pragma once

#include "core/CorvanaInformation.h"
#include "framework/TemplateMatcherMultipass_Stage.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <vector>

namespace wtcva::detail {

constexpr float lowestScoreC = -std::numeric_limits<float>::max();
// Each worker yields 1 ms after this many scored entries.
constexpr unsigned yieldEveryC = 20;

inline void yieldAfter(unsigned matchedA) {
  if (matchedA % yieldEveryC == 0) kqutl::CorvanaInformation::sleep(1);
}

// Keeps the running threshold at the middle of the best 2 x result length
// scores seen so far, so a worker writes few candidates without sorting them all.
class RunningThreshold {
 public:
  RunningThreshold(unsigned resultLengthA, unsigned countA)
      : buffer_(std::max(1u, std::min(2 * resultLengthA, countA))) {}
  float threshold() const { return threshold_; }
  // Call for each written score; lastA tells the slice's final entry.
  void push(float scoreA, bool lastA) {
    buffer_[position_++] = scoreA;
    if (position_ < buffer_.size() || lastA) return;
    std::sort(buffer_.begin(), buffer_.end(), std::greater<float>());
    position_ = buffer_.size() / 2;
    threshold_ = buffer_[position_];
  }

 private:
  std::vector<float> buffer_;
  std::size_t position_ = 0;
  float threshold_ = lowestScoreC;
};

// Splits the entries over the records' workers; the last takes the remainder.
template <class Record>
void partition(std::vector<GalleryEntry>& entriesA, std::vector<Record>& recordsA) {
  const std::size_t workers = recordsA.size();
  const std::size_t slice = entriesA.size() / workers;
  for (std::size_t i = 0; i < workers; ++i) {
    const std::size_t begin = i * slice;
    const std::size_t end = i + 1 == workers ? entriesA.size() : begin + slice;
    recordsA[i].first = entriesA.data() + begin;
    recordsA[i].last = entriesA.data() + end;
    recordsA[i].count = static_cast<unsigned>(end - begin);
  }
}

}  // namespace wtcva::detail
