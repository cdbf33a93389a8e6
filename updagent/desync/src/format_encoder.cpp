#include <type_traits>

#include "codec.h"
#include "updagent/desync/format.h"

namespace updagent::desync {
namespace {

// Accumulates the bytes written; the first failure stops every later write.
class RecordWriter {
 public:
  explicit RecordWriter(Writer& w) : out_(w) {}

  RecordWriter& Words(std::initializer_list<uint64_t> values) { return Add(out_.WriteUint64(values)); }
  RecordWriter& ID(const ChunkID& id) { return Add(out_.WriteID(id)); }
  RecordWriter& Bytes(std::span<const uint8_t> b) { return Add(out_.WriteBytes(b)); }
  RecordWriter& Text(const std::string& s) {
    Bytes(std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
    static const uint8_t zero = 0;
    return Bytes(std::span(&zero, 1));
  }
  RecordWriter& Header(const FormatHeader& h) { return Words({h.Size, h.Type}); }
  RecordWriter& Stream(Reader& r) {
    uint8_t block[65536];
    while (!err_) {
      Result<size_t> n = r.Read(block);
      if (!n.ok()) {
        if (n.error().ShortName() != "EOF") err_ = n.error();
        break;
      }
      Bytes(std::span(block, *n));
    }
    return *this;
  }

  int64_t Count() const { return count_; }
  Result<int64_t> Done() const { return Result<int64_t>(count_, err_); }

 private:
  RecordWriter& Add(const Result<size_t>& r) {
    if (err_) return *this;
    if (r.has_value()) count_ += static_cast<int64_t>(*r);
    if (!r.ok()) err_ = r.error();
    return *this;
  }

  FormatWriter out_;
  int64_t count_ = 0;
  Error err_;
};

uint64_t signExtend(int32_t v) { return static_cast<uint64_t>(static_cast<int64_t>(v)); }

}  // namespace

Result<int64_t> FormatEncoder::Encode(const Record& record) {
  RecordWriter w(w_);
  return std::visit(
      [&](const auto& rec) -> Result<int64_t> {
        using T = std::decay_t<decltype(rec)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return Result<int64_t>(0, Error("unsupported format element '<nil>'"));
        } else {
          w.Header(rec.Header);
          if constexpr (std::is_same_v<T, FormatEntry>) {
            w.Words({rec.FeatureFlags, rec.Mode, rec.Flags, signExtend(rec.UID), signExtend(rec.GID),
                     static_cast<uint64_t>(rec.MTime.time_since_epoch().count())});
          } else if constexpr (std::is_same_v<T, FormatUser> || std::is_same_v<T, FormatGroup> ||
                               std::is_same_v<T, FormatFilename>) {
            w.Text(rec.Name);
          } else if constexpr (std::is_same_v<T, FormatXAttr>) {
            w.Text(rec.NameAndValue);
          } else if constexpr (std::is_same_v<T, FormatSELinux>) {
            w.Text(rec.Label);
          } else if constexpr (std::is_same_v<T, FormatSymlink>) {
            w.Text(rec.Target);
          } else if constexpr (std::is_same_v<T, FormatACLUser>) {
            w.Words({rec.UID, rec.Permissions}).Text(rec.Name);
          } else if constexpr (std::is_same_v<T, FormatACLGroup>) {
            w.Words({rec.GID, rec.Permissions}).Text(rec.Name);
          } else if constexpr (std::is_same_v<T, FormatACLGroupObj>) {
            w.Words({rec.Permissions});
          } else if constexpr (std::is_same_v<T, FormatACLDefault>) {
            w.Words({rec.UserObjPermissions, rec.GroupObjPermissions, rec.OtherPermissions,
                     rec.MaskPermissions});
          } else if constexpr (std::is_same_v<T, FormatFCaps>) {
            w.Bytes(rec.Data);
          } else if constexpr (std::is_same_v<T, FormatDevice>) {
            w.Words({rec.Major, rec.Minor});
          } else if constexpr (std::is_same_v<T, FormatPayload>) {
            if (rec.Data) w.Stream(*rec.Data);
          } else if constexpr (std::is_same_v<T, FormatGoodbye>) {
            for (const FormatGoodbyeItem& item : rec.Items) w.Words({item.Offset, item.Size, item.Hash});
          } else if constexpr (std::is_same_v<T, FormatIndex>) {
            w.Words({rec.FeatureFlags, rec.ChunkSizeMin, rec.ChunkSizeAvg, rec.ChunkSizeMax});
          } else if constexpr (std::is_same_v<T, FormatTable>) {
            for (const FormatTableItem& item : rec.Items) w.Words({item.Offset}).ID(item.Chunk);
            uint64_t tableLength = static_cast<uint64_t>(w.Count()) + 40;
            w.Words({0, 0, 48, tableLength, CaFormatTableTailMarker});
          }
          return w.Done();
        }
      },
      record);
}

}  // namespace updagent::desync
