/*
 * Parses a tagged text record of "9.NNN:value" fields into a MarkupRecord and a MarkupRead. Locate
 * finds the length field, which fixes the record's end and the number of digits in its tags;
 * FieldWalker then hands out one field at a time and MarkupParser::Field dispatches on its number.
 * Fields take effect in text order and some rely on earlier ones: a count sizes the minutiae list
 * that later fields fill, and the region's offset is added to positions that follow it.
 * ReadMarkupMask walks the same record on its own for the mask runs and offsets. Values stay views
 * into the caller's text, which must outlive the parse.
 */
#include "finger7/MarkupReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "finger7/Base64.h"
#include "finger7/PngCodec.h"
#include "finger7/ToolkitInstances.h"
#include "finger7/Type9Separators.h"

namespace finger7 {
namespace {

using namespace type9;

// atoi on a bounded view: blanks, an optional sign, digits; 0 without digits.
int ToInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    // Capping after each digit keeps the accumulator from overflowing, so "99999999999" reads as
    // 2147483647.
    if (v > std::numeric_limits<int>::max()) v = std::numeric_limits<int>::max();
  }
  return int(negative ? -v : v);
}

double ToReal(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  // from_chars accepts neither blanks nor a plus sign, so both are removed first. When nothing can
  // be read, v keeps its 0.0.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double v = 0.0;
  std::from_chars(text.data(), text.data() + text.size(), v);
  return v;
}

// The characters [from, from + count) of text, cut at its end.
std::string_view At(std::string_view text, std::size_t from, std::size_t count) {
  // substr throws when the start lies past the end; returning an empty view lets short
  // fixed-column values read as 0.
  if (from >= text.size()) return {};
  return text.substr(from, count);
}

// Returns at least one part, even for empty text, and a trailing separator adds an empty last
// part. QualityMap relies on the former when it takes the first row.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// A missing item reads as empty, which ToInt turns into 0, so callers need no length checks.
std::string_view Item(const std::vector<std::string_view>& items, std::size_t i) {
  return i < items.size() ? items[i] : std::string_view{};
}

// Rounding and truncation are not interchangeable here: 2.7 becomes 3 or 2. Region and field 331
// positions round, while ScaledX and ScaledY truncate.
int Rounded(double v) { return int(std::lround(v)); }
int Truncated(double v) { return int(v); }

// The columns are fixed, with one character skipped at 8, 17, 26 and 35. The slots do not follow
// text order: 5 and 6 come before the real number, and 3 and 4 come last.
MarkupOffsets ReadOffsets(std::string_view value) {
  MarkupOffsets o;
  o.value[1] = ToInt(At(value, 0, 4));
  o.value[2] = ToInt(At(value, 4, 4));
  o.value[5] = ToInt(At(value, 9, 4));
  o.value[6] = ToInt(At(value, 13, 4));
  o.real9 = ToReal(At(value, 18, 8));
  o.value[7] = ToInt(At(value, 27, 4));
  o.value[8] = ToInt(At(value, 31, 4));
  o.value[3] = ToInt(At(value, 36, 4));
  o.value[4] = ToInt(At(value, 40, 4));
  return o;
}

// end is exclusive, and width is the number of digits in each field number, not a pixel width.
struct Located {
  std::size_t start = 0, end = 0;
  int width = 0;
};

