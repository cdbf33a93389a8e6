// The logical records of an ANSI/NIST-ITL file of tagged-field records, and
// random damage to such text for the fuzz tests.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace finger7::testtools {

// The whole file; empty when it cannot be read.
inline std::string ReadTextFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Each record from its length field (the value of its first field).
inline std::vector<std::string> TaggedRecords(const std::string& file) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < file.size();) {
    const std::size_t colon = file.find(':', i);
    if (colon == std::string::npos) break;
    const std::size_t length = std::stoul(file.substr(colon + 1, 10));
    if (length == 0) break;
    out.push_back(file.substr(i, length));
    i += length;
  }
  return out;
}

// One to six edits: a byte replaced by one of specials, the text cut, or a
// run of digits inserted.
inline void MutateText(std::string& text, std::mt19937& rng, std::string_view specials) {
  for (int k = 0; k < 1 + int(rng() % 6) && !text.empty(); ++k) {
    const std::size_t at = std::size_t(rng()) % text.size();
    switch (rng() % 3) {
      case 0: text[at] = specials[rng() % specials.size()]; break;
      case 1: text.resize(at + 1); break;
      default: text.insert(at, std::string(1 + rng() % 12, char('0' + rng() % 10)));
    }
  }
}

}  // namespace finger7::testtools
