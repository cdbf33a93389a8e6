// The byte mutations of the fuzz programs: bit flips, random bytes, cuts,
// insertions, erasures and overwritten length fields, one to four per call.
#pragma once

#include <algorithm>
#include <random>
#include <string>

namespace {

std::string mutate(std::string bytesA, std::mt19937& randomA) {
  const int rounds = 1 + int(randomA() % 4);
  for (int r = 0; r < rounds && !bytesA.empty(); ++r) {
    const std::size_t at = randomA() % bytesA.size();
    switch (randomA() % 6) {
      case 0: bytesA[at] = char(bytesA[at] ^ (1 << (randomA() % 8))); break;
      case 1: bytesA[at] = char(randomA()); break;
      case 2: bytesA.resize(at); break;
      case 3: bytesA.insert(at, std::size_t(1 + randomA() % 64), char(randomA())); break;
      case 4: bytesA.erase(at, std::size_t(1 + randomA() % 16)); break;
      default: {  // a large 16- or 32-bit value, as sizes and lengths are
        const char big[4] = {char(0xFF), char(0x7F), char(randomA()), char(0xFF)};
        bytesA.replace(at, std::min<std::size_t>(4, bytesA.size() - at), big, 4);
      }
    }
  }
  return bytesA;
}

}  // namespace
