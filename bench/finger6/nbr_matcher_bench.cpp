// One core: the three fingers of the INCITS 378-2004 sample record, each
// against itself, the others and two moved copies (turned 20 and -30
// degrees, shifted, every fourth minutia dropped). Neighbourhood matches per
// second next to a floor loop that visits each minutia pair of the same pairs
// once (direction and rounded distance).
#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "FloorLoop.h"
#include "finger6/Directions.h"
#include "finger6/NbrMatcher.h"
#include "finger6/Neighbours.h"
#include "finger6/RecordReaders.h"

namespace {

using finger6::MinutiaRecord;

// Builds its own matching workload from one sample file and times the matcher and the floor loop
// on it. The file's views are cut apart into single-view records, and each is stored with two
// turned and shifted copies. Each original is then paired with all stored records, itself
// included: three views give 9 records and 27 pairs. The set is built once, and both benchmarks
// walk the same pairs.
MinutiaRecord Moved(const MinutiaRecord& r, double degrees, int shift) {
  const double t = degrees * std::acos(-1.0) / 180;
  MinutiaRecord out;
  out.neighbourFlag = 1;
  std::vector<int> directions;
  for (std::size_t i = 0; i < r.minutiae.size(); ++i) {
    // Drops indices 3, 7, 11 and so on, so a copy has fewer minutiae than its original.
    if (i % 4 == 3) continue;
    const auto& m = r.minutiae[i];
    finger6::RecordMinutia c;
    const double dx = m.x - 256.0, dy = m.y - 256.0;
    // Turns the point about (256, 256), then shifts x up and y down. At 20 degrees with shift 15,
    // (356, 256) turns to (350, 290) and lands on (365, 275).
    c.x = std::int16_t(std::lround(256 + std::cos(t) * dx - std::sin(t) * dy) + shift);
    c.y = std::int16_t(std::lround(256 + std::sin(t) * dx + std::cos(t) * dy) - shift);
    c.kind = m.kind;
    out.minutiae.push_back(c);
    // A direction step is 360 / 80 = 4.5 degrees, so 20 degrees become 4 steps and -30 become -7;
    // Mod80 wraps the sum. The result waits in a list because storing it needs the centre, which
    // is known only after the loop.
    directions.push_back(finger6::Mod80(finger6::MinutiaDirection(m, r.offset) + int(std::lround(degrees / 4.5))));
  }
  const auto [cx, cy] = finger6::MinutiaeCentre(out.minutiae);
  out.centreX = std::uint16_t(cx), out.centreY = std::uint16_t(cy);
  for (std::size_t i = 0; i < out.minutiae.size(); ++i) finger6::SplitDirection(cx, cy, 0, directions[i], out.minutiae[i]);
  // Comes last, as neighbours depend on the final positions and directions.
  finger6::RebuildNeighbours(out, false);
  return out;
}

struct Pairs {
  std::vector<MinutiaRecord> records;
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  Pairs() {
    const std::string path = std::string(STATION_SHARED_DATA_DIR) + "/fingerprint/libbiomeval_records/fmr.ansi2004";
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    const std::vector<std::uint8_t> sample(std::istreambuf_iterator<char>(in), {});
    std::size_t at = 26;
    std::vector<std::size_t> fingers;
    for (int v = 0; v < sample[24]; ++v) {
      // A view has 4 bytes of header, the last being its minutia count, then 6 bytes per minutia:
      // 30 minutiae take 184 bytes.
      const std::size_t n = sample[at + 3];
      std::vector<std::uint8_t> one(sample.begin(), sample.begin() + 26);
      one.insert(one.end(), sample.begin() + std::ptrdiff_t(at), sample.begin() + std::ptrdiff_t(at + 4 + 6 * n));
      // An empty extended-data block: its two length bytes, both zero.
      one.push_back(0), one.push_back(0);
      // The copied header still describes the whole file, so the view count becomes 1 and the
      // length is rewritten, high byte first. With 30 minutiae it is 26 + 184 + 2 = 212, stored as
      // 0 and 212.
      one[24] = 1, one[8] = std::uint8_t(one.size() >> 8), one[9] = std::uint8_t(one.size());
      MinutiaRecord r;
      finger6::StandardRecordInfo info;
      if (finger6::AnsiToMinutiaRecord(one, r, info) != 0) throw std::runtime_error("view unreadable");
      // Remembers the original's index before its copies follow: 0, 3, 6.
      fingers.push_back(records.size());
      records.push_back(r);
      records.push_back(Moved(r, 20, 15));
      records.push_back(Moved(r, -30, -20));
      at += 4 + 6 * n;
      // Skips the view's extended data: two length bytes, high byte first, then as many bytes as
      // they say.
      at += 2 + std::size_t(sample[at] << 8 | sample[at + 1]);
    }
    for (std::size_t f : fingers)
      for (std::size_t g = 0; g < records.size(); ++g) pairs.emplace_back(f, g);
  }
};

const Pairs& ThePairs() {
  static const Pairs pairs;
  return pairs;
}

void BM_NeighbourhoodMatch(benchmark::State& state) {
  const Pairs& p = ThePairs();
  for (auto _ : state)
    for (const auto& [a, b] : p.pairs) benchmark::DoNotOptimize(finger6::NbrMatcher::Score(p.records[a], p.records[b]));
  state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(p.pairs.size()));
}
BENCHMARK(BM_NeighbourhoodMatch);

void BM_FloorEachMinutiaPairOnce(benchmark::State& state) {
  const Pairs& p = ThePairs();
  for (auto _ : state) {
    for (const auto& [a, b] : p.pairs) benchmark::DoNotOptimize(finger6::bench::VisitEachMinutiaPair(p.records[a], p.records[b]));
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(p.pairs.size()));
}
BENCHMARK(BM_FloorEachMinutiaPairOnce);

}  // namespace