// Finds the length field within the record's first characters; the end is
// bounded by the text.
bool Locate(std::string_view text, Located& at) {
  struct Probe {
    std::string_view tag;
    std::size_t window;
    int width;
  };
  // The same first field is tried with different zero padding, and the spelling that matches
  // decides how the later tags are cut.
  constexpr Probe probes[] = {{"9.001", 26, 3},     {"9.01", 27, 2},       {"9.0001", 30, 4},     {"9.00001", 30, 5},
                              {"9.000001", 30, 6},  {"9.0000001", 30, 7},  {"9.00000001", 30, 8}};
  for (const Probe& probe : probes) {
    // The searched piece is longer than the window by one tag, so a tag starting on the window's
    // last character is still found whole.
    const std::size_t hit = text.substr(0, probe.window + probe.tag.size()).find(probe.tag);
    if (hit == std::string_view::npos || hit >= probe.window) continue;
    const std::size_t colon = hit + probe.tag.size();
    const std::string_view lengthText = At(text, colon + 1, 100);
    const std::size_t gs = lengthText.find(kGs);
    const int length = ToInt(lengthText.substr(0, gs));
    at.start = hit;
    // The length counts from the tag itself, not from the start of the text. A missing or zero
    // length means the record runs to the end of the text.
    at.end = length > 0 ? std::min(text.size(), hit + std::size_t(length)) : text.size();
    at.width = probe.width;
    return true;
  }
  return false;
}

// Walks "9.NNN:value" fields of a located record.
class FieldWalker {
 public:
  FieldWalker(std::string_view text, const Located& at) : record_(text.substr(0, at.end)), pos_(at.start), width_(at.width) {}

  // Yields one field per call and returns false at the end of the record or at a tag too short to
  // hold a value.
  bool Next(int& field, std::string_view& value) {
    if (pos_ >= record_.size()) return false;
    const std::size_t tag = record_.find("9.", pos_);
    if (tag == std::string_view::npos) return false;
    // Skips "9.", the digits and the colon: in "9.015:12" with width 3 the value starts 6
    // characters after the tag.
    const std::size_t valueStart = tag + 2 + std::size_t(width_) + 1;
    if (valueStart > record_.size()) return false;
    field = ToInt(record_.substr(tag + 2, std::size_t(width_)));
    // A group separator ends the value; the file separator is tried only when no group separator
    // is left, as on the last field.
    std::size_t end = record_.find(kGs, valueStart);
    if (end == std::string_view::npos) end = record_.find(kFs, valueStart);
    if (end == std::string_view::npos) end = record_.size();
    value = record_.substr(valueStart, end - valueStart);
    // This may step one past the end of the record, which the size test at the top of the next
    // call absorbs.
    pos_ = end + 1;
    return true;
  }

 private:
  std::string_view record_;
  std::size_t pos_;
  int width_;
};

// b[0] is 1 or 0 for minutiae, where 1 marks an ending, and 1 or 8 for singular points. b[3] takes
// the angle code cut to one byte; codes from MarkupAngleCode lie in 1 to 180 and fit.
FeatureRecord Point(int x, int y, int kindOrEnding, int angleCode) {
  FeatureRecord r;
  r.x = x, r.y = y;
  r.b[0] = std::uint8_t(kindOrEnding);
  r.b[3] = std::uint8_t(angleCode);
  return r;
}

class MarkupParser {
 public:
  // Lengths come in hundredths of a millimetre, 2540 to the inch, so s_ turns them into pixels: at
  // 500 a value of 1000 is 196.85. The record is held by reference and must outlive the parser.
  MarkupParser(int width, int height, int resolution, MarkupRecord& record)
      : width_(width), height_(height), resolution_(resolution), s_(resolution / 2540.0), record_(record) {}

