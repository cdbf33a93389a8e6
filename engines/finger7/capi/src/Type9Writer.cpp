#include "finger7/Type9Writer.h"

#include <algorithm>
#include <cstdio>

#include "finger7/Base64.h"
#include "finger7/Type9Separators.h"

namespace finger7 {
namespace {

using namespace type9;

std::string Padded(int value, int digits) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%0*d", digits, value);
  return buffer;
}

const char* PatternCode(char letter) {
  switch (letter) {
    case 'A': return "AU";
    case 'L': return "LS";
    case 'R': return "RS";
    case 'S': return "SR";
    case 'W': return "WU";
    case 'X': return "XX";
    default: return "UC";
  }
}

// 9.001 with the record's own length, however many digits that takes.
void SetLength(std::string& text) {
  const std::size_t gs = text.find(kGs);
  const std::string rest = text.substr(gs);
  std::string length = Padded(int(6 + 5 + rest.size()), 5);
  for (std::size_t total = 6 + length.size() + rest.size(); total != std::stoul(length);
       total = 6 + length.size() + rest.size())
    length = Padded(int(total), 5);
  text = "9.001:" + length + rest;
}

}  // namespace

int Type9Direction(int degrees) {
  int d = 2 * (180 - degrees / 2);
  if (d <= 0) d += 360;
  return d;
}

int Type9Units(int pixels) { return int(float(pixels) * 5.08f + 0.5f); }

int WriteEfsText(const EfsFields& f, std::string& text) {
  if (f.minutiae.size() > kMaxType9Minutiae || f.integrals.size() > kMaxType9Integrals) return -2;
  std::string t = "9.001:10000";
  auto field = [&](const char* tag, const std::string& value) { t += kGs + std::string(tag) + ':' + value; };
  field("9.002", "01");
  field("9.003", std::to_string(f.impressionType));
  field("9.004", "U");
  field("9.300", Padded(Type9Units(f.width), 4) + kUs + Padded(Type9Units(f.height), 4) + kUs +
                     Padded(f.cropPresent ? Type9Units(f.cropX) : 0, 4) + kUs +
                     Padded(f.cropPresent ? Type9Units(f.cropY) : 0, 4));
  int orientation = f.angleByte * 2;
  if (orientation > 180) orientation -= 360;
  orientation = std::clamp(orientation, -179, 180);
  const int code = f.toleranceByte & 31;
  const int uncertainty = (f.toleranceByte & 0x80) && code < 31 ? code * 6 : 15;
  field("9.301", std::to_string(orientation) + kUs + std::to_string(uncertainty));
  field("9.302", "0");
  if (!f.classes.empty()) {
    std::string value;
    for (char letter : f.classes) value += (value.empty() ? "" : std::string(1, kRs)) + PatternCode(letter) + kUs + '0' + kUs + '0';
    field("9.307", value);
  }
  field("9.309", std::string("40") + kUs + "UNC");
  std::string map;
  for (int r = 0; r < f.qualityRows; ++r) {
    if (r) map += kRs;
    for (int c = 0; c < f.qualityColumns; ++c) {
      const std::size_t i = std::size_t(r) * f.qualityColumns + c;
      map += i < f.quality.size() && f.quality[i] == 64 ? '1' : '4';
    }
    if (t.size() + map.size() > kType9TextBytes) return -2;
  }
  field("9.308", map);
  std::string cores, deltas;
  for (const Type9Feature& i : f.integrals) {
    const int d = Type9Direction(i.direction);
    const std::string at = Padded(Type9Units(i.x), 4) + kUs + Padded(Type9Units(i.y), 4) + kUs;
    if (i.type == 'D') {
      const int e = d + 120 > 360 ? d + 120 - 360 : d + 120;
      const int g = e + 120 > 360 ? e + 120 - 360 : e + 120;
      deltas += (deltas.empty() ? "" : std::string(1, kRs)) + at + Padded(d, 3) + kUs + Padded(e, 3) + kUs + Padded(g, 3);
    } else {
      cores += (cores.empty() ? "" : std::string(1, kRs)) + at + Padded(d, 3) + kUs;
    }
  }
  field("9.320", cores);
  field("9.321", deltas);
  std::string minutiae;
  for (const Type9Feature& m : f.minutiae)
    minutiae += (minutiae.empty() ? "" : std::string(1, kRs)) + Padded(Type9Units(m.x), 4) + kUs +
                Padded(Type9Units(m.y), 4) + kUs + Padded(Type9Direction(m.direction), 3) + kUs +
                (m.type == 'B' ? 'B' : 'E');
  field("9.331", minutiae);
  t += kGs;
  t += kFs;
  SetLength(t);
  if (t.size() > kType9TextBytes) return -2;
  text = std::move(t);
  return 0;
}

int AppendSkeletonField(std::string& text, const std::vector<std::uint8_t>& png) {
  if (text.empty() || text.back() != kFs || text.find(kGs) == std::string::npos) return -4;
  std::string t = text.substr(0, text.size() - 1) + "9.372:" + EncodeBase64(png) + kGs + kFs;
  SetLength(t);
  if (t.size() > kType9TextBytes) return -2;
  text = std::move(t);
  return 0;
}

}  // namespace finger7
