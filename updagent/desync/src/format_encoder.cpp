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

// The body of each record type, after its header.
void body(RecordWriter& w, const FormatEntry& r) {
  w.Words({r.FeatureFlags, r.Mode, r.Flags, signExtend(r.UID), signExtend(r.GID),
           static_cast<uint64_t>(r.MTime.time_since_epoch().count())});
}
void body(RecordWriter& w, const FormatUser& r) { w.Text(r.Name); }
void body(RecordWriter& w, const FormatGroup& r) { w.Text(r.Name); }
void body(RecordWriter& w, const FormatXAttr& r) { w.Text(r.NameAndValue); }
void body(RecordWriter& w, const FormatSELinux& r) { w.Text(r.Label); }
void body(RecordWriter& w, const FormatSymlink& r) { w.Text(r.Target); }
void body(RecordWriter& w, const FormatFilename& r) { w.Text(r.Name); }
void body(RecordWriter& w, const FormatACLUser& r) { w.Words({r.UID, r.Permissions}).Text(r.Name); }
void body(RecordWriter& w, const FormatACLGroup& r) { w.Words({r.GID, r.Permissions}).Text(r.Name); }
void body(RecordWriter& w, const FormatACLGroupObj& r) { w.Words({r.Permissions}); }
void body(RecordWriter& w, const FormatACLDefault& r) {
  w.Words({r.UserObjPermissions, r.GroupObjPermissions, r.OtherPermissions, r.MaskPermissions});
}
void body(RecordWriter& w, const FormatFCaps& r) { w.Bytes(r.Data); }
void body(RecordWriter& w, const FormatDevice& r) { w.Words({r.Major, r.Minor}); }
void body(RecordWriter& w, const FormatPayload& r) {
  if (r.Data) w.Stream(*r.Data);
}
void body(RecordWriter& w, const FormatGoodbye& r) {
  for (const FormatGoodbyeItem& item : r.Items) w.Words({item.Offset, item.Size, item.Hash});
}
void body(RecordWriter& w, const FormatIndex& r) {
  w.Words({r.FeatureFlags, r.ChunkSizeMin, r.ChunkSizeAvg, r.ChunkSizeMax});
}
void body(RecordWriter& w, const FormatTable& r) {
  for (const FormatTableItem& item : r.Items) w.Words({item.Offset}).ID(item.Chunk);
  // The tail: two zero words, the table's offset in an index file, the
  // table's length (header and items so far plus this tail) and the marker.
  uint64_t tableLength = static_cast<uint64_t>(w.Count()) + 40;
  w.Words({0, 0, 48, tableLength, CaFormatTableTailMarker});
}

}  // namespace

Result<int64_t> FormatEncoder::Encode(const Record& record) {
  return std::visit(
      [&](const auto& rec) -> Result<int64_t> {
        if constexpr (std::is_same_v<std::decay_t<decltype(rec)>, std::monostate>) {
          return Result<int64_t>(0, Error("unsupported format element '<nil>'"));
        } else {
          RecordWriter w(w_);
          w.Header(rec.Header);
          body(w, rec);
          return w.Done();
        }
      },
      record);
}

}  // namespace updagent::desync
