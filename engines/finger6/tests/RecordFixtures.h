// Small format-7 records and native templates for the conversion and matcher
// tests.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "finger6/BitFields.h"
#include "finger6/MinutiaRecord.h"
#include "finger6/Neighbours.h"
#include "finger6/TemplateSizes.h"
#include "finger7/Envelope.h"

namespace finger6::test {

struct Point {
  int x, y, direction;  // direction 0..79
  bool bifurcation;
};

// A record of the given minutiae around their centre, with rebuilt neighbours.
inline MinutiaRecord RecordOf(const std::vector<Point>& points) {
  MinutiaRecord r;
  r.neighbourFlag = 1;
  for (const Point& p : points) {
    RecordMinutia m;
    m.x = std::int16_t(p.x), m.y = std::int16_t(p.y);
    m.kind = p.bifurcation ? kBifurcation : kRidgeEnding;
    r.minutiae.push_back(m);
  }
  const auto [cx, cy] = MinutiaeCentre(r.minutiae);
  r.centreX = std::uint16_t(cx), r.centreY = std::uint16_t(cy);
  for (std::size_t i = 0; i < points.size(); ++i) SplitDirection(cx, cy, 0, points[i].direction, r.minutiae[i]);
  RebuildNeighbours(r, false);
  return r;
}

// n minutiae at least 8 pixels apart inside [30, 30 + span).
inline std::vector<Point> RandomPoints(std::size_t n, unsigned seed, int span = 440) {
  std::mt19937 rng(seed);
  std::vector<Point> points;
  while (points.size() < n) {
    const Point p{30 + int(rng() % unsigned(span)), 30 + int(rng() % unsigned(span)), int(rng() % 80), rng() % 2 == 0};
    bool apart = true;
    for (const Point& q : points) apart = apart && std::abs(q.x - p.x) + std::abs(q.y - p.y) >= 8;
    if (apart) points.push_back(p);
  }
  return points;
}

inline MinutiaRecord RandomRecord(std::size_t n, unsigned seed) { return RecordOf(RandomPoints(n, seed)); }

// A caller's buffer of the format's size holding the bytes.
inline std::vector<std::uint8_t> InBuffer(const std::vector<std::uint8_t>& bytes, int format) {
  std::vector<std::uint8_t> buffer(std::size_t(TemplateBufferSize(format)), 0);
  std::copy(bytes.begin(), bytes.begin() + std::ptrdiff_t(std::min(bytes.size(), buffer.size())), buffer.begin());
  return buffer;
}

// A format-0 template in its 16408-byte buffer: envelope, a 21-byte header
// and a body whose minutia section packs the points (x, y, kind 0
// bifurcation, direction in 2-degree units); the sub-version's tail behind.
inline std::vector<std::uint8_t> NativeTemplate(const std::vector<std::array<int, 4>>& minutiae, int subVersion,
                                                int width = 400, int height = 420) {
  std::vector<std::uint8_t> records;
  for (const auto& m : minutiae) {
    std::uint8_t r[kUnpackedRecordSize] = {};
    for (int i = 0; i < 4; ++i) r[i] = std::uint8_t(m[0] >> (8 * i)), r[4 + i] = std::uint8_t(m[1] >> (8 * i));
    r[8] = std::uint8_t(m[2]), r[9] = 24, r[10] = 60, r[11] = std::uint8_t(m[3]);
    records.insert(records.end(), r, r + kUnpackedRecordSize);
  }
  std::vector<std::uint8_t> section;
  PackIntegrals(section, records, minutiae.size(), {10, 10, 1, 0, 8, 8, 0, 0});
  std::vector<std::uint8_t> payload(88, 0);
  payload[21 + 4] = 'I';
  payload[39] = 0;  // no singular-point section
  payload[40] = std::uint8_t(section.size()), payload[41] = std::uint8_t(section.size() >> 8);
  payload[52] = std::uint8_t(width), payload[53] = std::uint8_t(width >> 8);
  payload[54] = std::uint8_t(height), payload[55] = std::uint8_t(height >> 8);
  payload.resize(88 + section.size());
  std::copy(section.begin(), section.end(), payload.begin() + 88);
  const std::uint32_t length = std::uint32_t(payload.size());
  for (int i = 0; i < 4; ++i) payload[std::size_t(i)] = std::uint8_t(length >> (8 * i));
  finger7::PrependFG6Envelope(payload, 6, subVersion);
  if (subVersion == 3) finger7::AppendFG63Trailer(payload, width, height, 500);
  payload.resize(std::size_t(TemplateBufferSize(0)), 0);
  return payload;
}

inline void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace finger6::test
