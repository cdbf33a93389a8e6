// Binary streams of raw little-endian 32-bit values and text helpers.
#pragma once

#include <cstdint>
#include <fstream>
#include <istream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace RD {

// Binary file streams that throw a text when the file cannot be opened and
// close it when destroyed.
class BIfStream : public std::ifstream {
 public:
  explicit BIfStream(const std::string& name);
};
class BOfStream : public std::ofstream {
 public:
  // Truncates the file.
  explicit BOfStream(const std::string& name);
};

// 0 when the read fails (the stream's state shows it).
int32_t readInt32(std::istream& in);
std::ostream& writeInt32(std::ostream& out, int32_t value);
int32_t readIntAdvance(const unsigned char** cursor);
void writeIntAdvance(unsigned char** cursor, int32_t value);
void writeBytes(std::stringstream& stream, const void* data, int n);
int stringStreamLength(std::stringstream& stream);
// The caller owns *buffer and frees it with delete[].
void stringStreamToBuffer(std::stringstream& stream, unsigned char** buffer, int* length);

// One whole line without its line feed.
std::string readLine(std::istream& in);
std::vector<std::string> splitString(std::string text, char delimiter, bool skipEmpty);
std::vector<std::string> readSplitLine(std::istream& in, char delimiter, bool skipEmpty);
int stringToInt(const std::string& text);
float stringToFloat(const std::string& text);
std::string intToString(int value, int digits);
std::string floatToString(float value, int width, int precision);

}  // namespace RD
