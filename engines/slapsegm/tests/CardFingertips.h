// The card slaps' fingertip boxes marked by eye, from the fixture beside the tests.
#pragma once

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace slap_testing {

// Fingertip boxes of the card slaps marked by eye (tests/data/card_fingertips.csv):
// centre of the four corners and the top edge's angle.
struct MarkedTip {
  std::string image;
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
    int finger = 0, x[4], y[4];
    in >> m.image >> finger;
    for (int k = 0; k < 4; ++k) in >> x[k] >> y[k];
    in >> m.angle;
    m.cx = (x[0] + x[1] + x[2] + x[3]) / 4.0;
    m.cy = (y[0] + y[1] + y[2] + y[3]) / 4.0;
    tips.push_back(m);
  }
  return tips;
}

}  // namespace slap_testing
