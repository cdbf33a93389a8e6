// Records of the chunk index and directory-archive format: a 16-byte header
// (Size, Type; unsigned 64-bit little-endian) followed by the record's body.
// FormatDecoder reads one record per call, FormatEncoder writes one.
//
// A decoder or encoder belongs to one thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "updagent/desync/chunk_id.h"
#include "updagent/desync/io.h"
#include "updagent/error.h"

namespace updagent::desync {

inline constexpr uint64_t CaFormatEntry = 0x1396FABCEA5BBB51;
inline constexpr uint64_t CaFormatUser = 0xF453131AAEEACCB3;
inline constexpr uint64_t CaFormatGroup = 0x25EB6AC969396A52;
inline constexpr uint64_t CaFormatXAttr = 0xB8157091F80BC486;
inline constexpr uint64_t CaFormatACLUser = 0x297DC88B2EF12FAF;
inline constexpr uint64_t CaFormatACLGroup = 0x36F2ACB56CB3DD0B;
inline constexpr uint64_t CaFormatACLGroupObj = 0x23047110441F38F3;
inline constexpr uint64_t CaFormatACLDefault = 0xFE3EEDA6823C8CD0;
inline constexpr uint64_t CaFormatACLDefaultUser = 0xBDF03DF9BD010A91;
inline constexpr uint64_t CaFormatACLDefaultGroup = 0xA0CB1168782D1F51;
inline constexpr uint64_t CaFormatFCaps = 0xF7267DB0AFED0629;
inline constexpr uint64_t CaFormatSELinux = 0x46FAF0602FD26C59;
inline constexpr uint64_t CaFormatSymlink = 0x664A6FB6830E0D6C;
inline constexpr uint64_t CaFormatDevice = 0xAC3DACE369DFE643;
inline constexpr uint64_t CaFormatPayload = 0x8B9E1D93D6DCFFC9;
inline constexpr uint64_t CaFormatFilename = 0x6DBB6EBCB3161F0B;
inline constexpr uint64_t CaFormatGoodbye = 0xDFD35C5E8327C403;
inline constexpr uint64_t CaFormatGoodbyeTailMarker = 0x57446FA533702943;
inline constexpr uint64_t CaFormatIndex = 0x96824D9C7B129FF9;
inline constexpr uint64_t CaFormatTable = 0xE75B9E112F17417D;
inline constexpr uint64_t CaFormatTableTailMarker = 0x4B4F050E5549ECD1;
inline constexpr uint64_t CaFormatSHA512_256 = 0x2000000000000000;

// Type number -> name, for every known number.
const std::map<uint64_t, std::string_view>& FormatString();

// "invalid archive format : <msg>", short name "InvalidFormat".
Error InvalidFormat(std::string_view msg);

struct FormatHeader {
  uint64_t Size = 0;
  uint64_t Type = 0;
  bool operator==(const FormatHeader&) const = default;
};

struct FormatEntry {
  FormatHeader Header;
  uint64_t FeatureFlags = 0;
  uint32_t Mode = 0;
  uint64_t Flags = 0;
  int32_t UID = 0;
  int32_t GID = 0;
  std::chrono::sys_time<std::chrono::nanoseconds> MTime{};
  bool operator==(const FormatEntry&) const = default;
};

// The six records whose body is one zero-terminated text.
#define UPDAGENT_DESYNC_TEXT_RECORD(Type, Field) \
  struct Type {                                  \
    FormatHeader Header;                         \
    std::string Field;                           \
    bool operator==(const Type&) const = default; \
  }
UPDAGENT_DESYNC_TEXT_RECORD(FormatUser, Name);
UPDAGENT_DESYNC_TEXT_RECORD(FormatGroup, Name);
UPDAGENT_DESYNC_TEXT_RECORD(FormatXAttr, NameAndValue);
UPDAGENT_DESYNC_TEXT_RECORD(FormatSELinux, Label);
UPDAGENT_DESYNC_TEXT_RECORD(FormatSymlink, Target);
UPDAGENT_DESYNC_TEXT_RECORD(FormatFilename, Name);
#undef UPDAGENT_DESYNC_TEXT_RECORD

struct FormatACLUser {
  FormatHeader Header;
  uint64_t UID = 0;
  uint64_t Permissions = 0;
  std::string Name;
  bool operator==(const FormatACLUser&) const = default;
};

struct FormatACLGroup {
  FormatHeader Header;
  uint64_t GID = 0;
  uint64_t Permissions = 0;
  std::string Name;
  bool operator==(const FormatACLGroup&) const = default;
};

struct FormatACLGroupObj {
  FormatHeader Header;
  uint64_t Permissions = 0;
  bool operator==(const FormatACLGroupObj&) const = default;
};

struct FormatACLDefault {
  FormatHeader Header;
  uint64_t UserObjPermissions = 0;
  uint64_t GroupObjPermissions = 0;
  uint64_t OtherPermissions = 0;
  uint64_t MaskPermissions = 0;
  bool operator==(const FormatACLDefault&) const = default;
};

struct FormatFCaps {
  FormatHeader Header;
  std::vector<uint8_t> Data;
  bool operator==(const FormatFCaps&) const = default;
};

struct FormatDevice {
  FormatHeader Header;
  uint64_t Major = 0;
  uint64_t Minor = 0;
  bool operator==(const FormatDevice&) const = default;
};

// A file's content. Decoded, Data streams the next Size - 16 bytes of the
// decoder's input and is valid only until the decoder's next call.
struct FormatPayload {
  FormatHeader Header;
  std::shared_ptr<Reader> Data;
  // Equal when they share the same stream.
  bool operator==(const FormatPayload&) const = default;
};

struct FormatGoodbyeItem {
  uint64_t Offset = 0;
  uint64_t Size = 0;
  uint64_t Hash = 0;
  bool operator==(const FormatGoodbyeItem&) const = default;
};

struct FormatGoodbye {
  FormatHeader Header;
  std::vector<FormatGoodbyeItem> Items;
  bool operator==(const FormatGoodbye&) const = default;
};

struct FormatIndex {
  FormatHeader Header;
  uint64_t FeatureFlags = 0;
  uint64_t ChunkSizeMin = 0;
  uint64_t ChunkSizeAvg = 0;
  uint64_t ChunkSizeMax = 0;
  bool operator==(const FormatIndex&) const = default;
};

struct FormatTableItem {
  uint64_t Offset = 0;
  ChunkID Chunk;
  bool operator==(const FormatTableItem&) const = default;
};

struct FormatTable {
  FormatHeader Header;
  std::vector<FormatTableItem> Items;
  bool operator==(const FormatTable&) const = default;
};

// One decoded record; std::monostate stands for "no record" (end of input).
using Record = std::variant<std::monostate, FormatEntry, FormatUser, FormatGroup, FormatXAttr,
                            FormatSELinux, FormatSymlink, FormatFilename, FormatACLUser,
                            FormatACLGroup, FormatACLGroupObj, FormatACLDefault, FormatFCaps,
                            FormatDevice, FormatPayload, FormatGoodbye, FormatIndex, FormatTable>;

class FormatDecoder {
 public:
  // REQUIRES: `r` outlives the decoder and every payload stream it hands out.
  explicit FormatDecoder(Reader& r) : r_(r) {}
  FormatDecoder(const FormatDecoder&) = delete;
  FormatDecoder& operator=(const FormatDecoder&) = delete;

  // The next record, or std::monostate at the end of the input.
  Result<Record> Next();

 private:
  Reader& r_;
  std::shared_ptr<LimitedReader> advance_;
};

class FormatEncoder {
 public:
  explicit FormatEncoder(Writer& w) : w_(w) {}
  // Writes the record as it holds it (Size is neither computed nor checked);
  // the count comes back together with any error.
  Result<int64_t> Encode(const Record& record);

 private:
  Writer& w_;
};

}  // namespace updagent::desync
