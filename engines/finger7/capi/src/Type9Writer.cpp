/*
 * Turns gathered template fields into tagged Type-9 text in two layouts, and can add a skeleton
 * image to a finished record. Both writers append fields to a local string, each introduced by
 * kGs, close it with kFs, and have SetLength rewrite field 9.001 before the size limit is tested.
 * The caller's string is replaced only on success; a negative return leaves it as it was.
 * AppendSkeletonField reopens a closed record and repeats those last steps.
 */
#include "finger7/Type9Writer.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "finger7/Base64.h"
#include "finger7/Type9Separators.h"

namespace finger7 {
namespace {

using namespace type9;

// digits is a minimum: Padded(7, 4) is "0007", while Padded(12345, 4) keeps all five digits.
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
void SetLength(std::string& text, int digits = 5) {
  const std::size_t gs = text.find(kGs);
  const std::string rest = text.substr(gs);
  std::string length = Padded(int(6 + digits + rest.size()), digits);
  // A wider number lengthens the record it counts, so this repeats until the two agree: with 4
  // digits and 9990 bytes of rest the first total, 10000, needs five digits, the record becomes
  // 10001 long, and 10001 then matches.
  for (std::size_t total = 6 + length.size() + rest.size(); total != std::stoul(length);
       total = 6 + length.size() + rest.size())
    length = Padded(int(total), digits);
  text = "9.001:" + length + rest;
}

std::string Joined(const std::vector<std::string>& parts, char separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += separator;
    out += parts[i];
  }
  return out;
}

// Truncates where Type9Units rounds: 7 pixels are 35.56 units, giving 35 here and 36 there.
int CdUnits(int pixels) { return pixels * 2540 / 500; }

char LegacyClassLetter(char letter) {
  return letter == 'A' || letter == 'L' || letter == 'R' || letter == 'S' || letter == 'W' || letter == 'X' ? letter : 'U';
}

int Clamped(int value, int low, int high) { return std::clamp(value, low, high); }

}  // namespace

// Reverses the sense of rotation and drops odd degrees: 90 gives 270, and 45 gives 2 * (180 - 22)
// = 316. Zero is written as 360, so inputs 0 and 360 both give 360.
int Type9Direction(int degrees) {
  int d = 2 * (180 - degrees / 2);
  if (d <= 0) d += 360;
  return d;
}

int Type9Units(int pixels) { return int(float(pixels) * 5.08f + 0.5f); }

