// An independent evaluator of probe queries for tests: the query is parsed
// into groups of conditions first and then checked against attribute
// vectors, plus a generator of random well-formed queries.
#pragma once

#include "core/KQtypes.h"

#include <random>
#include <vector>

namespace gallerytest {

struct Condition {
  KQuint32 index;
  KQint32 op;
  KQuint32 x;
  KQuint32 y;
};
using Group = std::vector<Condition>;

inline std::vector<KQuint32> encode(const std::vector<Group>& groupsA) {
  std::vector<KQuint32> words;
  for (const Group& group : groupsA) {
    std::vector<KQuint32> body;
    for (const Condition& c : group) {
      body.insert(body.end(), {c.index, static_cast<KQuint32>(c.op), c.x});
      if (c.op == 2 || c.op == -2) body.push_back(c.y);
    }
    words.push_back(static_cast<KQuint32>(body.size()));
    words.insert(words.end(), body.begin(), body.end());
  }
  words.push_back(0);
  return words;
}

inline bool conditionHolds(const Condition& cA, KQuint32 aA) {
  switch (cA.op) {
    case 1: return aA == cA.x;
    case -1: return !(aA == cA.x);
    case 2: return aA >= cA.x && aA <= cA.y;
    case -2: return !(aA >= cA.x && aA <= cA.y);
    case 3: return (aA & cA.x) != 0;
    case -3: return (aA & cA.x) == 0;
    case 4: return aA > cA.x;
    case -4: return cA.x > aA;
    default: return false;
  }
}

// words: word 0 the transaction word, then the attributes.
inline bool matches(const std::vector<Group>& groupsA, const std::vector<KQuint32>& wordsA) {
  for (const Group& group : groupsA) {
    bool all = true;
    for (const Condition& c : group) all = all && conditionHolds(c, wordsA[c.index]);
    if (all) return true;
  }
  return false;
}

inline std::vector<Group> randomQuery(std::mt19937& randomA, KQuint32 attributesA, KQuint32 valueRangeA) {
  static const KQint32 operators[] = {1, -1, 2, -2, 3, -3, 4, -4, 0, 5};
  std::uniform_int_distribution<int> groupCount(1, 3), conditionCount(1, 3), op(0, 9);
  std::uniform_int_distribution<KQuint32> index(0, attributesA), value(0, valueRangeA);
  std::vector<Group> groups(static_cast<std::size_t>(groupCount(randomA)));
  for (Group& group : groups) {
    const int n = conditionCount(randomA);
    for (int i = 0; i < n; ++i) {
      Condition c{index(randomA), operators[op(randomA)], value(randomA), value(randomA)};
      if (c.x > c.y) std::swap(c.x, c.y);
      group.push_back(c);
    }
  }
  return groups;
}

}  // namespace gallerytest
