/*
 * Compares two templates and returns a similarity score. match picks the comparison from the
 * engine's mode: byte mode returns a scaled dot product at once, while bit and float mode collect
 * a main score, add an LDA score if enabled, and fuse them. The sign-based matchers weight the
 * levels separately, so they depend on the level order set by buildLayout. Both templates should
 * come from engines with the same settings.
 */
#include "FaceHGM/FaceHGM.h"

#include "framework/ScoreFusion.h"
#include "framework/ScoreMapper.h"
#include "rd/BError.h"
#include "recognition/SubspaceProjection.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstring>

namespace RD {

namespace {

// Built once, on first use, for the whole process.
const std::array<unsigned char, 65536>& popcountTable() {
  static const std::array<unsigned char, 65536> table = [] {
    std::array<unsigned char, 65536> t{};
    // Ascending order matters: the entry for v >> 1 must already be filled. For 6 it is the count
    // of 3, which is 2, plus a low bit of 0.
    for (unsigned v = 1; v < 65536; ++v) t[v] = static_cast<unsigned char>(t[v >> 1] + (v & 1u));
    return t;
  }();
  return table;
}

// The last level weighs 1 and each earlier one 1.5 times the next; three levels give 2.25, 1.5 and
// 1.
float levelWeight(int level, int levels) {
  float w = 1.0f;
  for (int i = 0; i < levels - 1 - level; ++i) w *= 1.5f;
  return w;
}

}  // namespace

unsigned char popcount16(unsigned value) { return popcountTable()[value & 0xFFFFu]; }

float FaceHGM::matchXORBit(const FaceHGMTemplate& a, const FaceHGMTemplate& b) const {
  const auto& table = popcountTable();
  const int needed = 2 * levelOffset(levelsC) / 8;
  if (a.bitTemplate.length() < needed || b.bitTemplate.length() < needed)
    throwText("Bit templates of %d and %d bytes, %d needed, in FaceHGM::matchXORBit\n", a.bitTemplate.length(),
              b.bitTemplate.length(), needed);
  const unsigned char* pa = a.bitTemplate.data();
  const unsigned char* pb = b.bitTemplate.data();
  float sum = 0.0f, total = 0.0f;
  for (int l = 0; l < levelsC; ++l) {
    const int g = 2 * levelCount(l);
    // The level's 16-bit words: eight bytes at a time with the processor's
    // bit count (the same count as four table look-ups), the rest by table.
    const int bytes = g / 8;
    int differing = 0, i = 0;
    for (; i + 8 <= bytes; i += 8) {
      uint64_t wa = 0, wb = 0;
      std::memcpy(&wa, pa + i, 8);
      std::memcpy(&wb, pb + i, 8);
      differing += std::popcount(wa ^ wb);
    }
    for (; i + 2 <= bytes; i += 2) {
      const unsigned wa = unsigned(pa[i]) | unsigned(pa[i + 1]) << 8;
      const unsigned wb = unsigned(pb[i]) | unsigned(pb[i + 1]) << 8;
      differing += table[wa ^ wb];
    }
    const float w = levelWeight(l, levelsC);
    sum += w * static_cast<float>(g - differing);
    total += w;
    pa += g / 8;
    pb += g / 8;
  }
  // Weighted mean of agreeing bits per level, divided by the byte length of a. Two levels of 64
  // bits with weights 1.5 and 1 and with 4 and 24 differing bits give (1.5 * 60 + 40) / (2.5 * 16)
  // = 3.25.
  const float r = sum / (total * static_cast<float>(a.bitTemplate.length()));
  return scoreMapHgm->map(r);
}

float FaceHGM::matchXORFloat(const FaceHGMTemplate& a, const FaceHGMTemplate& b) const {
  const int needed = 2 * levelOffset(levelsC);
  if (a.floatTemplate.length() < needed || b.floatTemplate.length() < needed)
    throwText("Float templates of %d and %d values, %d needed, in FaceHGM::matchXORFloat\n",
              a.floatTemplate.length(), b.floatTemplate.length(), needed);
  const float* pa = a.floatTemplate.data();
  const float* pb = b.floatTemplate.data();
  float result = 0.0f;
  for (int l = 0; l < levelsC; ++l) {
    const int g = 2 * levelCount(l);
    int agreeing = 0;
    // Agreement needs a product above zero, so a zero on either side does not agree. In the bit
    // form a zero shares its bit with the negatives.
    for (int i = 0; i < g; ++i) agreeing += pa[i] * pb[i] > 0.0f ? 1 : 0;
    result += levelWeight(l, levelsC) * static_cast<float>(agreeing);
    pa += g;
    pb += g;
  }
  return result;
}

float FaceHGM::matchDotProductFloat(const FaceHGMTemplate& a, const FaceHGMTemplate& b) const {
  // The float part of a alone decides which vectors are used, so a and b must be filled alike.
  const float s = a.floatTemplate.length() == 0 ? a.rawFeatures * b.rawFeatures : a.floatTemplate * b.floatTemplate;
  const ScoreMapper& map = adaptation.useRearranged ? *scoreMapHgmFloatRea : *scoreMapHgmFloat;
  // Adapted float parts have length 1, so their product lies between -1 and 1 and the map is
  // entered between 0 and 2.
  return map.map(s + 1.0f);
}

float FaceHGM::matchLda(const FaceHGMTemplate& a, const FaceHGMTemplate& b) const {
  const float d = dotSignedBytes(a.ldaTemplate, b.ldaTemplate);
  return scoreMapLda->map(d / 256.0f + 0.8f);
}

float FaceHGM::match(const FaceHGMTemplate& a, const FaceHGMTemplate& b) const {
  if (byteMode) {
    const float d = dotSignedBytes(a.byteTemplate, b.byteTemplate);
    // With LDA enabled its bytes are already part of the byte template, hence the other divisor
    // and no separate LDA score.
    return useLda ? d / 37.2f : d / 18.28f;
  }
  std::vector<float> scores;
  if (bitMode) {
    // Templates read from bit blobs carry no float part: the bit matcher
    // then serves, which handles every level size of this grid.
    const bool floats = a.floatTemplate.length() > 0 && b.floatTemplate.length() > 0;
    // A node count divisible by 16 makes a level's bit count a multiple of 32, so levels start on
    // whole 16-bit words.
    scores.push_back(nodePyramid.size() % 16 == 0 || !floats ? matchXORBit(a, b) : matchXORFloat(a, b));
  } else {
    scores.push_back(matchDotProductFloat(a, b));
  }
  if (useLda) scores.push_back(matchLda(a, b));
  // One fusion per thread: its rule is made once, not per comparison.
  thread_local ScoreFusion fusion;
  // The object serves all engines used on this thread, so the factor is set before each fusion.
  fusion.setFactor(0.5f);
  return fusion.fuse(scores);
}

}  // namespace RD
