// Picks the person ids whose references resemble a probe most, so that the
// whitening cohort leaves them out: each person keeps its best score; the
// skip count best persons are selected. Not safe for concurrent use.
#pragma once

#include "framework/Types.h"

#include <map>
#include <vector>

namespace wtidy {

class ReferenceIdSkipper {
public:
  ReferenceIdSkipper(unsigned skipCountA, bool ignoreIdenticalA)
      : skipCountM(skipCountA), ignoreIdenticalM(ignoreIdenticalA) {}

  void reset();
  // Ignored for a score of 0.999 or more when identical matches are ignored.
  void add(KQuint64 personIdA, float scoreA);
  // The skip count person ids of the best scores; throws std::out_of_range
  // when fewer persons were added.
  const std::vector<KQuint64>& select();

private:
  struct Entry {
    KQuint64 personId;
    float bestScore;
  };
  unsigned skipCountM;
  bool ignoreIdenticalM;
  std::map<KQuint64, size_t> positionM;  // person id -> index in entriesM
  std::vector<Entry> entriesM;           // insertion order
  std::vector<KQuint64> selectedM;
};

}  // namespace wtidy