  // False ends the walk (a legacy position outside the image).
  bool Field(int field, std::string_view value, MarkupRead& out) {
    switch (field) {
      case 15:
      case 159: return MinutiaCount(field, value, out), true;
      case 19:
      // The comma expressions store the value and then yield true, so the walk goes on.
      case 161: return out.offsets = ReadOffsets(value), true;
      case 20:
        record_.orientationUncertainty = ToInt(value);
        return out.orientationPresent = true;
      case 21:
      case 22: return LegacySingular(field == 21, value, out);
      case 23: return LegacyMinutiae(value, out);
      case 158: return Singular158(value, out);
      case 160: return Minutiae160(value, out);
      case 300: return Region(value), true;
      case 301: {
        const auto items = Split(value, kUs);
        record_.orientation = ToInt(Item(items, 0));
        if (items.size() > 1) record_.orientationUncertainty = ToInt(items[1]);
        return out.orientationPresent = true;
      }
      case 307: return Classes(value), true;
      case 308: return QualityMap(value), true;
      case 309: {
        // Field 308 must come first, as it sets the factor to the resolution that is divided here.
        // At 500 with a value of 20 the divisor is 3.937 and the factor becomes 127; a zero
        // divisor leaves it alone.
        const double divisor = ToInt(value) * s_;
        if (divisor != 0.0) record_.qualityFactor /= divisor;
        return true;
      }
      case 314: return record_.tonalReversal = !value.empty() && value[0] == 'N', true;
      case 315:
        record_.lateralReversal = value.empty() ? 0 : value[0] == 'L' ? 1 : value[0] == 'U' ? 2 : 0;
        return true;
      case 320: return Cores(value), true;
      case 321: return Deltas(value), true;
      case 331: return Minutiae331(value, out), true;
      case 340: return Points(value, record_.dots, 2), true;
      case 341: return Pairs(value, record_.incipientRidges, false), true;
      case 342: return Pairs(value, record_.creases, true), true;
      case 343: return RidgeEdges(value), true;
      case 345: return Points(value, record_.pores, 0), true;
      case 372: return Skeleton(value, out), true;
      // Unhandled field numbers are passed over without ending the walk.
      default: return true;
    }
  }

 private:
  // The region's offset is added after scaling, so field 300 has to precede the fields that use
  // this. At 500 with an offset of 30, 1000 becomes 196 + 30 = 226.
  int ScaledX(std::string_view v) const { return Truncated(ToInt(v) * s_) + record_.xOffset; }
  int ScaledY(std::string_view v) const { return Truncated(ToInt(v) * s_) + record_.yOffset; }

  // An image size of zero switches off both the bounds test and the clamping.
  bool Bounded() const { return width_ > 0 && height_ > 0; }
  bool Inside(int x, int y) const { return !Bounded() || (x >= 0 && y >= 0 && x <= width_ && y <= height_); }
  // Keeps points 4 pixels from the border: at width 500, 1 becomes 4 and 499 becomes 496. The
  // inner max keeps the upper limit from falling below the lower one, which std::clamp forbids.
  int ClampX(int x) const { return Bounded() ? std::clamp(x, 4, std::max(4, width_ - 4)) : x; }
  int ClampY(int y) const { return Bounded() ? std::clamp(y, 4, std::max(4, height_ - 4)) : y; }

  void MinutiaCount(int field, std::string_view value, MarkupRead& out) {
    const int count = ToInt(value);
    if (count <= 0) {
      std::fprintf(stderr, "Error parsing minutia count from field %d\n", field);
      return;
    }
    // Creates blank entries that LegacyMinutiae and Minutiae160 later fill by index. Those two
    // never grow the list, so without a count they store nothing.
    out.minutiae.assign(std::size_t(count), FeatureRecord{});
  }

  // False is returned only for a point outside the image. Once the list is full, further points
  // are dropped and the walk goes on.
  bool AddSingular(MarkupRead& out, int x, int y, int kind, int code) {
    if (!Inside(x, y)) return false;
    if (out.singularPoints.size() < kMaxSingularPoints) out.singularPoints.push_back(Point(ClampX(x), ClampY(y), kind, code));
    return true;
  }

  bool LegacySingular(bool cores, std::string_view value, MarkupRead& out) {
    // Field 21 starts the list afresh and field 22 appends to it, so the cores have to be read
    // first.
    if (cores) out.singularPoints.clear();
    // Legacy positions are scaled to 500 whatever resolution the caller gave, so s_ is not used
    // here.
    constexpr double legacy = 500.0 / 2540.0;
    for (std::string_view sub : Split(value, kRs)) {
      const int x = Truncated(ToInt(At(sub, 0, 4)) * legacy), y = Truncated(ToInt(At(sub, 4, 4)) * legacy);
      if (!AddSingular(out, x, y, cores ? 1 : 8, MarkupAngleCode(ToInt(At(sub, 9, 3))))) return false;
    }
    return true;
  }

