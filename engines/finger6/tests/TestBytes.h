// Byte fields and outside commands for the engine's tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace finger6::test {

inline std::uint32_t U32(const std::uint8_t* at) {
  return at[0] | at[1] << 8 | at[2] << 16 | std::uint32_t(at[3]) << 24;
}

inline void PutU32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = char(v >> (8 * i));
}

inline void PutU16(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 2; ++i) s[at + i] = char(v >> (8 * i));
}

// What the command writes to its standard output.
inline std::string CommandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char chunk[256];
  while (std::fgets(chunk, sizeof chunk, pipe)) out += chunk;
  pclose(pipe);
  return out;
}

}  // namespace finger6::test
