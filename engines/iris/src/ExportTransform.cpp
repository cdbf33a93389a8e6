#include "ExportTransform.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "CodeLayout.h"

namespace orlec {

Digest Md5OfText(std::string_view textA) {
  Digest digest{};
  unsigned int size = 0;
  if (EVP_Digest(textA.data(), textA.size(), digest.data(), &size, EVP_md5(), nullptr) != 1 || size != digest.size()) {
    // MD5 is part of OpenSSL's default provider; without it no code can be exchanged.
    std::fputs("Orlec2007: OpenSSL could not compute MD5 for the transform seed\n", stderr);
    std::abort();
  }
  return digest;
}

Digest GuidByteOrder(const Digest& digestA) {
  Digest reordered = digestA;
  for (int i = 0; i < 4; ++i) reordered[i] = digestA[3 - i];
  reordered[4] = digestA[5];
  reordered[5] = digestA[4];
  reordered[6] = digestA[7];
  reordered[7] = digestA[6];
  return reordered;
}

namespace {

// A group of four bytes copied as a string: a zero byte ends it, the rest is zero.
uint32_t StringGroupWord(const uint8_t* groupA) {
  uint32_t word = 0;
  for (int i = 0; i < 4 && groupA[i] != 0; ++i) word |= static_cast<uint32_t>(groupA[i]) << (8 * i);
  return word;
}

}  // namespace

TransformSeed DeriveTransformSeed(std::string_view seedTextA) {
  const Digest ordered = GuidByteOrder(Md5OfText(seedTextA));
  return {StringGroupWord(ordered.data()), StringGroupWord(ordered.data() + 4)};
}

uint8_t PermutationMultiplier(uint32_t seedA) { return static_cast<uint8_t>(4 * ((seedA >> 8) & 0x3F) + 1); }

uint8_t PermutationIncrement(uint32_t seedA) { return static_cast<uint8_t>(2 * ((seedA >> 16) & 0x7F) + 1); }

std::array<uint8_t, 256> BuildPermutation(uint8_t firstA, uint8_t multiplierA, uint8_t incrementA) {
  std::array<uint8_t, 256> table{};
  table[0] = firstA;
  for (int i = 1; i < 256; ++i) table[i] = static_cast<uint8_t>(multiplierA * table[i - 1] + incrementA);
  return table;
}

std::array<uint8_t, 256> BuildKeystream(uint32_t registerA, uint8_t feedbackA) {
  std::array<uint8_t, 256> keystream{};
  uint32_t shift = registerA;
  for (uint8_t& byte : keystream) {
    for (int bit = 0; bit < 8; ++bit) {
      if (shift & 0x80000000u) {
        shift = ((shift ^ feedbackA) << 1) | 1u;
        byte |= static_cast<uint8_t>(1u << bit);
      } else {
        shift <<= 1;
      }
    }
  }
  return keystream;
}

TransformTables BuildTransformTables(const TransformSeedSetting& settingA) {
  const TransformSeed seed = DeriveTransformSeed(settingA.text);
  return {BuildPermutation(static_cast<uint8_t>(seed.a), PermutationMultiplier(seed.a), PermutationIncrement(seed.a)),
          BuildKeystream(seed.b, settingA.feedback)};
}

const TransformTables& SharedTransformTables() {
  static std::once_flag built;
  static TransformTables tables;
  std::call_once(built, [] { tables = BuildTransformTables(BuiltInTransformSeed()); });
  return tables;
}

void TransformCodeForExport(uint8_t* halfA, const TransformTables& tablesA) {
  uint8_t scratch[kHalfBytes];
  for (int k = 0; k < kBlockBytes; ++k) {
    scratch[tablesA.permutation[k]] = halfA[k] ^ tablesA.keystream[k];
    scratch[kBlockBytes + tablesA.permutation[k]] = halfA[kBlockBytes + k];
  }
  std::memcpy(halfA, scratch, kHalfBytes);
}

void TransformCodeForImport(uint8_t* halfA, const TransformTables& tablesA) {
  uint8_t scratch[kHalfBytes];
  for (int k = 0; k < kBlockBytes; ++k) {
    scratch[k] = halfA[tablesA.permutation[k]] ^ tablesA.keystream[k];
    scratch[kBlockBytes + k] = halfA[kBlockBytes + tablesA.permutation[k]];
  }
  std::memcpy(halfA, scratch, kHalfBytes);
}

}  // namespace orlec