int WriteEfsText(const EfsFields& f, std::string& text) {
  if (f.minutiae.size() > kMaxType9Minutiae || f.integrals.size() > kMaxType9Integrals) return -2;
  // The number is a placeholder; SetLength replaces everything before the first kGs.
  std::string t = "9.001:10000";
  auto field = [&](const char* tag, const std::string& value) { t += kGs + std::string(tag) + ':' + value; };
  field("9.002", "01");
  field("9.003", std::to_string(f.impressionType));
  field("9.004", "U");
  field("9.300", Padded(Type9Units(f.width), 4) + kUs + Padded(Type9Units(f.height), 4) + kUs +
                     Padded(f.cropPresent ? Type9Units(f.cropX) : 0, 4) + kUs +
                     Padded(f.cropPresent ? Type9Units(f.cropY) : 0, 4));
  // The byte counts steps of 2 degrees: 100 gives 200, which folds to -160.
  int orientation = f.angleByte * 2;
  if (orientation > 180) orientation -= 360;
  orientation = std::clamp(orientation, -179, 180);
  const int code = f.toleranceByte & 31;
  // The top bit marks the tolerance as present and the low five bits count steps of 6 degrees:
  // 0x99 gives 25 * 6 = 150. An unmarked byte or code 31 falls back to 15.
  const int uncertainty = (f.toleranceByte & 0x80) && code < 31 ? code * 6 : 15;
  field("9.301", std::to_string(orientation) + kUs + std::to_string(uncertainty));
  field("9.302", "0");
  if (!f.classes.empty()) {
    std::string value;
    for (char letter : f.classes) value += (value.empty() ? "" : std::string(1, kRs)) + PatternCode(letter) + kUs + '0' + kUs + '0';
    field("9.307", value);
  }
  std::string map;
  for (int r = 0; r < f.qualityRows; ++r) {
    if (r) map += kRs;
    for (int c = 0; c < f.qualityColumns; ++c) {
      const std::size_t i = std::size_t(r) * f.qualityColumns + c;
      // A cell beyond the end of the quality vector counts as not 64, so a short map still fills
      // the whole grid.
      map += i < f.quality.size() && f.quality[i] == 64 ? '1' : '4';
    }
    // Tested after each row so that large dimensions stop the loop early instead of building the
    // whole map first.
    if (t.size() + map.size() > kType9TextBytes) return -2;
  }
  field("9.308", map);
  field("9.309", std::string("40") + kUs + "UNC");
  std::string cores, deltas;
  for (const Type9Feature& i : f.integrals) {
    const int d = Type9Direction(i.direction);
    const std::string at = Padded(Type9Units(i.x), 4) + kUs + Padded(Type9Units(i.y), 4) + kUs;
    if (i.type == 'D') {
      // A delta's other two directions follow at 120-degree steps, wrapped to stay within 1 to
      // 360: d = 300 gives e = 60 and g = 180.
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
  t += kFs;
  // Must come after kFs, since the length covers the closing byte, and before the limit test,
  // since it can change the size.
  SetLength(t);
  if (t.size() > kType9TextBytes) return -2;
  text = std::move(t);
  return 0;
}

namespace {

// Fields 9.017 and 9.157: the pattern classes as codes and as letters.
std::pair<std::string, std::string> CdClasses(const EfsFields& f) {
  std::vector<std::string> classes, letters;
  for (char letter : f.classes) {
    classes.push_back(PatternCode(letter) + std::string(1, kUs) + '0' + kUs + '0');
    letters.push_back(std::string(1, LegacyClassLetter(letter)) + kUs + '0' + kUs + '0');
  }
  return {Joined(classes, kRs), Joined(letters, kRs)};
}

// Fields 9.019 and 9.161: the crop's corner and four empty vertices.
std::string CdCrop(const EfsFields& f) {
  std::string crop = Padded(CdUnits(f.cropX), 4) + Padded(CdUnits(f.cropY), 4);
  for (int k = 0; k < 4; ++k) crop += kUs + std::string("00000000");
  return crop;
}

// Fields 9.021 and 9.022: cores with one direction, deltas with three.
std::pair<std::string, std::string> CdIntegrals(const EfsFields& f) {
  std::vector<std::string> cores, deltas;
  for (const Type9Feature& i : f.integrals) {
    const int d = Type9Direction(i.direction);
    // Unlike in WriteEfsText, x and y run together as one item with no separator between them.
    const std::string at = Padded(CdUnits(i.x), 4) + Padded(CdUnits(i.y), 4) + kUs;
    if (i.type == 'D') {
      const int e = d + 120 > 360 ? d + 120 - 360 : d + 120;
      const int g = e + 120 > 360 ? e + 120 - 360 : e + 120;
      deltas.push_back(at + Padded(d, 3) + kUs + Padded(e, 3) + kUs + Padded(g, 3));
    } else {
      cores.push_back(at + Padded(d, 3));
    }
  }
  return {Joined(cores, kRs), Joined(deltas, kRs)};
}

// Fields 9.023 and 9.160: the minutiae in record units and in pixels.
std::pair<std::string, std::string> CdMinutiae(const EfsFields& f) {
  std::vector<std::string> minutiae, legacy;
  for (std::size_t n = 0; n < f.minutiae.size(); ++n) {
    const Type9Feature& m = f.minutiae[n];
    const char kind = m.type == 'B' ? 'B' : 'A';
    const std::string quality = Padded(Clamped(m.quality, 0, 99), 2);
    minutiae.push_back(Padded(int(n), 3) + kUs + Padded(CdUnits(m.x), 4) + Padded(CdUnits(m.y), 4) +
                       Padded(Type9Direction(m.direction), 3) + kUs + quality + kUs + kind);
    // This list keeps pixels and the template's own sense of rotation, halved: a direction of 90
    // is 045 here but 270 in the list above.
    legacy.push_back(std::string(1, kind) + kUs + Padded(m.x, 4) + kUs + Padded(m.y, 4) + kUs +
                     Padded(m.direction / 2, 3) + kUs + quality);
  }
  return {Joined(minutiae, kRs), Joined(legacy, kRs)};
}

// Field 9.156: runs of equal cells in row order, "<count>x@" for good cells,
// "<count>x " for others; false once the text would pass the record's
// limit after `written` bytes.
bool CdQualityRuns(const EfsFields& f, std::size_t written, std::string& runs) {
  const std::size_t cells = std::size_t(std::max(f.qualityColumns, 0)) * std::size_t(std::max(f.qualityRows, 0));
  for (std::size_t i = 0; i < cells;) {
    const bool good = i < f.quality.size() && f.quality[i] == 64;
    // The cell at i matches itself, so n ends at 1 or more and i always advances. Cells 64, 64, 10
    // give "2x@1x ".
    std::size_t n = 0;
    while (i + n < cells && (i + n < f.quality.size() && f.quality[i + n] == 64) == good) ++n;
    runs += std::to_string(n) + 'x' + (good ? '@' : ' ');
    i += n;
    if (written + runs.size() > kType9TextBytes) return false;
  }
  return true;
}

}  // namespace

int WriteCdText(const EfsFields& f, std::string& text) {
  if (f.minutiae.size() > kMaxType9Minutiae || f.integrals.size() > kMaxType9Integrals) return -2;
  std::string t = "9.001:1000";
  auto field = [&](const char* tag, const std::string& value) { t += kGs + std::string(tag) + ':' + value; };
  const std::string finger = Padded(Clamped(f.fingerPosition, 0, 99), 2);
  const std::string count = Padded(int(f.minutiae.size()), 3);
  // Types up to 8 pass unchanged, 10 and 11 become 0 and 1, and 9 or anything above 11 becomes 4.
  const int impression = f.impressionType <= 8 ? f.impressionType : f.impressionType == 10 ? 0 : f.impressionType == 11 ? 1 : 4;
  field("9.002", "01");
  field("9.003", std::to_string(impression));
  field("9.004", "U");
  field("9.014", finger);
  field("9.015", count);
  field("9.016", std::string("RpCRCBD") + kUs + "R2" + kUs + "CAV");
  const auto [classes, letters] = CdClasses(f);
  field("9.017", classes);
  const std::string crop = f.cropPresent ? CdCrop(f) : std::string();
  if (f.cropPresent) field("9.019", crop);
  const auto [cores, deltas] = CdIntegrals(f);
  field("9.021", cores);
  field("9.022", deltas);
  const auto [minutiae, legacy] = CdMinutiae(f);
  field("9.023", minutiae);
  field("9.151", "6.0");
  field("9.152", finger);
  field("9.153", "500");
  field("9.155", Padded(f.qualityColumns, 3) + kRs + Padded(f.qualityRows, 3));
  std::string runs;
  if (!CdQualityRuns(f, t.size(), runs)) return -2;
  field("9.156", runs);
  field("9.157", letters);
  field("9.159", count);
  field("9.160", legacy);
  if (f.cropPresent) field("9.161", crop);
  field("9.901", "FG-KOVREL");
  t += kFs;
  SetLength(t, 4);
  if (t.size() > kType9TextBytes) return -2;
  text = std::move(t);
  return 0;
}

// Needs a closed record: text must end in kFs and hold a kGs, or -4 comes back. The kFs is taken
// off, the PNG goes in as Base64 in field 9.372, and kFs is put back so it stays last. The length
// is then rewritten with at least five digits, whichever writer made the record.
int AppendSkeletonField(std::string& text, const std::vector<std::uint8_t>& png) {
  if (text.empty() || text.back() != kFs || text.find(kGs) == std::string::npos) return -4;
  std::string t = text.substr(0, text.size() - 1) + kGs + "9.372:" + EncodeBase64(png) + kFs;
  SetLength(t);
  if (t.size() > kType9TextBytes) return -2;
  text = std::move(t);
  return 0;
}

}  // namespace finger7