  bool LegacyMinutiae(std::string_view value, MarkupRead& out) {
    constexpr double legacy = 500.0 / 2540.0;
    const auto subs = Split(value, kRs);
    for (std::size_t i = 0; i < out.minutiae.size() && i < subs.size(); ++i) {
      const std::size_t us = subs[i].find(kUs);
      // A subfield without a unit separator is skipped, but its entry stays in the list as a blank
      // record.
      if (us == std::string_view::npos) continue;
      // The view starts at the separator itself, which is why the x column begins at 1 and not 0.
      const std::string_view m = subs[i].substr(us);
      const int x = Truncated(ToInt(At(m, 1, 4)) * legacy), y = Truncated(ToInt(At(m, 5, 4)) * legacy);
      if (!Inside(x, y)) return false;
      const bool ending = m.size() > 16 && m[16] == 'A';
      out.minutiae[i] = Point(ClampX(x), ClampY(y), ending, MarkupAngleCode(ToInt(At(m, 9, 3))));
    }
    return true;
  }

  // Positions and angle codes are used as they stand, with no scaling or conversion. A subfield
  // starting with neither C nor D ends this list quietly, while a point outside the image ends the
  // whole walk.
  bool Singular158(std::string_view value, MarkupRead& out) {
    out.singularPoints.clear();
    for (std::string_view sub : Split(value, kRs)) {
      if (sub.empty() || (sub[0] != 'C' && sub[0] != 'D')) return true;
      const auto items = Split(sub, kUs);
      if (!AddSingular(out, ToInt(Item(items, 1)), ToInt(Item(items, 2)), sub[0] == 'C' ? 1 : 8, ToInt(Item(items, 3))))
        return false;
    }
    return true;
  }

  bool Minutiae160(std::string_view value, MarkupRead& out) {
    const auto subs = Split(value, kRs);
    for (std::size_t i = 0; i < out.minutiae.size() && i < subs.size(); ++i) {
      const auto items = Split(subs[i], kUs);
      const int x = ToInt(Item(items, 1)), y = ToInt(Item(items, 2));
      if (!Inside(x, y)) return false;
      // Both the extended letter E and the legacy letter A mark a ridge ending.
      const bool ending = !subs[i].empty() && (subs[i][0] == 'E' || subs[i][0] == 'A');
      // Like field 158, this takes pixels and a ready angle code; the entries have to exist
      // already from the minutia count.
      out.minutiae[i] = Point(ClampX(x), ClampY(y), ending, ToInt(Item(items, 3)));
    }
    return true;
  }

  void Region(std::string_view value) {
    const auto items = Split(value, kUs);
    record_.regionWidth = Rounded(ToInt(Item(items, 0)) * s_);
    record_.regionHeight = Rounded(ToInt(Item(items, 1)) * s_);
    // Both offsets must be set before the polygon is read, as its vertices go through ScaledX and
    // ScaledY.
    record_.xOffset = Rounded(ToInt(Item(items, 2)) * s_);
    record_.yOffset = Rounded(ToInt(Item(items, 3)) * s_);
    record_.polygon.clear();
    if (items.size() < 5) return;
    // Vertices are written "x,y" and joined by hyphens, so a coordinate cannot carry a minus sign.
    // A vertex without a comma gets y = 0 plus the offset.
    for (std::string_view vertex : Split(items[4], '-')) {
      if (record_.polygon.size() == kMaxMarkupPolygon) break;
      const std::size_t comma = vertex.find(',');
      const std::string_view y = comma == std::string_view::npos ? std::string_view{} : vertex.substr(comma + 1);
      record_.polygon.emplace_back(ScaledX(vertex.substr(0, comma)), ScaledY(y));
    }
  }

