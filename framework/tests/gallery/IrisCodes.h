// Iris codes for matcher tests: 256 code bytes followed by their 256-byte
// mask, and relatives of a code that differ in a given number of valid bits.
#pragma once

#include <algorithm>
#include <random>
#include <vector>

namespace gallerytest {

using IrisCode = std::vector<unsigned char>;
constexpr unsigned irisCodeSizeC = 512;

// A random code whose mask has about 80% valid bits.
inline IrisCode randomIrisCode(std::mt19937_64& randomA) {
  IrisCode code(irisCodeSizeC);
  for (unsigned i = 0; i < 256; ++i) code[i] = static_cast<unsigned char>(randomA());
  for (unsigned i = 256; i < irisCodeSizeC; ++i) {
    code[i] = static_cast<unsigned char>(randomA() | randomA() | randomA());
  }
  return code;
}

// Flips countA distinct code bits among those the word matcher compares
// (words 0 to 23) where the mask is set, so the distance grows by exactly countA.
inline IrisCode flipValidBits(IrisCode codeA, std::mt19937_64& randomA, int countA) {
  std::vector<unsigned> valid;
  for (unsigned bit = 0; bit < 24 * 64; ++bit) {
    if (codeA[256 + bit / 8] & (1u << (bit % 8))) valid.push_back(bit);
  }
  std::shuffle(valid.begin(), valid.end(), randomA);
  for (int i = 0; i < countA; ++i) codeA[valid[i] / 8] ^= static_cast<unsigned char>(1u << (valid[i] % 8));
  return codeA;
}

}  // namespace gallerytest
