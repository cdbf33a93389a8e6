#include "platform/nbis/Nfseg.h"

#include <cmath>
#include <numbers>
#include <sstream>

#include "wsq/Wsq.h"

namespace platform::nbis {

namespace {

constexpr double kWsqBitRate = 2.25;  // NBIS's own near-lossless rate

[[noreturn]] void Unreadable(const std::string& line) {
  throw NbisError("nfseg printed a line that is no finger of the form 'FILE <name> -> e <error> sw <width> sh "
                  "<height> sx <x> sy <y> th <degrees>': '" +
                  line + "'");
}

// One finger line; the labels must come in nfseg's order.
NfsegFingerBox ParseFingerLine(const std::string& line) {
  std::istringstream in(line);
  std::string file, name, arrow;
  if (!(in >> file >> name >> arrow) || file != "FILE" || arrow != "->") Unreadable(line);
  NfsegFingerBox box;
  const auto field = [&](const char* label, auto& value) {
    std::string word;
    if (!(in >> word) || word != label || !(in >> value)) Unreadable(line);
  };
  field("e", box.error);
  field("sw", box.width);
  field("sh", box.height);
  field("sx", box.centreX);
  field("sy", box.centreY);
  field("th", box.degrees);
  std::string rest;
  if (in >> rest || box.width < 0 || box.height < 0 || !std::isfinite(box.degrees)) Unreadable(line);
  return box;
}

}  // namespace

std::array<int, 8> NfsegFingerBox::Corners() const {
  // nfseg's positive angles lean the fingers left of vertical: on screen
  // (y downwards) the box turns anticlockwise, its top edge rising to the right.
  const double radians = -degrees * std::numbers::pi / 180.0;
  const double c = std::cos(radians), s = std::sin(radians);
  const double hw = width / 2.0, hh = height / 2.0;
  const double offsets[4][2] = {{-hw, -hh}, {hw, -hh}, {-hw, hh}, {hw, hh}};
  std::array<int, 8> corners{};
  for (int k = 0; k < 4; ++k) {
    const double x = offsets[k][0], y = offsets[k][1];
    corners[std::size_t(2 * k)] = int(std::lround(centreX + x * c - y * s));
    corners[std::size_t(2 * k + 1)] = int(std::lround(centreY + x * s + y * c));
  }
  return corners;
}

std::vector<NfsegFingerBox> ParseNfsegOutput(const std::string& output) {
  std::vector<NfsegFingerBox> fingers;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (!line.empty()) fingers.push_back(ParseFingerLine(line));
  }
  return fingers;
}

NfsegResult SegmentWithNfseg(std::span<const std::uint8_t> pixels, int width, int height, int fingerPosition,
                             int fingers, const std::string& configuredFolder, const RunLimits& limits) {
  const std::optional<std::filesystem::path> folder = ProgramFolder(configuredFolder);
  if (width <= 0 || height <= 0) throw NbisError("nfseg needs an image, not " + std::to_string(width) + " x " +
                                                 std::to_string(height) + " pixels");
  const std::vector<std::uint8_t> slap = wsq::encode(pixels, width, height, {kWsqBitRate, 500, 0});
  // Segments written raw and turned upright: each line's sw x sh is then the
  // finger's own box. Left unturned, a segment is the upright rectangle round
  // the turned box, wider and higher by the turn.
  const ProgramRun run = RunProgram(folder, {"nfseg", {std::to_string(fingerPosition), "1", "1", "3", "1", "slap.wsq"},
                                             {{"slap.wsq", slap}}},
                                    limits);
  NfsegResult result;
  if (run.exitStatus != 0) {
    result.result = run.exitStatus > 128 ? run.exitStatus - 256 : run.exitStatus;
    return result;
  }
  result.fingers = ParseNfsegOutput(run.output);
  if (int(result.fingers.size()) != fingers)
    throw NbisError("nfseg found " + std::to_string(result.fingers.size()) + " fingers where " +
                    std::to_string(fingers) + " were asked for: '" + run.output + "'");
  return result;
}

}  // namespace platform::nbis