  // Each class is kept as its first letter, so "LS" gives L and "WU" gives W. An unlisted or empty
  // code still adds an entry, U, which keeps one class per subfield.
  void Classes(std::string_view value) {
    record_.classes.clear();
    for (std::string_view sub : Split(value, kRs)) {
      const std::string_view pair = sub.substr(0, 2);
      const bool known = pair == "LS" || pair == "RS" || pair == "AU" || pair == "WU" || pair == "SR" || pair == "XX";
      record_.classes.push_back(known ? pair[0] : 'U');
    }
  }

  void QualityMap(std::string_view value) {
    const auto rows = Split(value, kRs);
    // The first row fixes the width: longer rows are cut and shorter ones are filled up with 0.
    record_.qualityWidth = int(rows[0].size());
    record_.qualityHeight = int(rows.size());
    record_.quality.assign(std::size_t(record_.qualityWidth) * rows.size(), 0);
    for (std::size_t r = 0; r < rows.size(); ++r)
      for (std::size_t c = 0; c < rows[r].size() && c < std::size_t(record_.qualityWidth); ++c)
        record_.quality[r * record_.qualityWidth + c] = std::uint8_t(rows[r][c] - '0');
    // This is only a starting value; field 309 divides it by the size of a grid step.
    record_.qualityFactor = resolution_;
  }

  void Cores(std::string_view value) {
    record_.cores.clear();
    for (std::string_view sub : Split(value, kRs)) {
      const auto items = Split(sub, kUs);
      // A missing angle reads as 0 degrees and is stored as code 180, whereas Deltas leaves
      // missing angles at their defaults.
      record_.cores.push_back({ScaledX(Item(items, 0)), ScaledY(Item(items, 1)), MarkupAngleCode(ToInt(Item(items, 2)))});
    }
  }

  void Deltas(std::string_view value) {
    record_.deltas.clear();
    for (std::string_view sub : Split(value, kRs)) {
      const auto items = Split(sub, kUs);
      MarkupPoint d{ScaledX(Item(items, 0)), ScaledY(Item(items, 1))};
      int* angles[] = {&d.a, &d.b, &d.c};
      for (std::size_t k = 0; k < 3; ++k)
        if (items.size() > 2 + k) *angles[k] = MarkupAngleCode(ToInt(items[2 + k]));
      record_.deltas.push_back(d);
    }
  }

  // Sizes both lists itself, so no earlier count is needed and a list already read is replaced.
  // The record keeps the true positions while the output gets clamped ones, and a point outside
  // the image is pulled in instead of ending the walk.
  void Minutiae331(std::string_view value, MarkupRead& out) {
    const auto subs = Split(value, kRs);
    record_.minutiae.assign(subs.size(), MarkupMinutia{});
    out.minutiae.assign(subs.size(), FeatureRecord{});
    for (std::size_t i = 0; i < subs.size(); ++i) {
      const auto items = Split(subs[i], kUs);
      MarkupMinutia& m = record_.minutiae[i];
      m.x = Rounded(ToInt(Item(items, 0)) * s_) + record_.xOffset;
      m.y = Rounded(ToInt(Item(items, 1)) * s_) + record_.yOffset;
      m.angleCode = MarkupAngleCode(ToInt(Item(items, 2)));
      m.ending = Item(items, 3).starts_with('E');
      m.radius = Truncated(ToInt(Item(items, 4)) * s_);
      m.quality = ToInt(Item(items, 5));
      out.minutiae[i] = Point(ClampX(m.x), ClampY(m.y), m.ending, m.angleCode);
    }
  }

