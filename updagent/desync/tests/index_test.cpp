#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "test_support.h"
#include "updagent/desync/file.h"
#include "updagent/desync/index.h"

namespace updagent::desync {
namespace {

using testing::TempDir;

// Little-endian words and raw bytes, for hand-made index files.
struct IndexBytes {
  std::vector<uint8_t> b;
  IndexBytes& w(uint64_t v) {
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  IndexBytes& id(uint8_t fill) {
    b.insert(b.end(), 32, fill);
    return *this;
  }
  IndexBytes& cut(size_t n) {
    b.resize(b.size() - n);
    return *this;
  }
};

IndexBytes indexRecord(uint64_t flags = CaFormatSHA512_256, uint64_t max = 100, uint64_t size = 48) {
  return std::move(IndexBytes().w(size).w(CaFormatIndex).w(flags).w(max / 4).w(max / 2).w(max));
}

IndexBytes& tail(IndexBytes& b, size_t items, uint64_t second = 0, uint64_t marker = CaFormatTableTailMarker) {
  return b.w(0).w(second).w(48).w(16 + 40 * items + 40).w(marker);
}

Result<Index> readIndex(std::vector<uint8_t> bytes) {
  MemoryReader r(std::move(bytes));
  return IndexFromReader(r);
}

Index sampleIndex(size_t n, uint64_t seed) {
  std::vector<uint8_t> data = testing::RandomBytes(n * 300, seed);
  std::vector<uint64_t> sizes(n);
  for (size_t i = 0; i < n; ++i) sizes[i] = 100 + (i * 7919 + seed) % 400;
  uint64_t total = 0;
  for (uint64_t s : sizes) total += s;
  data.resize(total);
  return testing::IndexOfSizes(data, sizes, 500);
}

TEST(IndexFileTest, RoundTripsAndHasTheTableLayoutLength) {
  for (size_t n : {0u, 1u, 1000u}) {
    SCOPED_TRACE(n);
    Index index = sampleIndex(n, n + 1);
    VectorWriter out;
    Result<int64_t> written = WriteTo(index, out);
    ASSERT_TRUE(written.ok()) << written.error().Text();
    EXPECT_EQ(*written, static_cast<int64_t>(104 + 40 * n));
    EXPECT_EQ(out.Bytes().size(), 104 + 40 * n);

    Result<Index> back = readIndex(out.Bytes());
    ASSERT_TRUE(back.ok()) << back.error().Text();
    EXPECT_EQ(back->Chunks, index.Chunks);
    EXPECT_EQ(back->Index.ChunkSizeMax, 500u);
    EXPECT_EQ(back->Length(), index.Length());
    if (n == 0) {
      EXPECT_EQ(back->Length(), 0);
    }
  }
}

TEST(IndexFileTest, WritingAlwaysPutsTheFixedHeaderSize) {
  Index index = sampleIndex(3, 9);
  index.Index.Header = {72, 1};
  VectorWriter out;
  ASSERT_TRUE(WriteTo(index, out).ok());
  IndexBytes head = indexRecord(CaFormatSHA512_256, 500);
  head.b[24] = static_cast<uint8_t>(index.Index.ChunkSizeMin);
  head.b[32] = static_cast<uint8_t>(index.Index.ChunkSizeAvg);
  EXPECT_EQ(std::vector<uint8_t>(out.Bytes().begin(), out.Bytes().begin() + 48), head.b);
}

// Every reading error, in the order reading meets them.
TEST(IndexFileTest, MalformedFilesFailWithTheirMessages) {
  IndexBytes full = indexRecord();
  full.w(UINT64_MAX).w(CaFormatTable).w(40).id(1).w(90).id(2);
  tail(full, 2);

  struct Case {
    const char* name;
    IndexBytes bytes;
    std::string error;
  } cases[] = {
      {"empty", IndexBytes(), "input is not an index file"},
      {"only a size word", IndexBytes().w(48), "input is not an index file"},
      {"header cut inside a word", IndexBytes().w(48).w(CaFormatIndex).cut(3), "reading index: unexpected EOF"},
      {"starts with a table", IndexBytes().w(UINT64_MAX).w(CaFormatTable).w(0).w(0).w(48).w(56).w(CaFormatTableTailMarker),
       "input is not an index file"},
      {"index record cut", std::move(indexRecord().cut(4)), "reading index: unexpected EOF"},
      {"no SHA-512/256 flag", indexRecord(0), "only SHA512/256 is supported"},
      {"no table", indexRecord(), "index table not found in input"},
      {"index twice", std::move(indexRecord().w(48).w(CaFormatIndex).w(CaFormatSHA512_256).w(1).w(2).w(3)),
       "index table not found in input"},
      {"table size 48", std::move(indexRecord().w(48).w(CaFormatTable)),
       "reading chunk table: invalid archive format : expected size MAX_UINT64 in format table"},
      {"unknown second record", std::move(indexRecord().w(24).w(0x1234abcd).w(0)),
       "reading chunk table: unsupported header type 1234abcd"},
      {"ends after the last item", std::move(indexRecord().w(UINT64_MAX).w(CaFormatTable).w(40).id(1)),
       "reading chunk table: EOF"},
      {"cut inside an id", std::move(indexRecord().w(UINT64_MAX).w(CaFormatTable).w(40).id(1).cut(5)),
       "reading chunk table: unexpected EOF"},
      {"cut inside an offset", std::move(indexRecord().w(UINT64_MAX).w(CaFormatTable).w(40).cut(2)),
       "reading chunk table: unexpected EOF"},
      {"second tail word", std::move(tail(indexRecord().w(UINT64_MAX).w(CaFormatTable).w(40).id(1), 1, 7)),
       "reading chunk table: invalid archive format : tail marker not found"},
      {"tail marker", std::move(tail(indexRecord().w(UINT64_MAX).w(CaFormatTable).w(40).id(1), 1, 0, 5)),
       "reading chunk table: invalid archive format : tail marker not found"},
      {"tail cut", std::move(tail(indexRecord().w(UINT64_MAX).w(CaFormatTable).w(40).id(1), 1).cut(8)),
       "reading chunk table: EOF"},
      {"chunk above maximum", std::move(tail(indexRecord().w(UINT64_MAX).w(CaFormatTable).w(101).id(1), 1)),
       "chunk size 101 is larger than maximum 100"},
      {"falling offset", std::move(tail(indexRecord().w(UINT64_MAX).w(CaFormatTable).w(50).id(1).w(40).id(2), 2)),
       "chunk size 18446744073709551606 is larger than maximum 100"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<Index> r = readIndex(c.bytes.b);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().Text(), c.error);
  }
  // A size failure returns the chunks before it with the index record.
  Result<Index> partial = readIndex(tail(indexRecord().w(UINT64_MAX).w(CaFormatTable).w(50).id(1).w(40).id(2), 2).b);
  ASSERT_TRUE(partial.has_value());
  EXPECT_EQ(partial->Chunks.size(), 1u);
  EXPECT_EQ(partial->Index.ChunkSizeMax, 100u);

  // Every prefix of a good file fails cleanly.
  for (size_t n = 0; n < full.b.size(); ++n) {
    EXPECT_FALSE(readIndex(std::vector<uint8_t>(full.b.begin(), full.b.begin() + n)).ok()) << n;
  }
}

TEST(IndexFileTest, AcceptsWhatTheReaderDoesNotCheck) {
  // Header size not 48, zero-size chunk, a chunk exactly at the maximum.
  IndexBytes b = indexRecord(CaFormatSHA512_256 | 1, 100, 99);
  b.w(UINT64_MAX).w(CaFormatTable).w(40).id(1).w(40).id(2).w(140).id(3);
  tail(b, 3);
  Result<Index> r = readIndex(b.b);
  ASSERT_TRUE(r.ok()) << r.error().Text();
  ASSERT_EQ(r->Chunks.size(), 3u);
  EXPECT_EQ(r->Index.Header.Size, 99u);
  EXPECT_EQ(r->Chunks[1].Size, 0u);
  EXPECT_EQ(r->Chunks[1].Start, 40u);
  EXPECT_EQ(r->Chunks[2].Size, 100u);
  EXPECT_EQ(r->Length(), 140);
}

// Runs Debian's Python; answers its standard output.
std::string runPython(const std::string& script, const std::string& input) {
  TempDir dir;
  testing::WriteFile(dir.File("s.py"), std::vector<uint8_t>(script.begin(), script.end()));
  testing::WriteFile(dir.File("in"), std::vector<uint8_t>(input.begin(), input.end()));
  std::string cmd = "/usr/bin/python3 " + dir.File("s.py") + " < " + dir.File("in");
  FILE* p = ::popen(cmd.c_str(), "r");
  std::string out;
  char buf[4096];
  while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  EXPECT_EQ(::pclose(p), 0);
  return out;
}

// An independent writer: Python's struct module and hashlib's SHA-512/256.
// Input lines "<hex of chunk content>"; output: the index file as hex, then
// each chunk id.
const char* kPythonIndexWriter = R"(
import hashlib, struct, sys
chunks = [bytes.fromhex(l.strip()) for l in sys.stdin if l.strip()]
out = struct.pack('<6Q', 48, 0x96824D9C7B129FF9, 0x2000000000000000, 16, 64, 256)
out += struct.pack('<2Q', 0xFFFFFFFFFFFFFFFF, 0xE75B9E112F17417D)
end = 0
ids = []
for c in chunks:
    end += len(c)
    d = hashlib.new('sha512_256', c).digest()
    ids.append(d.hex())
    out += struct.pack('<Q', end) + d
out += struct.pack('<5Q', 0, 0, 48, 16 + 40 * len(chunks) + 40, 0x4B4F050E5549ECD1)
print(out.hex())
for i in ids: print(i)
)";

std::vector<uint8_t> fromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

TEST(IndexFileTest, ReadsAFileWrittenByAnIndependentScriptAndWritesTheSameBytes) {
  std::vector<uint8_t> data = testing::RandomBytes(3000, 42);
  std::vector<uint64_t> sizes = {200, 17, 256, 1, 100, 256, 64};
  Index ours = testing::IndexOfSizes(data, sizes, 256);
  ours.Index.ChunkSizeMin = 16;
  ours.Index.ChunkSizeAvg = 64;
  std::string input;
  for (const IndexChunk& c : ours.Chunks) {
    for (uint8_t b : testing::ChunkData(data, c)) {
      char h[3];
      std::snprintf(h, sizeof h, "%02x", b);
      input += h;
    }
    input += "\n";
  }
  std::istringstream lines(runPython(kPythonIndexWriter, input));
  std::string fileHex;
  std::getline(lines, fileHex);
  std::vector<uint8_t> file = fromHex(fileHex);
  ASSERT_EQ(file.size(), 104 + 40 * sizes.size());

  Result<Index> read = readIndex(file);
  ASSERT_TRUE(read.ok()) << read.error().Text();
  EXPECT_EQ(read->Chunks, ours.Chunks);  // ids from hashlib, starts and sizes from the offsets
  for (const IndexChunk& c : ours.Chunks) {
    std::string id;
    std::getline(lines, id);
    EXPECT_EQ(c.ID.String(), id);
  }
  VectorWriter written;
  ASSERT_TRUE(WriteTo(ours, written).ok());
  EXPECT_EQ(written.Bytes(), file);
}

TEST(ChunkIDTest, TextFormAndSliceLength) {
  std::vector<uint8_t> raw(32);
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(i * 9);
  Result<ChunkID> id = ChunkIDFromSlice(raw);
  ASSERT_TRUE(id.ok());
  EXPECT_EQ(id->String(), "0009121b242d363f48515a636c757e879099a2abb4bdc6cfd8e1eaf3fc050e17");
  raw.pop_back();
  EXPECT_EQ(ChunkIDFromSlice(raw).error().Text(), "chunk id string not of right size");
  // SHA-512/256 of "abc" (FIPS 180-4 example).
  std::string abc = "abc";
  EXPECT_EQ(Digest(std::span(reinterpret_cast<const uint8_t*>(abc.data()), 3)).String(),
            "53048e2681941ef99b2e29b76b4c7dabe4c2d0c634fc6d46e0e2f13107e7af23");
}

}  // namespace
}  // namespace updagent::desync
