/*
 * Gathers scores per person as they arrive and ranks them on demand. The map turns a person id
 * into a position in the entry list, so a repeated person updates its entry instead of adding
 * another.
 */
#include "ReferenceIdSkipper.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace wtidy {

void ReferenceIdSkipper::reset() {
  positionM.clear();
  entriesM.clear();
  selectedM.clear();
}

void ReferenceIdSkipper::add(KQuint64 personIdA, float scoreA) {
  if (ignoreIdenticalM && scoreA >= 0.999f) return;
  const auto [found, added] = positionM.emplace(personIdA, entriesM.size());
  if (added) {
    entriesM.push_back({personIdA, scoreA});
  } else if (scoreA > entriesM[found->second].bestScore) {
    entriesM[found->second].bestScore = scoreA;
  }
}

const std::vector<KQuint64>& ReferenceIdSkipper::select() {
  if (entriesM.size() < skipCountM) {
    throw std::out_of_range("ReferenceIdSkipper::select: " + std::to_string(skipCountM) + " person ids to skip, only " +
                            std::to_string(entriesM.size()) + " seen");
  }
  // Ranking works on a copy because positionM holds indexes into entriesM, which sorting in place
  // would break for later add() calls.
  std::vector<Entry> ranked = entriesM;
  // The stable sort leaves persons with equal scores in the order they were first added.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const Entry& aA, const Entry& bA) { return aA.bestScore > bA.bestScore; });
  selectedM.clear();
  for (unsigned i = 0; i < skipCountM; ++i) selectedM.push_back(ranked[i].personId);
  return selectedM;
}

}  // namespace wtidy
