/*
 * Tests the archive format's encoder and decoder against each other and against hand-built bytes.
 * The round trip sends a list of records out through FormatEncoder and back through FormatDecoder.
 * ArchiveBytes builds malformed or unusual streams word by word, to pin down the error texts and
 * where the decoder stands after a record. The last test decodes truncated and randomly corrupted
 * streams, mainly to see that decoding comes to an end.
 */
#include <gtest/gtest.h>

#include <random>

#include "test_support.h"
#include "updagent/desync/format.h"

namespace updagent::desync {
namespace {

// Builds a stream by chained calls. A chain yields an lvalue, hence the std::move where a test
// case takes the bytes over without a copy.
struct ArchiveBytes {
  std::vector<uint8_t> b;
  ArchiveBytes& w(uint64_t v) {
    // Lowest byte first: w(72) appends 0x48 and seven zeros.
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  ArchiveBytes& raw(std::string_view s) {
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
};

std::shared_ptr<Reader> streamOf(const std::string& s) {
  return std::make_shared<MemoryReader>(std::vector<uint8_t>(s.begin(), s.end()));
}

// A header's size, except the table's, counts its own 16 bytes plus the body. Texts include a
// terminator, so "root" takes 16 + 5, while payload and capabilities are stored bare at 16 + 11
// and 16 + 3. The goodbye's 48 bytes are two items of 24. The payload has to stay at index 13,
// where the round trip replaces it.
std::vector<Record> everyRecordType() {
  using namespace std::chrono;
  FormatTable table{{UINT64_MAX, CaFormatTable}, {{40, {}}, {90, {}}}};
  table.Items[0].Chunk.bytes.fill(7);
  table.Items[1].Chunk.bytes.fill(9);
  return {
      FormatEntry{{64, CaFormatEntry}, 0x8000, 0100644, 3, -2, 1000,
                  sys_time<nanoseconds>(nanoseconds(-1'500'000'000))},
      FormatUser{{16 + 5, CaFormatUser}, "root"},
      FormatGroup{{16 + 6, CaFormatGroup}, "wheel"},
      FormatXAttr{{16 + 13, CaFormatXAttr}, "user.a=value"},
      FormatSELinux{{16 + 8, CaFormatSELinux}, "system_"},
      FormatSymlink{{16 + 7, CaFormatSymlink}, "../lib"},
      FormatFilename{{16 + 9, CaFormatFilename}, "file.txt"},
      FormatACLUser{{32 + 6, CaFormatACLUser}, 1001, 6, "alice"},
      FormatACLGroup{{32 + 6, CaFormatACLGroup}, 1002, 4, "staff"},
      FormatACLGroupObj{{24, CaFormatACLGroupObj}, 5},
      FormatACLDefault{{48, CaFormatACLDefault}, 7, 5, 4, 6},
      FormatFCaps{{16 + 3, CaFormatFCaps}, {1, 0, 2}},
      FormatDevice{{32, CaFormatDevice}, 8, 1},
      FormatPayload{{16 + 11, CaFormatPayload}, streamOf("hello world")},
      FormatGoodbye{{16 + 48, CaFormatGoodbye}, {{1, 2, 3}, {4, 5, CaFormatGoodbyeTailMarker}}},
      FormatIndex{{48, CaFormatIndex}, CaFormatSHA512_256, 16, 64, 256},
      table,
  };
}

// A payload holds a stream, so it is compared by header and by the text read from b, which uses
// that stream up; the content of a is not read. The other types compare by value.
bool sameRecord(const Record& a, Record& b) {
  if (a.index() != b.index()) return false;
  if (const auto* pa = std::get_if<FormatPayload>(&a)) {
    auto& pb = std::get<FormatPayload>(b);
    Result<std::vector<uint8_t>> data = ReadAll(*pb.Data);
    return pa->Header == pb.Header && data.ok() && std::string(data->begin(), data->end()) == "hello world";
  }
  return a == b;
}

TEST(ArchiveFormatTest, EveryRecordTypeRoundTrips) {
  std::vector<Record> records = everyRecordType();
  VectorWriter out;
  FormatEncoder encoder(out);
  int64_t total = 0;
  for (const Record& r : records) {
    Result<int64_t> n = encoder.Encode(r);
    ASSERT_TRUE(n.ok()) << n.error().Text();
    total += *n;
  }
  EXPECT_EQ(static_cast<size_t>(total), out.Bytes().size());

  // Fresh payload stream for comparison (the encoder consumed the first).
  records[13] = FormatPayload{{16 + 11, CaFormatPayload}, streamOf("hello world")};
  MemoryReader in(out.Take());
  FormatDecoder decoder(in);
  for (size_t i = 0; i < records.size(); ++i) {
    Result<Record> r = decoder.Next();
    ASSERT_TRUE(r.ok()) << i << ": " << r.error().Text();
    EXPECT_TRUE(sameRecord(records[i], *r)) << "record " << i;
  }
  // The end of the stream is a success holding monostate, not an error.
  Result<Record> end = decoder.Next();
  ASSERT_TRUE(end.ok());
  EXPECT_TRUE(std::holds_alternative<std::monostate>(*end));
}

TEST(ArchiveFormatTest, NegativeIdsAreWrittenSignExtended) {
  VectorWriter out;
  FormatEncoder encoder(out);
  ASSERT_TRUE(encoder.Encode(FormatEntry{{64, CaFormatEntry}, 0, 0, 0, -1, -7, {}}).ok());
  // UID lies behind the 16-byte header and three 8-byte words: 16 + 24 = 40. An id of -1 must fill
  // all eight bytes, not just the lower four.
  std::vector<uint8_t> uid(out.Bytes().begin() + 40, out.Bytes().begin() + 48);
  EXPECT_EQ(uid, std::vector<uint8_t>(8, 0xFF));
  MemoryReader in(out.Take());
  FormatDecoder decoder(in);
  Result<Record> r = decoder.Next();
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(std::get<FormatEntry>(*r).UID, -1);
  EXPECT_EQ(std::get<FormatEntry>(*r).GID, -7);
}

TEST(ArchiveFormatTest, TypeNamesCoverEveryNumber) {
  EXPECT_EQ(FormatString().size(), 21u);
  EXPECT_EQ(FormatString().at(CaFormatACLDefaultGroup), "CaFormatACLDefaultGroup");
  // The literal instead of the constant pins the number itself.
  EXPECT_EQ(FormatString().at(0xDFD35C5E8327C403), "CaFormatGoodbye");
}

TEST(ArchiveFormatTest, EncodingNoRecordFails) {
  VectorWriter out;
  // A default Record holds no element, and it must be refused before any byte is written.
  Result<int64_t> n = FormatEncoder(out).Encode(Record());
  EXPECT_EQ(n.error().Text(), "unsupported format element '<nil>'");
  EXPECT_TRUE(out.Bytes().empty());
}

Result<Record> decodeOne(const std::vector<uint8_t>& bytes) {
  MemoryReader in(bytes);
  FormatDecoder decoder(in);
  return decoder.Next();
}

// Fixed records demand their exact size: an entry is 64 and a device 32, so 72 and 40 fail. Texts
// need a terminator after the header, so 16 is too small, as is 32 for an ACL name, whose two
// words come first. A goodbye of 40 has one item, whose third word 3 is not the tail marker.
TEST(ArchiveFormatTest, MalformedRecordsFailWithTheirMessages) {
  // The last four cases run out of data. A cut between words or before the first byte gives "EOF",
  // a cut inside a text or word "unexpected EOF"; the huge sizes must end there too and not in an
  // allocation of that size.
  struct Case {
    const char* name;
    ArchiveBytes bytes;
    std::string error;
  } cases[] = {
      {"entry of size 72", std::move(ArchiveBytes().w(72).w(CaFormatEntry).w(0).w(0).w(0).w(0).w(0).w(0).w(0)),
       "invalid archive format : "},
      {"device of size 40", std::move(ArchiveBytes().w(40).w(CaFormatDevice).w(1).w(2).w(3)), "invalid archive format : "},
      {"goodbye without items", std::move(ArchiveBytes().w(16).w(CaFormatGoodbye)),
       "invalid archive format : tail marker not found"},
      {"goodbye with a wrong last hash", std::move(ArchiveBytes().w(40).w(CaFormatGoodbye).w(1).w(2).w(3)),
       "invalid archive format : tail marker not found"},
      {"default user ACL", std::move(ArchiveBytes().w(16).w(CaFormatACLDefaultUser)),
       "unsupported header type bdf03df9bd010a91"},
      {"unknown type", std::move(ArchiveBytes().w(16).w(0xABC)), "unsupported header type abc"},
      {"text without room for its terminator", std::move(ArchiveBytes().w(16).w(CaFormatFilename)),
       "invalid archive format : record size 16 too small"},
      {"text size below the header", std::move(ArchiveBytes().w(3).w(CaFormatUser)),
       "invalid archive format : record size 3 too small"},
      {"ACL name without room", std::move(ArchiveBytes().w(32).w(CaFormatACLUser).w(1).w(2)),
       "invalid archive format : record size 32 too small"},
      {"payload size below the header", std::move(ArchiveBytes().w(8).w(CaFormatPayload)),
       "invalid archive format : record size 8 too small"},
      {"huge text on a short stream", std::move(ArchiveBytes().w(UINT64_MAX - 5).w(CaFormatSymlink).raw("abc")),
       "unexpected EOF"},
      {"huge goodbye on a short stream", std::move(ArchiveBytes().w(UINT64_MAX).w(CaFormatGoodbye).w(1)), "EOF"},
      {"huge capabilities", std::move(ArchiveBytes().w(UINT64_MAX).w(CaFormatFCaps)), "EOF"},
      {"header cut inside a word", std::move(ArchiveBytes().w(64).raw("abc")), "unexpected EOF"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<Record> r = decodeOne(c.bytes.b);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().Text(), c.error);
  }
}

TEST(ArchiveFormatTest, DecoderKeepsItsPlaceInTheStream) {
  // A file name whose last byte is not zero still loses it. A goodbye record
  // longer than its items leaves the rest in the stream, where it is read as
  // the start of the next header.
  ArchiveBytes b;
  b.w(16 + 4).w(CaFormatFilename).raw("abcd");
  // The 32 bytes of body hold one 24-byte item and leave 8 over, which are the size word of the
  // user record below.
  b.w(16 + 24 + 8).w(CaFormatGoodbye).w(1).w(2).w(CaFormatGoodbyeTailMarker);
  b.w(16 + 4).w(CaFormatUser).raw("bob").b.push_back(0);

  MemoryReader in(b.b);
  FormatDecoder decoder(in);
  Result<Record> name = decoder.Next();
  ASSERT_TRUE(name.ok());
  EXPECT_EQ(std::get<FormatFilename>(*name).Name, "abc");
  Result<Record> bye = decoder.Next();
  ASSERT_TRUE(bye.ok());
  ASSERT_EQ(std::get<FormatGoodbye>(*bye).Items.size(), 1u);
  Result<Record> user = decoder.Next();
  ASSERT_TRUE(user.ok()) << user.error().Text();
  EXPECT_EQ(std::get<FormatUser>(*user).Name, "bob");
}

TEST(ArchiveFormatTest, UnreadPayloadIsSkipped) {
  ArchiveBytes b;
  b.w(16 + 1000).w(CaFormatPayload);
  b.b.insert(b.b.end(), 1000, 0x55);
  b.w(32).w(CaFormatDevice).w(1).w(2);
  MemoryReader in(b.b);
  FormatDecoder decoder(in);
  Result<Record> payload = decoder.Next();
  ASSERT_TRUE(payload.ok());
  uint8_t few[10];
  ASSERT_TRUE(std::get<FormatPayload>(*payload).Data->Read(few).ok());
  // Ten of 1000 bytes were read, so Next has to pass over the other 990 to find the device header.
  Result<Record> device = decoder.Next();
  ASSERT_TRUE(device.ok()) << device.error().Text();
  EXPECT_EQ(std::get<FormatDevice>(*device).Minor, 2u);
}

// Every prefix and random corruptions of a stream of all record types fail
// cleanly or decode (run under the sanitizers).
TEST(ArchiveFormatTest, TruncatedAndCorruptedStreamsFailCleanly) {
  VectorWriter out;
  FormatEncoder encoder(out);
  for (const Record& r : everyRecordType()) ASSERT_TRUE(encoder.Encode(r).ok());
  const std::vector<uint8_t> good = out.Take();
  auto decodeAll = [](std::vector<uint8_t> bytes) {
    MemoryReader in(std::move(bytes));
    FormatDecoder decoder(in);
    // The good stream needs 18 calls, 17 records and the end; the cap bounds a corrupted one that
    // goes on decoding.
    for (int i = 0; i < 100; ++i) {
      Result<Record> r = decoder.Next();
      if (!r.ok() || std::holds_alternative<std::monostate>(*r)) return r.ok();
    }
    return true;
  };
  EXPECT_TRUE(decodeAll(good));
  // Results are ignored, since a cut exactly between two records decodes well.
  for (size_t n = 0; n < good.size(); ++n) decodeAll(std::vector<uint8_t>(good.begin(), good.begin() + n));
  // The fixed seed repeats the same corruptions on every run.
  std::mt19937 rng(5);
  for (int i = 0; i < 2000; ++i) {
    std::vector<uint8_t> bad = good;
    for (int k = 0; k < 3; ++k) bad[rng() % bad.size()] = static_cast<uint8_t>(rng());
    decodeAll(std::move(bad));
  }
}

}  // namespace
}  // namespace updagent::desync
