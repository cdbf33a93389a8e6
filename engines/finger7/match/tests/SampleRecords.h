// The finger views of the INCITS 378-2004 sample record as minutia sets, and
// moved copies of a set (turned about (256, 256), shifted, every fourth
// minutia dropped, centre and neighbours built again); the examiner minutiae
// of the latent transaction as set records.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "finger7/FingerRecords.h"
#include "finger7/MinutiaSet.h"

namespace finger7::testing {

inline std::string SampleRecordPath(const std::string& dataDir) {
  return dataDir + "/fingerprint/libbiomeval_records/fmr.ansi2004";
}

// Each view cut out as a record of its own and read with the ANSI reader;
// empty when the file is missing or a view does not read.
inline std::vector<MinutiaSet> SampleFingers(const std::string& dataDir) {
  std::ifstream in(SampleRecordPath(dataDir), std::ios::binary);
  if (!in) return {};
  const std::vector<std::uint8_t> sample{std::istreambuf_iterator<char>(in), {}};
  if (sample.size() < 26) return {};
  std::vector<MinutiaSet> out;
  std::size_t at = 26;
  for (int v = 0; v < sample[24]; ++v) {
    if (at + 4 > sample.size()) return {};
    const std::size_t n = sample[at + 3];
    if (at + 4 + 6 * n + 2 > sample.size()) return {};
    std::vector<std::uint8_t> one(sample.begin(), sample.begin() + 26);
    one.insert(one.end(), sample.begin() + std::ptrdiff_t(at), sample.begin() + std::ptrdiff_t(at + 4 + 6 * n));
    one.push_back(0), one.push_back(0);
    one[24] = 1, one[8] = std::uint8_t(one.size() >> 8), one[9] = std::uint8_t(one.size());
    MinutiaSet set;
    ReadFacts facts;
    if (ReadANSIFingerRecord(one, set, facts) != 0) return {};
    out.push_back(set);
    at += 4 + 6 * n;
    at += 2 + std::size_t(sample[at] << 8 | sample[at + 1]);
  }
  return out;
}

inline MinutiaSet Moved(const MinutiaSet& in, double degrees, int shift) {
  const double t = degrees * std::acos(-1.0) / 180;
  const int turn = int(std::lround(degrees / 4.5));
  MinutiaSet out;
  std::vector<int> directions;
  for (std::size_t i = 0; i < in.entries.size(); ++i) {
    if (i % 4 == 3) continue;
    const SetEntry& m = in.entries[i];
    SetEntry e;
    const double dx = m.x - 256.0, dy = m.y - 256.0;
    e.x = std::int16_t(std::lround(256 + std::cos(t) * dx - std::sin(t) * dy) + shift);
    e.y = std::int16_t(std::lround(256 + std::sin(t) * dx + std::cos(t) * dy) - shift);
    e.type = m.type;
    e.quality = m.quality;
    out.entries.push_back(e);
    directions.push_back(((AbsoluteDirection(m, in.centreDirection) + turn) % 80 + 80) % 80);
  }
  const auto [cx, cy] = EstimateCentre(out.entries);
  out.centreX = cx, out.centreY = cy;
  for (std::size_t i = 0; i < out.entries.size(); ++i) PlaceRelativeToCentre(out.entries[i], cx, cy, 0, directions[i]);
  BuildSectorNeighbours(out);
  return out;
}

// The examiner's minutiae of the latent and of its mated exemplar, taken from
// the transaction's two Type-9 records by the outside reference tool and read
// back with the ANSI reader.
inline std::vector<std::uint8_t> ExaminerRecord(const std::string& transaction, int which) {
  const std::string out = ::testing::TempDir() + "/examiner" + std::to_string(::getpid()) + "-" + std::to_string(which) + ".fmr";
  const std::string command = "/usr/bin/python3 " STATION_SOURCE_DIR "/engines/finger7/tests/fmr_reference.py an2k '" +
                              transaction + "' '" + out + "' " + std::to_string(which) + " > /dev/null";
  if (std::system(command.c_str()) != 0) return {};
  std::ifstream in(out, std::ios::binary);
  const std::vector<std::uint8_t> record{std::istreambuf_iterator<char>(in), {}};
  MinutiaSet set;
  ReadFacts facts;
  if (ReadANSIFingerRecord(record, set, facts) != 0) return {};
  return WriteMinutiaSet(set);
}

}  // namespace finger7::testing
