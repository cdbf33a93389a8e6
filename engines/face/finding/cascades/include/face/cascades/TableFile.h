#pragma once
// Container of the finder's trained table files: a 16-byte header (magic
// "CVTB", u16 version 1, u16 kind, u32 payload length, u32 CRC-32 of the
// payload) followed by the payload of little-endian values.
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace Calder {

enum class TableKind : uint16_t {
  kTree = 1,
  kLinearChecks = 2,
  kWindowNetworks = 3,
  kYawSet = 4,
  kNestedSet = 5,
  kLandmarkNetworks = 6,
};

inline constexpr size_t kTableHeaderBytes = 16;
inline constexpr uint16_t kTableVersion = 1;
// No table file of any kind comes near this; larger files are refused unread.
inline constexpr size_t kTableFileMaxBytes = 64u << 20;

// A refused table file; the message names the file, the entry and the value.
class TableError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Header plus payload.
std::vector<uint8_t> WrapTable(TableKind kind, std::span<const uint8_t> payload);
// The payload of a whole file after checking magic, version, kind, length and
// CRC; throws TableError naming `name`.
std::span<const uint8_t> UnwrapTable(const std::string& name, std::span<const uint8_t> file, TableKind kind);
// Whole file, refused when larger than kTableFileMaxBytes; throws TableError.
std::vector<uint8_t> ReadTableFile(const std::string& path);

// Reads `directory`/`file` and hands its path and bytes to `build`. Returns
// false with `error` set to "not available: the <what> <path> is not
// installed" ("are" when `plural`) when the file is missing, or to the
// reason when reading or `build` throws TableError or runs out of memory.
bool LoadInstalledTable(const std::string& directory, const char* file, const std::string& what, bool plural,
                        const std::function<void(const std::string& path, std::span<const uint8_t> bytes)>& build,
                        std::string* error);

// Bounded little-endian reading: every read checks the bytes left first.
class TableReader {
 public:
  TableReader(std::string name, std::span<const uint8_t> bytes) : name_(std::move(name)), bytes_(bytes) {}
  int32_t I32(const std::string& entry);
  int16_t I16(const std::string& entry);
  void I16Array(int16_t* out, size_t count, const std::string& entry);
  size_t Remaining() const { return bytes_.size() - pos_; }
  // Throws unless at least n more bytes are present.
  void Require(size_t n, const std::string& entry) const;
  [[noreturn]] void Fail(const std::string& entry, const std::string& what) const;
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};

class TableWriter {
 public:
  void I32(int32_t v);
  void I16(int16_t v);
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace Calder
