#include "rd/BStreams.h"

#include "rd/BError.h"
#include "rd/BVector.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace RD {

BIfStream::BIfStream(const std::string& name) : std::ifstream(name, std::ios::binary) {
  if (!is_open()) throwText("Can't open file for reading: %s\n", name.c_str());
}

BOfStream::BOfStream(const std::string& name) : std::ofstream(name, std::ios::binary | std::ios::trunc) {
  if (!is_open()) throwText("Can't open file for writing: %s\n", name.c_str());
}

void readExactly(std::istream& in, void* target, int64_t bytes, const char* what) {
  in.read(static_cast<char*>(target), bytes);
  if (in.gcount() != bytes) throwText("Short read in %s: %lld of %lld bytes\n", what, static_cast<long long>(in.gcount()),
                                      static_cast<long long>(bytes));
}

int32_t readInt32(std::istream& in) {
  int32_t v = 0;
  if (!in.read(reinterpret_cast<char*>(&v), 4)) return 0;
  return v;
}

std::ostream& writeInt32(std::ostream& out, int32_t value) {
  return out.write(reinterpret_cast<const char*>(&value), 4);
}

int32_t readIntAdvance(const unsigned char** cursor) {
  int32_t v;
  std::memcpy(&v, *cursor, 4);
  *cursor += 4;
  return v;
}

void writeIntAdvance(unsigned char** cursor, int32_t value) {
  std::memcpy(*cursor, &value, 4);
  *cursor += 4;
}

void writeBytes(std::stringstream& stream, const void* data, int n) {
  if (n > 0) stream.write(static_cast<const char*>(data), n);
}

int stringStreamLength(std::stringstream& stream) { return static_cast<int>(stream.str().size()); }

void stringStreamToBuffer(std::stringstream& stream, unsigned char** buffer, int* length) {
  *buffer = nullptr;
  const std::string text = stream.str();
  const int n = static_cast<int>(text.size());
  if (length) *length = n;
  if (n > 0) {
    *buffer = new unsigned char[n];
    std::memcpy(*buffer, text.data(), text.size());
  }
}

std::string readLine(std::istream& in) {
  std::string line;
  std::getline(in, line);
  return line;
}

std::vector<std::string> splitString(std::string text, char delimiter, bool skipEmpty) {
  std::vector<std::string> tokens;
  while (!text.empty()) {
    const size_t at = text.find(delimiter);
    std::string token = text.substr(0, at);
    if (!(token.empty() && skipEmpty)) tokens.push_back(token);
    text.erase(0, at == std::string::npos ? text.size() : at + 1);
  }
  return tokens;
}

std::vector<std::string> readSplitLine(std::istream& in, char delimiter, bool skipEmpty) {
  return splitString(readLine(in), delimiter, skipEmpty);
}

int stringToInt(const std::string& text) { return std::atoi(text.c_str()); }

float stringToFloat(const std::string& text) { return static_cast<float>(std::atof(text.c_str())); }

std::string intToString(int value, int digits) {
  char out[64];
  if (digits > 0)
    std::snprintf(out, sizeof out, "%.*d", digits, value);
  else
    std::snprintf(out, sizeof out, "%d", value);
  return out;
}

std::string floatToString(float value, int width, int precision) {
  char out[512];
  if (width >= 0 && precision >= 0)
    std::snprintf(out, sizeof out, "%*.*f", width, precision, static_cast<double>(value));
  else
    std::snprintf(out, sizeof out, "%f", static_cast<double>(value));
  return out;
}

}  // namespace RD
