#include <cstdio>

#include "codec.h"
#include "updagent/desync/format.h"

namespace updagent::desync {
namespace {

Error recordTooSmall(uint64_t size) {
  return InvalidFormat("record size " + std::to_string(size) + " too small");
}

// Decodes the body of one record whose header has been read.
class BodyDecoder {
 public:
  BodyDecoder(FormatReader& in, const FormatHeader& h) : in_(in), h_(h) {}

  Result<Record> Entry() {
    if (h_.Size != 64) return InvalidFormat("");
    uint64_t w[6] = {};
    if (Error err = Words(w)) return err;
    FormatEntry e{h_, w[0], static_cast<uint32_t>(w[1]), w[2],
                  static_cast<int32_t>(static_cast<uint32_t>(w[3])),
                  static_cast<int32_t>(static_cast<uint32_t>(w[4])), {}};
    e.MTime = std::chrono::sys_time<std::chrono::nanoseconds>(
        std::chrono::nanoseconds(static_cast<int64_t>(w[5])));
    return Record(std::move(e));
  }

  template <class T>
  Result<Record> Text() {
    Result<std::string> text = TerminatedText(16);
    if (!text.ok()) return text.error();
    T rec{h_, std::move(*text)};
    return Record(std::move(rec));
  }

  template <class T>
  Result<Record> ACL() {
    uint64_t w[2] = {};
    if (Error err = Words(w)) return err;
    Result<std::string> name = TerminatedText(32);
    if (!name.ok()) return name.error();
    return Record(T{h_, w[0], w[1], std::move(*name)});
  }

  Result<Record> GroupObj() {
    uint64_t w[1] = {};
    if (Error err = Words(w)) return err;
    return Record(FormatACLGroupObj{h_, w[0]});
  }

  Result<Record> Default() {
    uint64_t w[4] = {};
    if (Error err = Words(w)) return err;
    return Record(FormatACLDefault{h_, w[0], w[1], w[2], w[3]});
  }

  Result<Record> FCaps() {
    if (h_.Size < 16) return TooSmall();
    Result<std::vector<uint8_t>> data = in_.ReadN(h_.Size - 16);
    if (!data.ok()) return data.error();
    return Record(FormatFCaps{h_, std::move(*data)});
  }

  Result<Record> Device() {
    if (h_.Size != 32) return InvalidFormat("");
    uint64_t w[2] = {};
    if (Error err = Words(w)) return err;
    return Record(FormatDevice{h_, w[0], w[1]});
  }

  Result<Record> Goodbye() {
    FormatGoodbye g{h_, {}};
    uint64_t count = h_.Size >= 16 ? (h_.Size - 16) / 24 : 0;
    for (uint64_t i = 0; i < count; ++i) {
      uint64_t w[3] = {};
      if (Error err = Words(w)) return err;
      g.Items.push_back({w[0], w[1], w[2]});
    }
    if (g.Items.empty() || g.Items.back().Hash != CaFormatGoodbyeTailMarker) {
      return InvalidFormat("tail marker not found");
    }
    return Record(std::move(g));
  }

  Result<Record> Index() {
    uint64_t w[4] = {};
    if (Error err = Words(w)) return err;
    return Record(FormatIndex{h_, w[0], w[1], w[2], w[3]});
  }

  Result<Record> Table() {
    if (h_.Size != UINT64_MAX) return InvalidFormat("expected size MAX_UINT64 in format table");
    FormatTable t{h_, {}};
    for (;;) {
      Result<uint64_t> offset = in_.ReadUint64();
      if (!offset.ok()) return offset.error();
      if (*offset == 0) break;
      Result<ChunkID> id = in_.ReadID();
      if (!id.ok()) return id.error();
      t.Items.push_back({*offset, *id});
    }
    uint64_t tail[4] = {};  // second zero word, table offset, table length, marker
    if (Error err = Words(tail)) return err;
    if (tail[0] != 0 || tail[3] != CaFormatTableTailMarker) return InvalidFormat("tail marker not found");
    return Record(std::move(t));
  }

 private:
  template <size_t N>
  Error Words(uint64_t (&out)[N]) {
    for (size_t i = 0; i < N; ++i) {
      Result<uint64_t> v = in_.ReadUint64();
      if (!v.ok()) return v.error();
      out[i] = *v;
    }
    return {};
  }

