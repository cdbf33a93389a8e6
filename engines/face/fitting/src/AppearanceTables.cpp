/*
 * Builds the pixel masks of the face, eye, mouth and nose models from fixed geometry and converts
 * whole table sets to and from table file bytes. A read starts from a copy of the type's cached
 * masks, compares the header counts with the fixed shape, then fills and checks each model in
 * turn, the mask size deciding how much is read. Masks are not stored in the file, so changing
 * their geometry changes which files pass the zero checks.
 */
#include "face/fitting/AppearanceTables.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

namespace Calder {
namespace {

constexpr int32_t kPatchWidth = 80;
constexpr int32_t kHalfWidth = 40;
// Lengths follow from the rows: 80 x 126 = 10080 and 40 x 126 = 5040 here, 80 x 116 = 9280 and 40
// x 116 = 4640 below. The last oval row is an index, so 114 leaves the bottom row 115 of the other
// type outside the oval.
constexpr AppearanceShape kAppearanceType0{16, 10080, 16, 5040, 126, 8303, 125, 13, 13};
constexpr AppearanceShape kAppearanceOther{32, 9280, 32, 4640, 116, 7534, 114, 13, 12};

struct Block {
  int32_t top, bottom, left, right;  // inclusive
};

// Blocks may overlap and include both ends: {54, 65, 7, 30} sets 12 rows of 24 pixels. Nothing is
// clipped, so a block must stay within 40 columns and the type's rows.
std::vector<uint8_t> HalfMask(int32_t type, std::initializer_list<Block> blocks) {
  std::vector<uint8_t> mask(static_cast<size_t>(AppearanceShapeOf(type).regionLength), 0);
  for (const Block& b : blocks)
    for (int32_t y = b.top; y <= b.bottom; ++y)
      for (int32_t x = b.left; x <= b.right; ++x) mask[static_cast<size_t>(y * kHalfWidth + x)] = 255;
  return mask;
}

std::string AppearanceText(int64_t v) { return std::to_string(v); }

// The mask must be in place before the call, since its size gives the pixel count of the mean and
// of each mode.
void ReadModel(TableReader& r, AppearanceModel& m, int32_t modes, int32_t fractionBits, const std::string& what) {
  const size_t length = m.mask.size();
  // The size is checked before anything is allocated; the type 0 face needs 10080 x 2 x 17 =
  // 342720 bytes for its mean and 16 modes.
  r.Require(length * 2 * (1 + static_cast<size_t>(modes)), what);
  m.mean.resize(length);
  r.I16Array(m.mean.data(), length, what + " mean");
  m.modes.resize(length * static_cast<size_t>(modes));
  r.I16Array(m.modes.data(), m.modes.size(), what + " modes");
  for (size_t i = 0; i < length; ++i) {
    const int16_t v = m.mean[i];
    if (m.mask[i] == 0 ? v != 0 : (v < 16 || v > 482))
      r.Fail(what + " mean", "pixel " + AppearanceText(static_cast<int64_t>(i)) + " value " + AppearanceText(v) +
                                 (m.mask[i] == 0 ? " outside the mask" : " outside 16..482"));
  }
  // Unit vectors with `fractionBits` fraction bits: squared length 2^(2 bits)
  // within the rounding of int16 entries.
  const double unit = std::ldexp(1.0, fractionBits);
  for (int32_t k = 0; k < modes; ++k) {
    const int16_t* mode = &m.modes[static_cast<size_t>(k) * length];
    double squares = 0;
    for (size_t i = 0; i < length; ++i) {
      if (m.mask[i] == 0 && mode[i] != 0)
        r.Fail(what + " mode " + AppearanceText(k), "pixel " + AppearanceText(static_cast<int64_t>(i)) + " not 0 outside the mask");
      squares += double(mode[i]) * mode[i];
    }
    // The tolerance is 1/64 of the unit: with 13 fraction bits lengths from 8064 to 8320 pass,
    // with 12 bits 4032 to 4160.
    const double norm = std::sqrt(squares);
    if (std::fabs(norm - unit) > unit / 64)
      r.Fail(what + " mode " + AppearanceText(k), "length " + std::to_string(norm) + " where " + AppearanceText(int64_t(unit)) + " is required");
  }
}

void WriteModel(TableWriter& w, const AppearanceModel& m) {
  for (int16_t v : m.mean) w.I16(v);
  for (int16_t v : m.modes) w.I16(v);
}

}  // namespace

const AppearanceShape& AppearanceShapeOf(int32_t type) { return type == 0 ? kAppearanceType0 : kAppearanceOther; }

std::string AppearanceFileName(int32_t type) { return "face_appearance_" + AppearanceText(type) + ".cvtb"; }

// The oval is the level set of an ellipse through the patch's centre line
// (axes: the patch width and the oval's rows) that holds exactly the
// configured pixel count; ties are taken in scan order.
std::vector<uint8_t> BuildFaceOval(int32_t type) {
  const AppearanceShape& s = AppearanceShapeOf(type);
  const int64_t rows = s.ovalLastRow + 1;
  std::vector<std::pair<int64_t, int32_t>> order;
  order.reserve(static_cast<size_t>(rows * kPatchWidth));
  for (int32_t y = 0; y < rows; ++y)
    for (int32_t x = 0; x < kPatchWidth; ++x) {
      // Doubled coordinates keep pixel centres whole: columns 0 and 79 give -79 and 79.
      // Multiplying the ellipse equation by both squared axes avoids division, so equal distances
      // compare as exactly equal.
      const int64_t dx = 2 * x - (kPatchWidth - 1), dy = 2 * y - s.ovalLastRow;
      order.push_back({dx * dx * rows * rows + dy * dy * kPatchWidth * kPatchWidth, y * kPatchWidth + x});
    }
  // The pixel index in each pair breaks ties, so the result does not depend on how std::sort
  // treats equal distances.
  std::sort(order.begin(), order.end());
  std::vector<uint8_t> mask(static_cast<size_t>(s.faceLength), 0);
  for (int32_t i = 0; i < s.ovalPixels; ++i) mask[static_cast<size_t>(order[static_cast<size_t>(i)].second)] = 255;
  return mask;
}

// The second block of either type is the same rectangle as that type's nose mask.
std::vector<uint8_t> BuildEyeMask(int32_t type) {
  return type == 0 ? HalfMask(type, {{54, 65, 7, 30}, {77, 88, 28, 39}}) : HalfMask(type, {{36, 47, 10, 31}, {63, 74, 28, 39}});
}
std::vector<uint8_t> BuildMouthMask(int32_t type) {
  return type == 0 ? HalfMask(type, {{91, 106, 20, 39}}) : HalfMask(type, {{78, 93, 20, 39}});
}
std::vector<uint8_t> BuildNoseMask(int32_t type) {
  return type == 0 ? HalfMask(type, {{77, 88, 28, 39}}) : HalfMask(type, {{63, 74, 28, 39}});
}

namespace {

// The masks of each type, built once per process: every read starts from them.
const AppearanceTables& MaskedTables(int32_t type) {
  // Only type and masks are filled here; means and modes stay empty until the caller sizes its own
  // copy.
  static const std::array<AppearanceTables, 2> masked = [] {
    std::array<AppearanceTables, 2> out;
    for (int32_t k : {0, 1}) {
      AppearanceTables& t = out[static_cast<size_t>(k)];
      t.type = k;
      t.face.mask = BuildFaceOval(k);
      t.eye.mask = BuildEyeMask(k);
      t.mouth.mask = BuildMouthMask(k);
      t.nose.mask = BuildNoseMask(k);
    }
    return out;
  }();
  return masked[type == 0 ? 0 : 1];
}

}  // namespace

// The zero means are only starting values: ReadModel refuses a mean below 16 inside the mask, so
// they must be filled before a written table can be read back.
AppearanceTables EmptyAppearanceTables(int32_t type) {
  const AppearanceShape& s = AppearanceShapeOf(type);
  AppearanceTables t = MaskedTables(type);
  t.type = type;
  t.face.mean.assign(t.face.mask.size(), 0);
  t.face.modes.assign(t.face.mask.size() * static_cast<size_t>(s.modeCount), 0);
  for (AppearanceModel* m : {&t.eye, &t.mouth, &t.nose}) {
    m->mean.assign(m->mask.size(), 0);
    m->modes.assign(m->mask.size() * static_cast<size_t>(s.regionModeCount), 0);
  }
  return t;
}

// The header counts come from the fixed shape, not from the vectors, which must therefore already
// have the matching sizes.
std::vector<uint8_t> WriteAppearanceTable(const AppearanceTables& t) {
  const AppearanceShape& s = AppearanceShapeOf(t.type);
  TableWriter w;
  w.I32(t.type);
  w.I32(s.modeCount), w.I32(s.faceLength), w.I32(s.regionModeCount), w.I32(s.regionLength);
  for (const AppearanceModel* m : {&t.face, &t.eye, &t.mouth, &t.nose}) WriteModel(w, *m);
  return WrapTable(kAppearanceTableKind, w.Bytes());
}

AppearanceTables ReadAppearanceTable(const std::string& name, std::span<const uint8_t> file, int32_t expectedType) {
  TableReader r(name, UnwrapTable(name, file, kAppearanceTableKind));
  const int32_t type = r.I32("model type");
  // This check has to come before the shape lookup, which would accept a type such as 7 and treat
  // it like 1.
  if (type != expectedType) r.Fail("model type", AppearanceText(type) + " where " + AppearanceText(expectedType) + " is required");
  const AppearanceShape& s = AppearanceShapeOf(type);
  for (auto [entry, want] : {std::pair<const char*, int32_t>{"mode count", s.modeCount}, {"face length", s.faceLength},
                             {"region mode count", s.regionModeCount}, {"region length", s.regionLength}}) {
    const int32_t v = r.I32(entry);
    if (v != want) r.Fail(entry, AppearanceText(v) + " where " + AppearanceText(want) + " is required");
  }
  AppearanceTables t = MaskedTables(type);
  t.type = type;
  // The order of these four reads must match the model order in WriteAppearanceTable.
  ReadModel(r, t.face, s.modeCount, s.faceFractionBits, "face");
  ReadModel(r, t.eye, s.regionModeCount, 12, "eye region");
  ReadModel(r, t.mouth, s.regionModeCount, s.mouthFractionBits, "mouth region");
  ReadModel(r, t.nose, s.regionModeCount, 12, "nose region");
  if (r.Remaining() != 0) r.Fail("end", AppearanceText(static_cast<int64_t>(r.Remaining())) + " trailing bytes");
  return t;
}

}  // namespace Calder
