/*
 * Checks the window network's weight layouts, its mirrored networks and its file format by
 * recomputing them the slow, direct way. The helpers turn a 20 x 20 window into 52 unit sums, once
 * by walking the plain layout through the rectangle table and once by replaying the groups of
 * eight of a vector layout. The tests then demand equal sums and equal outputs from both. Output
 * takes over where the sums end, so a layout test can combine known good sums with the tail it has
 * just located. Further tests compare the layouts with those of a Python script and feed damaged
 * files to the reader.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "SyntheticTables.h"
#include "face/cascades/TableFile.h"
#include "face/cascades/WindowNet.h"
#include "face/finding/FixedPoint.h"

namespace Calder {
namespace {

using Window = std::array<int16_t, 400>;
using Sums = std::array<int32_t, kWindowNetUnits>;

// Pixels come out as -127..127. The range is symmetric, so a test may negate a pixel and stay
// inside it.
Window RandomWindow(std::mt19937& rng) {
  Window w{};
  // The remainder is made signed before 127 is taken off; in the generator's unsigned type a small
  // remainder would wrap to a huge value.
  for (auto& v : w) v = static_cast<int16_t>(static_cast<int32_t>(rng() % 255) - 127);
  return w;
}

// Reverses the columns and keeps the rows: column 0 receives column 19, so mirroring twice gives
// the window back.
Window Mirrored(const Window& w) {
  Window m{};
  for (int r = 0; r < 20; ++r)
    for (int c = 0; c < 20; ++c) m[static_cast<size_t>(20 * r + c)] = w[static_cast<size_t>(20 * r + 19 - c)];
  return m;
}

// Unit sums from the plain layout through the rectangle table.
Sums PlainSums(const int16_t* net, const Window& w) {
  Sums sums{};
  for (int32_t u = 0; u < kWindowNetUnits; ++u) {
    const WindowNetRect& r = WindowNetRectangles()[static_cast<size_t>(u)];
    // The weights lie row by row within the rectangle, so one running pointer suffices. The unit's
    // bias follows its last weight and stays out of the sum; Output applies biases later.
    const int16_t* weight = net + PlainUnitOffset(u);
    for (int32_t y = r.y0; y < r.y1; ++y)
      for (int32_t x = r.x0; x < r.x1; ++x) sums[static_cast<size_t>(u)] += *weight++ * w[static_cast<size_t>(20 * y + x)];
  }
  return sums;
}

// The chunk lists as the layout describes them for the SSE2 form.
std::vector<int32_t> Sse2Chunks(int32_t unit) {
  const int32_t rect = unit / 2;
  std::vector<int32_t> chunks;
  if (rect < 4) {
    // Two window rows are 40 values, or five chunks, and t counts such row pairs. A left quadrant
    // needs values 0-9 and 20-29 of a pair, which chunks 0-3 cover; a right one needs 10-19 and
    // 30-39, covered by chunks 1-4, hence the shift by rect % 2.
    for (int32_t t = rect < 2 ? 0 : 5; t < (rect < 2 ? 5 : 10); ++t)
      for (int32_t k = 0; k < 4; ++k) chunks.push_back(5 * t + k + rect % 2);
  } else if (rect >= 20) {
    // A stripe has 100 values, held in 13 chunks of 8. One that starts at value 300 begins in
    // chunk 300 / 8 = 37, four values early, and ends with chunk 49, whose last value is 399, the
    // window's last.
    const int32_t first[] = {0, 7, 15, 22, 30, 37};
    for (int32_t k = 0; k < 13; ++k) chunks.push_back(first[rect - 20] + k);
  } else {
    // A block row has five values, so looking up the chunks of its first and last value finds all
    // it touches. Block 0 touches chunk 0 in row 0 (values 0 and 4) but chunks 2 and 3 in row 1
    // (20 and 24). The comparison with the last entry drops the repeat when both ends share a
    // chunk.
    const int32_t i = (rect - 4) / 4, j = (rect - 4) % 4;
    for (int32_t row = 5 * i; row < 5 * i + 5; ++row)
      for (const int32_t v : {20 * row + 5 * j, 20 * row + 5 * j + 4})
        if (chunks.empty() || chunks.back() < v / 8) chunks.push_back(v / 8);
  }
  return chunks;
}

// Unit sums and the tail read from a vector layout; `level4` places the block
// groups by the row rule.
Sums VectorSums(const int16_t* net, const Window& w, bool level4, const int16_t** tail) {
  Sums sums{};
  // The pointer runs on through all units without being reset, so one wrong group count shifts
  // every later unit and the tail as well.
  const int16_t* p = net;
  for (int32_t u = 0; u < kWindowNetUnits; ++u) {
    std::vector<int32_t> starts;
    const int32_t rect = u / 2;
    if (level4 && rect >= 4 && rect < 20) {
      const WindowNetRect& r = WindowNetRectangles()[static_cast<size_t>(u)];
      for (int32_t row = r.y0; row < r.y1; ++row) {
        const int32_t s = 20 * row + r.x0;
        // Five values fit into an aligned group when the first sits at place 0-3 of it; otherwise
        // the group starts at the value itself. For example s = 35 has remainder 3 and starts at
        // 32, while s = 15 has remainder 7 and starts at 15. Each block row thus takes exactly one
        // group.
        starts.push_back(s % 8 <= 3 ? s - s % 8 : s);
      }
    } else {
      for (int32_t c : Sse2Chunks(u)) starts.push_back(8 * c);
    }
    // Groups also cover pixels outside the unit's rectangle. Their weights must be 0, or the sum
    // would differ from PlainSums on random windows.
    for (int32_t start : starts)
      for (int32_t k = 0; k < 8; ++k, ++p)
        if (start + k < 400) sums[static_cast<size_t>(u)] += *p * w[static_cast<size_t>(start + k)];
        else EXPECT_EQ(*p, 0) << "unit " << u << " reads past the window";
  }
  *tail = p;
  return sums;
}

// The network's output from unit sums and biases, output weights, output bias.
int32_t Output(const Sums& sums, const int16_t* biases, const int16_t* outputWeights, int16_t outputBias) {
  int32_t out = 0;
  // The bias is scaled and subtracted before the shift. Shifting first would round the sum
  // separately and could change the result by one step.
  for (size_t u = 0; u < sums.size(); ++u)
    out += BipolarSigmoid((sums[u] - 128 * biases[u]) >> 9) * outputWeights[u];
  return BipolarSigmoid((out - 1024 * outputBias) >> 12);
}

int32_t PlainOutput(const int16_t* net, const Window& w) { return synthetic::PlainWindowNetOutput(net, w.data()); }

const WindowNetworks& Networks() {
  // Built on the first call and then shared, as constructing the networks also builds their
  // mirrored and vector forms.
  static const WindowNetworks nets(synthetic::SyntheticWindowNets(1));
  return nets;
}

TEST(WindowNetTest, RectangleTableAndPlainOffsets) {
  const auto& r = WindowNetRectangles();
  const auto eq = [](const WindowNetRect& a, const WindowNetRect& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
  };
  EXPECT_TRUE(eq(r[0], {0, 0, 10, 10}));
  EXPECT_TRUE(eq(r[7], {10, 10, 20, 20}));
  EXPECT_TRUE(eq(r[15], {15, 0, 20, 5}));     // block row 0, column 3
  EXPECT_TRUE(eq(r[8 + 8 * 2 + 2 * 1], {5, 10, 10, 15}));
  EXPECT_TRUE(eq(r[40], {0, 0, 20, 5}));
  EXPECT_TRUE(eq(r[51], {0, 15, 20, 20}));
  for (int32_t u = 0; u < kWindowNetUnits; u += 2) EXPECT_TRUE(eq(r[static_cast<size_t>(u)], r[static_cast<size_t>(u + 1)]));
  // The last unit's 100 weights and one bias must end exactly where the output weights begin.
  EXPECT_EQ(PlainUnitOffset(51) + 101, kPlainOutputWeights);
  EXPECT_EQ(kPlainOutputWeights + 52 + 1, kWindowNetValues);
  // The mirror pairs: quadrants 0/1, 2/3; block columns j / 3 - j; stripes.
  const std::pair<int32_t, int32_t> pairs[] = {{0, 2}, {1, 3}, {4, 6}, {8, 14}, {11, 13}, {17, 23}, {40, 40}, {51, 51}};
  // Checked both ways, since mirroring has to undo itself. The unit's parity is kept, as in 11 and
  // 13, and full-width stripes map to themselves.
  for (const auto& [a, b] : pairs) {
    EXPECT_EQ(MirroredUnit(a), b);
    EXPECT_EQ(MirroredUnit(b), a);
  }
}

TEST(WindowNetTest, VectorLayoutsHoldThePlainWeightsAtTheirChunkPlaces) {
  const std::vector<int16_t> plain = synthetic::SyntheticWindowNets(2).plain[0];
  const std::vector<int16_t> sse2 = BuildSse2Layout(plain);
  const std::vector<int16_t> level4 = BuildLevel4Layout(plain);
  // In values: 8 x 160 for quadrants, 1920 for blocks, 12 x 104 for stripes and 105 for the tail
  // make 4553, or 9106 bytes. Level 4 needs 32 x 40 = 1280 for the blocks, giving 3913 values and
  // 7826 bytes.
  EXPECT_EQ(sse2.size() * 2, 9106u);
  EXPECT_EQ(level4.size() * 2, 7826u);
  // Group counts of the SSE2 block units: 7, 8, 7, 8 in block rows 0 and 2,
  // 8, 7, 8, 7 in rows 1 and 3.
  const int32_t evenRows[4] = {7, 8, 7, 8}, oddRows[4] = {8, 7, 8, 7};
  for (int32_t rect = 4; rect < 20; ++rect) {
    const int32_t i = (rect - 4) / 4, j = (rect - 4) % 4;
    EXPECT_EQ(static_cast<int32_t>(Sse2Chunks(2 * rect).size()), i % 2 ? oddRows[j] : evenRows[j]) << rect;
  }
  std::mt19937 rng(3);
  for (int n = 0; n < 50; ++n) {
    const Window w = RandomWindow(rng);
    const Sums expected = PlainSums(plain.data(), w);
    const int16_t* tail = nullptr;
    EXPECT_EQ(VectorSums(sse2.data(), w, false, &tail), expected);
    EXPECT_EQ(tail - sse2.data(), 4448);
    // The sums are already proven equal, so this comparison tests the tail. It relies on the
    // VectorSums call above having set the pointer.
    EXPECT_EQ(Output(expected, tail, tail + 52, tail[104]), PlainOutput(plain.data(), w));
    EXPECT_EQ(VectorSums(level4.data(), w, true, &tail), expected);
    EXPECT_EQ(tail - level4.data(), 3808);
    EXPECT_EQ(Output(expected, tail, tail + 52, tail[104]), PlainOutput(plain.data(), w));
  }
  // Block row 0, column 3, row 0 in level 4: values 15..22, the last three
  // (row 1, columns 0-2) zero, so those pixels leave the unit unchanged.
  const size_t unit14 = 8 * 160 + size_t{6} * 40;  // quadrant units, then units 8..13
  for (int k = 0; k < 5; ++k) EXPECT_EQ(level4[unit14 + static_cast<size_t>(k)], plain[PlainUnitOffset(14) + static_cast<size_t>(k)]);
  for (int k = 5; k < 8; ++k) EXPECT_EQ(level4[unit14 + static_cast<size_t>(k)], 0);
  Window w = RandomWindow(rng), changed = w;
  for (size_t v = 20; v < 23; ++v) changed[v] = static_cast<int16_t>(-changed[v]);
  const int16_t* tail = nullptr;
  EXPECT_EQ(VectorSums(level4.data(), changed, true, &tail)[14], VectorSums(level4.data(), w, true, &tail)[14]);
}

TEST(WindowNetTest, MirroredNetworksAnswerMirroredWindows) {
  const WindowNetworks& nets = Networks();
  std::mt19937 rng(4);
  for (int n = 0; n < 50; ++n) {
    const Window w = RandomWindow(rng);
    const Window m = Mirrored(w);
    // Networks 4 and 5 are the mirror images of 2 and 1. A built network seeing the mirrored
    // window must give its source's output, with the unit sums swapped between left and right.
    for (const auto& [built, source] : {std::pair{4, 2}, std::pair{5, 1}}) {
      const Sums a = PlainSums(nets.Plain(built), m), b = PlainSums(nets.Plain(source), w);
      for (int32_t u = 0; u < kWindowNetUnits; ++u)
        EXPECT_EQ(a[static_cast<size_t>(u)], b[static_cast<size_t>(MirroredUnit(u))]);
      EXPECT_EQ(PlainOutput(nets.Plain(built), m), PlainOutput(nets.Plain(source), w));
    }
  }
  const std::vector<int16_t> net2(nets.Plain(2), nets.Plain(2) + kWindowNetValues);
  EXPECT_EQ(MirrorWindowNet(MirrorWindowNet(net2)), net2);
  // Without this, a MirrorWindowNet that changed nothing would pass the check above.
  EXPECT_NE(MirrorWindowNet(net2), net2);
  for (int32_t n = 0; n < kWindowNetCount; ++n) {
    // Aligned SSE loads require addresses that are multiples of 16.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(nets.Sse2(n)) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(nets.Level4(n)) % 16, 0u);
    const std::vector<int16_t> plain(nets.Plain(n), nets.Plain(n) + kWindowNetValues);
    EXPECT_EQ(std::vector<int16_t>(nets.Sse2(n), nets.Sse2(n) + kWindowNetSse2Values), BuildSse2Layout(plain)) << n;
    EXPECT_EQ(std::vector<int16_t>(nets.Level4(n), nets.Level4(n) + kWindowNetLevel4Values), BuildLevel4Layout(plain)) << n;
  }
}

// The vector layouts as an independent script builds them from the rules.
TEST(WindowNetTest, PythonBuildsTheSameVectorLayouts) {
  if (std::system("/usr/bin/python3 -c 'import struct' 2>/dev/null") != 0)
    GTEST_SKIP() << "/usr/bin/python3 is not installed";
  // The process id in the name keeps test runs at the same time from sharing files.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("winnet-py-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const WindowNetData data = synthetic::SyntheticWindowNets(5);
  for (const std::vector<int16_t>& plain : {data.plain[1], MirrorWindowNet(data.plain[2])}) {
    {
      // The inner scope closes the stream, so the text is fully written before the script reads
      // it.
      std::ofstream dump(dir / "plain.txt");
      for (int16_t v : plain) dump << v << ' ';
    }
    const std::string command = "/usr/bin/python3 " FACE_CASCADES_TEST_DIR "/write_window_layouts.py " +
                                (dir / "plain.txt").string() + " " + (dir / "sse2.bin").string() + " " +
                                (dir / "level4.bin").string();
    ASSERT_EQ(std::system(command.c_str()), 0);
    const auto bytesOf = [](const std::vector<int16_t>& v) {
      std::vector<uint8_t> b;
      // Low byte first whatever the host's byte order: -2 becomes FE FF.
      for (int16_t x : v) b.insert(b.end(), {static_cast<uint8_t>(x), static_cast<uint8_t>(static_cast<uint16_t>(x) >> 8)});
      return b;
    };
    const auto fileOf = [](const std::filesystem::path& p) {
      std::ifstream in(p, std::ios::binary);
      return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    EXPECT_EQ(fileOf(dir / "sse2.bin"), bytesOf(BuildSse2Layout(plain)));
    EXPECT_EQ(fileOf(dir / "level4.bin"), bytesOf(BuildLevel4Layout(plain)));
  }
  std::filesystem::remove_all(dir);
}

TEST(WindowNetTest, FileRoundTripAndBadFiles) {
  const WindowNetData data = synthetic::SyntheticWindowNets(6);
  const std::vector<uint8_t> bytes = WriteWindowNets(data);
  EXPECT_EQ(bytes.size(), kTableHeaderBytes + 5 * (4 + 2 * kWindowNetValues));
  const WindowNetData read = ReadWindowNets("windows.cvtb", bytes);
  EXPECT_EQ(read.plain, data.plain);
  EXPECT_EQ(WriteWindowNets(read), bytes);

  const size_t net1 = kTableHeaderBytes + 4 + 2 * kWindowNetValues;  // network 1's index
  // Skips the network's 4-byte index, then counts 2-byte values. Value 100 is unit 0's bias, after
  // its 100 weights; 2852 + 51 is the last output weight and 2904 the output bias.
  const auto value = [&](size_t net, size_t at) { return net + 4 + 2 * at; };
  const auto i16 = [&](size_t at, int16_t v) { return synthetic::Rewrap(TableKind::kWindowNetworks, synthetic::PutI16At(bytes, at, v)); };
  // Numeric cases lie just outside a limit, such as -17939 against -17938, so a bound that is off
  // by one shows up. The CRC case flips a bit without Rewrap, since it must fail at the checksum
  // rather than at a later check.
  const synthetic::BadFile cases[] = {
      {"tree kind", WrapTable(TableKind::kTree, std::span(bytes).subspan(kTableHeaderBytes)), "kind 1 where 3 is expected"},
      {"order", synthetic::Rewrap(TableKind::kWindowNetworks, synthetic::PutI32At(bytes, net1, 4)), "network 1: network 4 where it is due"},
      {"weight", i16(value(net1, 0), -17939), "network 1: unit 0: weight -17939 outside -17938..16513"},
      {"bias", i16(value(net1, 100), 18235), "network 1: unit 0: bias 18235 outside -20170..18234"},
      {"output weight", i16(value(net1, 2852 + 51), -30517), "network 1: unit 51: output weight -30517 outside"},
      {"output bias", i16(value(net1, 2904), 18787), "network 1: output bias 18787 outside -7655..18786"},
      {"truncated", synthetic::Rewrap(TableKind::kWindowNetworks, std::vector<uint8_t>(bytes.begin(), bytes.end() - 2)), "network 6: needs 5810 bytes, 5808 left"},
      {"trailing", synthetic::Rewrap(TableKind::kWindowNetworks, [&] { auto b = bytes; b.push_back(0); return b; }()), "end: 1 bytes after the last network"},
      {"CRC", [&] { auto b = bytes; b[kTableHeaderBytes + 9] ^= 4; return b; }(), "CRC-32"},
  };
  for (const synthetic::BadFile& c : cases)
    synthetic::ExpectRefused(c, [](std::span<const uint8_t> b) { ReadWindowNets("windows.cvtb", b); });
  const int rounds = synthetic::FuzzRounds(2000);
  // The callback also constructs WindowNetworks, so altered data that the reader accepts goes on
  // through mirroring and layout building.
  EXPECT_GT(synthetic::FuzzTableFile(bytes, TableKind::kWindowNetworks, rounds, 7,
                                     [](std::span<const uint8_t> b) { WindowNetworks nets(ReadWindowNets("fuzz.cvtb", b)); }),
            rounds / 2);
}

}  // namespace
}  // namespace Calder