  // The body after `fixed` header bytes is a text and its terminator; the
  // last byte is dropped whatever it holds.
  Result<std::string> TerminatedText(uint64_t fixed) {
    if (h_.Size <= fixed) return TooSmall();
    Result<std::vector<uint8_t>> raw = in_.ReadN(h_.Size - fixed);
    if (!raw.ok()) return raw.error();
    return std::string(raw->begin(), raw->end() - 1);
  }

  Error TooSmall() const { return recordTooSmall(h_.Size); }

  FormatReader& in_;
  const FormatHeader& h_;
};

}  // namespace

Error InvalidFormat(std::string_view msg) {
  return Error("invalid archive format : " + std::string(msg), "InvalidFormat");
}

Result<Record> FormatDecoder::Next() {
  if (advance_) {
    // Skip what the caller left of the last payload.
    uint8_t sink[65536];
    for (;;) {
      Result<size_t> n = advance_->Read(sink);
      if (!n.ok()) {
        if (n.error().ShortName() != "EOF") return n.error();
        break;
      }
    }
    advance_.reset();
  }
  FormatReader in(r_);
  Result<FormatHeader> h = in.ReadHeader();
  if (!h.ok()) {
    if (h.error().ShortName() == "EOF") return Record();
    return h.error();
  }
  BodyDecoder body(in, *h);
  switch (h->Type) {
    case CaFormatEntry: return body.Entry();
    case CaFormatUser: return body.Text<FormatUser>();
    case CaFormatGroup: return body.Text<FormatGroup>();
    case CaFormatXAttr: return body.Text<FormatXAttr>();
    case CaFormatSELinux: return body.Text<FormatSELinux>();
    case CaFormatSymlink: return body.Text<FormatSymlink>();
    case CaFormatFilename: return body.Text<FormatFilename>();
    case CaFormatACLUser: return body.ACL<FormatACLUser>();
    case CaFormatACLGroup: return body.ACL<FormatACLGroup>();
    case CaFormatACLGroupObj: return body.GroupObj();
    case CaFormatACLDefault: return body.Default();
    case CaFormatFCaps: return body.FCaps();
    case CaFormatDevice: return body.Device();
    case CaFormatGoodbye: return body.Goodbye();
    case CaFormatIndex: return body.Index();
    case CaFormatTable: return body.Table();
    case CaFormatPayload: {
      if (h->Size < 16) return recordTooSmall(h->Size);
      advance_ = std::make_shared<LimitedReader>(r_, h->Size - 16);
      return Record(FormatPayload{*h, advance_});
    }
    default: {
      char msg[64];
      std::snprintf(msg, sizeof msg, "unsupported header type %llx", static_cast<unsigned long long>(h->Type));
      return Error(msg);
    }
  }
}

const std::map<uint64_t, std::string_view>& FormatString() {
  static const std::map<uint64_t, std::string_view> names = {
      {CaFormatEntry, "CaFormatEntry"},
      {CaFormatUser, "CaFormatUser"},
      {CaFormatGroup, "CaFormatGroup"},
      {CaFormatXAttr, "CaFormatXAttr"},
      {CaFormatACLUser, "CaFormatACLUser"},
      {CaFormatACLGroup, "CaFormatACLGroup"},
      {CaFormatACLGroupObj, "CaFormatACLGroupObj"},
      {CaFormatACLDefault, "CaFormatACLDefault"},
      {CaFormatACLDefaultUser, "CaFormatACLDefaultUser"},
      {CaFormatACLDefaultGroup, "CaFormatACLDefaultGroup"},
      {CaFormatFCaps, "CaFormatFCaps"},
      {CaFormatSELinux, "CaFormatSELinux"},
      {CaFormatSymlink, "CaFormatSymlink"},
      {CaFormatDevice, "CaFormatDevice"},
      {CaFormatPayload, "CaFormatPayload"},
      {CaFormatFilename, "CaFormatFilename"},
      {CaFormatGoodbye, "CaFormatGoodbye"},
      {CaFormatGoodbyeTailMarker, "CaFormatGoodbyeTailMarker"},
      {CaFormatIndex, "CaFormatIndex"},
      {CaFormatTable, "CaFormatTable"},
      {CaFormatTableTailMarker, "CaFormatTableTailMarker"},
  };
  return names;
}

}  // namespace updagent::desync
