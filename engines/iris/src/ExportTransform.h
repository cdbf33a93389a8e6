// The exchange form of iris codes: a keyed permutation of code and mask bytes
// with a keystream over the code bytes. It hides the layout of exported
// templates; it is obfuscation, not encryption. The tables are built once per
// process from the seed setting (MD5 of the seed text, read in GUID byte
// order); after that the transforms only read them and may run in parallel.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace orlec {

// The seed setting: the seed text (name, number and date joined) and the
// keystream's 7-bit feedback constant.
struct TransformSeedSetting {
  std::string_view text;
  uint8_t feedback;
};

// The seed setting of this build (generated from the key file).
TransformSeedSetting BuiltInTransformSeed();

using Digest = std::array<uint8_t, 16>;

// MD5 (RFC 1321) of the text's bytes.
Digest Md5OfText(std::string_view textA);
// The digest's bytes in the order of a GUID's text form: bytes 0-3 reversed,
// 4-5 and 6-7 exchanged, 8-15 kept.
Digest GuidByteOrder(const Digest& digestA);

struct TransformSeed {
  uint32_t a;
  uint32_t b;
};
TransformSeed DeriveTransformSeed(std::string_view seedTextA);

// The multiplier (4m + 1) and odd increment of the permutation, from bit
// fields of seed word A.
uint8_t PermutationMultiplier(uint32_t seedA);
uint8_t PermutationIncrement(uint32_t seedA);

struct TransformTables {
  std::array<uint8_t, 256> permutation;
  std::array<uint8_t, 256> keystream;
};
// T(0) = first, T(i) = (multiplier x T(i - 1) + increment) mod 256.
std::array<uint8_t, 256> BuildPermutation(uint8_t firstA, uint8_t multiplierA, uint8_t incrementA);
// Eight shift-register steps a byte, the first step in bit 0.
std::array<uint8_t, 256> BuildKeystream(uint32_t registerA, uint8_t feedbackA);
TransformTables BuildTransformTables(const TransformSeedSetting& settingA);

// The tables of the built-in setting, built on first use.
const TransformTables& SharedTransformTables();

// In place on the first 512 bytes of a code (code block, then mask block).
void TransformCodeForExport(uint8_t* halfA, const TransformTables& tablesA);
void TransformCodeForImport(uint8_t* halfA, const TransformTables& tablesA);

}  // namespace orlec
