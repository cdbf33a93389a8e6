#include "updagent/desync/index.h"

#include <string>

namespace updagent::desync {

int64_t Index::Length() const {
  if (Chunks.empty()) return 0;
  return static_cast<int64_t>(Chunks.back().Start + Chunks.back().Size);
}

namespace {

// Turns table items into chunks; stops at the first chunk above the maximum.
Error chunksFromTable(const FormatTable& table, Index& index) {
  uint64_t previous = 0;
  index.Chunks.reserve(table.Items.size());
  for (const FormatTableItem& item : table.Items) {
    uint64_t size = item.Offset - previous;  // wraps for a falling offset
    if (size > index.Index.ChunkSizeMax) {
      return Error("chunk size " + std::to_string(size) + " is larger than maximum " +
                   std::to_string(index.Index.ChunkSizeMax));
    }
    index.Chunks.push_back({item.Chunk, previous, size});
    previous = item.Offset;
  }
  return {};
}

}  // namespace

Result<Index> IndexFromReader(Reader& r) {
  BufferedReader buffered(r);
  FormatDecoder decoder(buffered);
  Index index;

  Result<Record> first = decoder.Next();
  if (!first.ok()) return Error::Wrap("reading index", first.error());
  const auto* header = std::get_if<FormatIndex>(&*first);
  if (!header) return Error("input is not an index file");
  index.Index = *header;
  if ((index.Index.FeatureFlags & CaFormatSHA512_256) == 0) {
    return Result<Index>(index, Error("only SHA512/256 is supported"));
  }

  Result<Record> second = decoder.Next();
  if (!second.ok()) return Result<Index>(index, Error::Wrap("reading chunk table", second.error()));
  const auto* table = std::get_if<FormatTable>(&*second);
  if (!table) return Result<Index>(index, Error("index table not found in input"));
  if (Error err = chunksFromTable(*table, index)) return Result<Index>(std::move(index), err);
  return index;
}

Result<int64_t> WriteTo(const Index& index, Writer& w) {
  BufferedWriter buffered(w);
  FormatEncoder encoder(buffered);
  FormatIndex header = index.Index;
  header.Header = {48, CaFormatIndex};
  Result<int64_t> n = encoder.Encode(header);
  if (!n.ok()) return n;

  FormatTable table{{UINT64_MAX, CaFormatTable}, {}};
  table.Items.reserve(index.Chunks.size());
  uint64_t offset = 0;
  for (const IndexChunk& c : index.Chunks) {
    offset += c.Size;
    table.Items.push_back({offset, c.ID});
  }
  Result<int64_t> m = encoder.Encode(table);
  int64_t total = *n + m.value_or(0);
  if (Error err = buffered.Flush()) return Result<int64_t>(total, err);
  return Result<int64_t>(total, m.error());
}

}  // namespace updagent::desync
