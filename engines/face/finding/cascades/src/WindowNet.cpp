#include "face/cascades/WindowNet.h"

#include <cstring>

#include "face/cascades/TableFile.h"

namespace Calder {
namespace {

constexpr int32_t kSide = 20;
constexpr int32_t kChunk = 8;
constexpr int32_t kQuadrantUnits = 8;
constexpr int32_t kBlockUnitsEnd = 40;

struct Range {
  int32_t min, max;
};
constexpr Range kHiddenWeights{-17938, 16513};
constexpr Range kHiddenBiases{-20170, 18234};
constexpr Range kOutputWeights{-30516, 25436};
constexpr Range kOutputBias{-7655, 18786};

std::array<WindowNetRect, kWindowNetUnits> MakeRectangles() {
  std::array<WindowNetRect, kWindowNetUnits> units{};
  for (int32_t k = 0; k < 26; ++k) {
    WindowNetRect r{};
    if (k < 4) r = {10 * (k % 2), 10 * (k / 2), 10 * (k % 2) + 10, 10 * (k / 2) + 10};
    else if (k < 20) r = {5 * ((k - 4) % 4), 5 * ((k - 4) / 4), 5 * ((k - 4) % 4) + 5, 5 * ((k - 4) / 4) + 5};
    else r = {0, 3 * (k - 20), kSide, 3 * (k - 20) + 5};
    units[static_cast<size_t>(2 * k)] = units[static_cast<size_t>(2 * k + 1)] = r;
  }
  return units;
}

int32_t Area(const WindowNetRect& r) { return (r.x1 - r.x0) * (r.y1 - r.y0); }
bool Inside(const WindowNetRect& r, int32_t value) {
  const int32_t row = value / kSide, col = value % kSide;
  return col >= r.x0 && col < r.x1 && row >= r.y0 && row < r.y1;
}
// Plain weight of window value `value` for `unit`.
int16_t PlainWeight(std::span<const int16_t> plain, int32_t unit, int32_t value) {
  const WindowNetRect& r = WindowNetRectangles()[static_cast<size_t>(unit)];
  const int32_t row = value / kSide, col = value % kSide;
  return plain[PlainUnitOffset(unit) + static_cast<size_t>((row - r.y0) * (r.x1 - r.x0) + col - r.x0)];
}
// One group of 8 weights of `unit` covering values first..first+7.
void PutGroup(std::vector<int16_t>& out, std::span<const int16_t> plain, int32_t unit, int32_t first) {
  const WindowNetRect& r = WindowNetRectangles()[static_cast<size_t>(unit)];
  for (int32_t v = first; v < first + kChunk; ++v) out.push_back(Inside(r, v) ? PlainWeight(plain, unit, v) : 0);
}
// Every chunk holding at least one value of the unit's rectangle.
void PutChunkGroups(std::vector<int16_t>& out, std::span<const int16_t> plain, int32_t unit) {
  const WindowNetRect& r = WindowNetRectangles()[static_cast<size_t>(unit)];
  for (int32_t chunk = 0; chunk < kSide * kSide / kChunk; ++chunk) {
    bool holds = false;
    for (int32_t v = chunk * kChunk; v < (chunk + 1) * kChunk; ++v) holds = holds || Inside(r, v);
    if (holds) PutGroup(out, plain, unit, chunk * kChunk);
  }
}
// Biases, output weights and output bias, the same in both vector layouts.
void PutTail(std::vector<int16_t>& out, std::span<const int16_t> plain) {
  for (int32_t u = 0; u < kWindowNetUnits; ++u)
    out.push_back(plain[PlainUnitOffset(u) + static_cast<size_t>(Area(WindowNetRectangles()[static_cast<size_t>(u)]))]);
  out.insert(out.end(), plain.begin() + kPlainOutputWeights, plain.end());
}

std::string OutOfRange(const std::string& what, int32_t value, Range range) {
  return what + " " + std::to_string(value) + " outside " + std::to_string(range.min) + ".." +
         std::to_string(range.max);
}

}  // namespace

const std::array<WindowNetRect, kWindowNetUnits>& WindowNetRectangles() {
  static const std::array<WindowNetRect, kWindowNetUnits> rectangles = MakeRectangles();
  return rectangles;
}

size_t PlainUnitOffset(int32_t unit) {
  if (unit < kQuadrantUnits) return static_cast<size_t>(101 * unit);
  if (unit < kBlockUnitsEnd) return static_cast<size_t>(808 + 26 * (unit - kQuadrantUnits));
  return static_cast<size_t>(1640 + 101 * (unit - kBlockUnitsEnd));
}

int32_t MirroredUnit(int32_t unit) {
  const int32_t rect = unit / 2, copy = unit % 2;
  int32_t mirrored = rect;
  if (rect < 4) mirrored = rect ^ 1;
  else if (rect < 20) mirrored = rect - (rect - 4) % 4 + 3 - (rect - 4) % 4;
  return 2 * mirrored + copy;
}

std::vector<int16_t> MirrorWindowNet(std::span<const int16_t> plain) {
  std::vector<int16_t> out(plain.begin(), plain.end());
  for (int32_t u = 0; u < kWindowNetUnits; ++u) {
    const int32_t source = MirroredUnit(u);
    const WindowNetRect& r = WindowNetRectangles()[static_cast<size_t>(u)];
    const int32_t width = r.x1 - r.x0;
    const size_t to = PlainUnitOffset(u), from = PlainUnitOffset(source);
    for (int32_t row = 0; row < r.y1 - r.y0; ++row)
      for (int32_t col = 0; col < width; ++col)
        out[to + static_cast<size_t>(row * width + col)] = plain[from + static_cast<size_t>(row * width + width - 1 - col)];
    out[to + static_cast<size_t>(Area(r))] = plain[from + static_cast<size_t>(Area(r))];
    out[kPlainOutputWeights + static_cast<size_t>(u)] = plain[kPlainOutputWeights + static_cast<size_t>(source)];
  }
  return out;
}

std::vector<int16_t> BuildSse2Layout(std::span<const int16_t> plain) {
  std::vector<int16_t> out;
  out.reserve(kWindowNetSse2Values);
  for (int32_t u = 0; u < kWindowNetUnits; ++u) PutChunkGroups(out, plain, u);
  PutTail(out, plain);
  return out;
}

std::vector<int16_t> BuildLevel4Layout(std::span<const int16_t> plain) {
  std::vector<int16_t> out;
  out.reserve(kWindowNetLevel4Values);
  for (int32_t u = 0; u < kWindowNetUnits; ++u) {
    if (u < kQuadrantUnits || u >= kBlockUnitsEnd) {
      PutChunkGroups(out, plain, u);
      continue;
    }
    // Block units: one group per rectangle row, aligned down when that keeps
    // the row inside the group.
    const WindowNetRect& r = WindowNetRectangles()[static_cast<size_t>(u)];
    for (int32_t row = r.y0; row < r.y1; ++row) {
      const int32_t s = kSide * row + r.x0;
      PutGroup(out, plain, u, s % kChunk <= 3 ? s - s % kChunk : s);
    }
  }
  PutTail(out, plain);
  return out;
}

std::string CheckWindowNetRanges(std::span<const int16_t> plain) {
  for (int32_t u = 0; u < kWindowNetUnits; ++u) {
    const size_t first = PlainUnitOffset(u);
    const size_t bias = first + static_cast<size_t>(Area(WindowNetRectangles()[static_cast<size_t>(u)]));
    for (size_t i = first; i < bias; ++i)
      if (plain[i] < kHiddenWeights.min || plain[i] > kHiddenWeights.max)
        return "unit " + std::to_string(u) + ": " + OutOfRange("weight", plain[i], kHiddenWeights);
    if (plain[bias] < kHiddenBiases.min || plain[bias] > kHiddenBiases.max)
      return "unit " + std::to_string(u) + ": " + OutOfRange("bias", plain[bias], kHiddenBiases);
    const int16_t w = plain[kPlainOutputWeights + static_cast<size_t>(u)];
    if (w < kOutputWeights.min || w > kOutputWeights.max)
      return "unit " + std::to_string(u) + ": " + OutOfRange("output weight", w, kOutputWeights);
  }
  const int16_t b = plain[kPlainOutputBias];
  if (b < kOutputBias.min || b > kOutputBias.max) return OutOfRange("output bias", b, kOutputBias);
  return {};
}

WindowNetData ReadWindowNets(const std::string& name, std::span<const uint8_t> file) {
  TableReader r(name, UnwrapTable(name, file, TableKind::kWindowNetworks));
  WindowNetData data;
  for (size_t k = 0; k < kStoredWindowNets.size(); ++k) {
    const std::string entry = "network " + std::to_string(kStoredWindowNets[k]);
    const int32_t stored = r.I32(entry);
    if (stored != kStoredWindowNets[k]) r.Fail(entry, "network " + std::to_string(stored) + " where it is due");
    data.plain[k].resize(kWindowNetValues);
    r.I16Array(data.plain[k].data(), kWindowNetValues, entry);
    if (const std::string bad = CheckWindowNetRanges(data.plain[k]); !bad.empty()) r.Fail(entry, bad);
  }
  if (r.Remaining() != 0) r.Fail("end", std::to_string(r.Remaining()) + " bytes after the last network");
  return data;
}

std::vector<uint8_t> WriteWindowNets(const WindowNetData& data) {
  TableWriter w;
  for (size_t k = 0; k < kStoredWindowNets.size(); ++k) {
    w.I32(kStoredWindowNets[k]);
    for (int16_t v : data.plain[k]) w.I16(v);
  }
  return WrapTable(TableKind::kWindowNetworks, w.Bytes());
}

std::vector<WindowNetworks::Block> WindowNetworks::Store(const std::vector<int16_t>& values) {
  std::vector<Block> blocks((values.size() + 7) / 8, Block{});
  std::memcpy(blocks.data(), values.data(), values.size() * sizeof(int16_t));
  return blocks;
}

WindowNetworks::WindowNetworks(const WindowNetData& data) {
  for (size_t k = 0; k < kStoredWindowNets.size(); ++k)
    plain_[static_cast<size_t>(kStoredWindowNets[k])] = data.plain[k];
  plain_[4] = MirrorWindowNet(plain_[2]);
  plain_[5] = MirrorWindowNet(plain_[1]);
  for (size_t n = 0; n < plain_.size(); ++n) {
    sse2_[n] = Store(BuildSse2Layout(plain_[n]));
    level4_[n] = Store(BuildLevel4Layout(plain_[n]));
  }
}

}  // namespace Calder