  // The skeleton image at its estimated resolution r, placed on a canvas at
  // the region's offset when it fits the region (factor r), else as it is
  // (factor 1000). Without a region the caller's resolution stands for r.
  void Skeleton(std::string_view value, MarkupRead& out) {
    std::vector<std::uint8_t> png = DecodeBase64(value);
    if (png.empty()) return;
    png.back() = 0x82;  // the last byte of every PNG file
    GreyImage image;
    if (!ReadPngImage(png, image.pixels, image.width, image.height)) return;
    const double rw = record_.regionWidth, rh = record_.regionHeight;
    // An image 800 wide over a region 400 wide gives 800 / 400 * 500 = 1000. A result outside 499
    // to 1002 is replaced by the estimate from the heights, which is then taken without a further
    // test.
    double r = rw > 0 ? image.width / rw * 500.0 : resolution_;
    if (r > 1002.0 || r < 499.0) r = rh > 0 ? image.height / rh * 500.0 : resolution_;
    out.skeletonResolution = int(r);
    // k converts the caller's pixels to skeleton pixels. With r = 1000 and a resolution of 500 it
    // is 2, so a region of 400 may hold a skeleton up to (400 + 4) * 2 = 808 wide.
    const double k = resolution_ > 0 ? r / resolution_ : 1.0;
    if (image.width <= (rw + 4) * k && image.height <= (rh + 4) * k) {
      const double canvasWidth = k * (rw + record_.xOffset) + 50, canvasHeight = k * (rh + record_.yOffset) + 50;
      // The size is tested as a double before the canvas is allocated, so a huge region or offset
      // cannot overflow an int. Giving up here leaves the record's skeleton as it was, although
      // skeletonResolution is already set.
      if (canvasWidth < 1 || canvasHeight < 1 || canvasWidth * canvasHeight > double(kMaxMarkupCanvasBytes)) return;
      GreyImage canvas{int(canvasWidth), int(canvasHeight), {}};
      // The canvas starts white, so the area around the pasted skeleton carries no ridges.
      canvas.pixels.assign(std::size_t(canvas.width) * std::size_t(canvas.height), 255);
      // The vertical offset comes first in this call.
      PasteImage(int(k * record_.yOffset), int(k * record_.xOffset), canvas.pixels.data(), canvas.width, canvas.height,
                 image.pixels.data(), image.width, image.height);
      record_.skeleton = std::move(canvas);
      record_.skeletonFactor = r;
    } else {
      record_.skeleton = std::move(image);
      record_.skeletonFactor = 1000.0;
    }
  }

  // x, y and, when lengthItem > 0, that item as value a.
  void Points(std::string_view value, std::vector<MarkupPoint>& list, std::size_t lengthItem) {
    list.clear();
    for (std::string_view sub : Split(value, kRs)) {
      const auto items = Split(sub, kUs);
      MarkupPoint p{ScaledX(Item(items, 0)), ScaledY(Item(items, 1))};
      if (lengthItem > 0) p.a = Truncated(ToInt(Item(items, lengthItem)) * s_);
      list.push_back(p);
    }
  }

  // Two point entries per subfield; the second carries a crease type code.
  void Pairs(std::string_view value, std::vector<MarkupPoint>& list, bool typed) {
    list.clear();
    for (std::string_view sub : Split(value, kRs)) {
      const auto items = Split(sub, kUs);
      // Entries 2n and 2n + 1 always belong together; missing items still produce both points,
      // which keeps the pairing intact.
      list.push_back({ScaledX(Item(items, 0)), ScaledY(Item(items, 1))});
      list.push_back({ScaledX(Item(items, 2)), ScaledY(Item(items, 3)), typed ? CreaseTypeCode(Item(items, 4)) : 0});
    }
  }

  // x, y and the caller's code for the type letter.
  void RidgeEdges(std::string_view value) {
    record_.ridgeEdges.clear();
    for (std::string_view sub : Split(value, kRs)) {
      const auto items = Split(sub, kUs);
      record_.ridgeEdges.push_back(
          {ScaledX(Item(items, 0)), ScaledY(Item(items, 1)), RidgeEdgeTypeCode(Item(items, 2), record_)});
    }
  }

  int width_, height_, resolution_;
  double s_;
  MarkupRecord& record_;
};

}  // namespace

