// The card slaps' fingertip boxes marked by eye, from the fixture beside the tests.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testsupport.h"

namespace slap_testing {

// The ten-print card's images in the shared sample data.
inline std::filesystem::path cardFolder() {
  return platform::testsupport::sampleData("fingerprint/nist_an2k_samples/tpcard_extracted");
}

// Fingertip boxes of the card slaps marked by eye (tests/data/card_fingertips.csv):
// centre of the four corners and the top edge's angle.
struct MarkedTip {
  std::string image, finger;  // finger: index, middle, ring or little
  double cx, cy, angle;
};
inline std::vector<MarkedTip> markedTips() {
  std::ifstream csv(std::string(STATION_SOURCE_DIR) + "/engines/slapsegm/tests/data/card_fingertips.csv");
  std::string line;
  std::getline(csv, line);  // how it was made
  std::getline(csv, line);  // header
  std::vector<MarkedTip> tips;
  while (std::getline(csv, line)) {
    std::replace(line.begin(), line.end(), ',', ' ');
    std::istringstream in(line);
    MarkedTip m;
    int x[4], y[4];
    in >> m.image >> m.finger;
    for (int k = 0; k < 4; ++k) in >> x[k] >> y[k];
    in >> m.angle;
    m.cx = (x[0] + x[1] + x[2] + x[3]) / 4.0;
    m.cy = (y[0] + y[1] + y[2] + y[3]) / 4.0;
    tips.push_back(m);
  }
  return tips;
}

// Four points of each marked fingertip (topmost, leftmost, rightmost and
// lowest ridge), from tests/data/slap_tip_outlines.csv and, for the card
// slaps, the edge midpoints of the boxes in card_fingertips.csv.
struct TipOutline {
  std::string image, finger;
  double x[4], y[4];
};
inline std::vector<TipOutline> tipOutlines() {
  std::vector<TipOutline> tips;
  const std::string folder = std::string(STATION_SOURCE_DIR) + "/engines/slapsegm/tests/data/";
  auto rows = [](const std::string& pathA) {
    std::ifstream csv(pathA);
    std::string line;
    std::getline(csv, line);  // how it was made
    std::getline(csv, line);  // header
    std::vector<std::string> lines;
    while (std::getline(csv, line)) {
      std::replace(line.begin(), line.end(), ',', ' ');
      lines.push_back(line);
    }
    return lines;
  };
  for (const std::string& line : rows(folder + "card_fingertips.csv")) {
    std::istringstream in(line);
    TipOutline t;
    double x[4], y[4];
    in >> t.image >> t.finger;
    for (int k = 0; k < 4; ++k) in >> x[k] >> y[k];
    const int edges[4][2] = {{0, 1}, {0, 2}, {1, 3}, {2, 3}};  // top, left, right, bottom
    for (int k = 0; k < 4; ++k) {
      t.x[k] = (x[edges[k][0]] + x[edges[k][1]]) / 2.0;
      t.y[k] = (y[edges[k][0]] + y[edges[k][1]]) / 2.0;
    }
    tips.push_back(t);
  }
  for (const std::string& line : rows(folder + "slap_tip_outlines.csv")) {
    std::istringstream in(line);
    TipOutline t;
    in >> t.image >> t.finger;
    for (int k = 0; k < 4; ++k) in >> t.x[k] >> t.y[k];
    tips.push_back(t);
  }
  return tips;
}

}  // namespace slap_testing
