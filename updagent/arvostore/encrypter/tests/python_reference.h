// Helpers for tests that check our bytes against Debian's python3 and its
// cryptography package.
#pragma once

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace updagent::encrypter {

inline std::string hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

inline std::string unhex(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
  }
  return out;
}

// Runs Debian's python3 with the cryptography package; returns its standard output
// (trimmed) and whether it exited with 0.
inline std::pair<std::string, bool> runPython(const std::string& script) {
  const std::string command = "/usr/bin/python3 -c '" + script + "' 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return {"", false};
  std::string output;
  std::array<char, 4096> buffer;
  while (std::size_t n = fread(buffer.data(), 1, buffer.size(), pipe.get())) output.append(buffer.data(), n);
  const int status = pclose(pipe.release());
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  return {output, status == 0};
}

inline bool havePythonCryptography() {
  return runPython("from cryptography.hazmat.primitives.ciphers.aead import AESGCM").second;
}

}  // namespace updagent::encrypter