// The double modulo brings negative angles into 0 to 359: -30 becomes 330 and gives 180 - 165 =
// 15. Codes run from 180 at 0 degrees down to 1 at 359, in steps of two degrees, so 90 and 91 both
// give 135.
int MarkupAngleCode(int degrees) {
  const int a = ((degrees % 360) + 360) % 360;
  return 180 - a / 2;
}

// The match is exact and case-sensitive; 0 stands for an unknown or missing code.
int CreaseTypeCode(std::string_view code) {
  constexpr std::pair<std::string_view, int> codes[] = {{"DI", 1}, {"PI", 2}, {"PD", 3}, {"DT", 4},
                                                         {"PT", 5}, {"R", 6},  {"W", 7}};
  for (auto [name, value] : codes)
    if (code == name) return value;
  return 0;
}

// The codes are taken from the record as it stands during parsing, so a caller wanting its own
// values must set them before ReadMarkupRecord.
int RidgeEdgeTypeCode(std::string_view code, const MarkupRecord& record) {
  if (code == "P") return record.edgeCodeP;
  if (code == "I") return record.edgeCodeI;
  if (code == "D") return record.edgeCodeD;
  return 0;
}

// Without a length field, found stays false and the record is left as passed in. When a field ends
// the walk early, found is still true and everything read up to then is kept.
MarkupRead ReadMarkupRecord(std::string_view text, int imageWidth, int imageHeight, int resolution,
                            MarkupRecord& record) {
  MarkupRead out;
  Located at;
  if (!Locate(text, at)) return out;
  out.found = true;
  MarkupParser parser(imageWidth, imageHeight, resolution, record);
  FieldWalker walker(text, at);
  int field = 0;
  std::string_view value;
  while (walker.Next(field, value))
    if (!parser.Field(field, value, out)) break;
  return out;
}

// Each run is a count, an x and one symbol, where @ writes 64 and any other symbol 32. "3x@2x."
// writes 64 three times and 32 twice and returns 5; with room for 4 the second run is cut and 4 is
// returned.
std::size_t DecodeMaskRuns(std::string_view runs, std::span<std::uint8_t> mask) {
  std::size_t written = 0;
  while (!runs.empty()) {
    const std::size_t x = runs.find('x');
    // A run without its x or its symbol ends the decoding, and what was written before it stays.
    if (x == std::string_view::npos || x + 1 >= runs.size()) break;
    const int count = ToInt(runs.substr(0, x));
    const std::uint8_t value = runs[x + 1] == '@' ? 64 : 32;
    // A negative count writes nothing, and a count beyond the room left is cut to fit.
    const std::size_t n = std::min(std::size_t(std::max(count, 0)), mask.size() - written);
    std::fill_n(mask.begin() + std::ptrdiff_t(written), n, value);
    written += n;
    runs.remove_prefix(x + 2);
    if (written == mask.size()) break;
  }
  return written;
}

// Returns -1 and leaves the offsets alone when no record is found, otherwise the number of mask
// bytes written by the last field 156, or 0 without one. An empty mask is allowed and serves to
// read just the offsets.
int ReadMarkupMask(std::string_view text, std::span<std::uint8_t> mask, MarkupOffsets& offsets) {
  Located at;
  if (!Locate(text, at)) return -1;
  offsets = MarkupOffsets{};
  FieldWalker walker(text, at);
  int field = 0, written = 0;
  std::string_view value;
  while (walker.Next(field, value)) {
    if (field == 19 || field == 161) offsets = ReadOffsets(value);
    if (field != 156) continue;
    // The runs end where the next field's tag starts.
    const std::size_t start = std::size_t(value.data() - text.data());
    std::string_view runs = text.substr(start, at.end - start);
    runs = runs.substr(0, runs.find("9."));
    written = int(DecodeMaskRuns(runs, mask));
  }
  return written;
}

}  // namespace finger7
