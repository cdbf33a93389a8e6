/*
 * Checks the finder's settings and modes against two tables: kSettings gives each listed setting's
 * range, refusal code and starting value, and kPresets gives what a mode writes. The tests go
 * through SetSetting, GetSetting and SetMode, and look into FaceFinderAccess::State where the held
 * form differs from the reported one or has no setting. Each table row gets its own FakeFinder, so
 * nothing carries over from one row to the next. No image is searched here.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

#include "Calder/FaceFinder.h"
#include "FakeDetector.h"
#include "FinderSettings.h"
#include "platform/testsupport.h"

namespace Calder {
namespace {

// The settings as the finder's documentation lists them: rule, and the value
// a new finder reports.
struct SettingCase {
  // Both ends of min to max are accepted. The row {7, -90, 90, 4, -15} reads: setting 7 takes -90
  // to 90, answers 4 to anything outside and starts at -15.
  int id;
  int min;
  int max;
  CldVoltraCode reject;
  int afterNew;
};
// Marks a minimum that is no limit at all; kTop does the same for a maximum.
constexpr int kAny = INT_MIN;
constexpr int kTop = INT_MAX;
const SettingCase kSettings[] = {
    {0, 1, kTop, 3, 1},       {1, 1, 1024, 4, 51},      {2, 1, 1024, 4, 430},     {3, 0, 1024, 4, 768},
    {5, 0, 3, 4, 2},          {6, 0, 1, 3, 0},          {7, -90, 90, 4, -15},     {8, -90, 90, 4, 15},
    {9, 0, 1, 3, 0},          {10, -90, 90, 4, 0},      {11, -90, 90, 4, 0},      {12, 0, 1024, 4, 896},
    {13, 0, 1, 3, 0},         {14, 0, 1024, 4, 0},      {15, 0, 1024, 4, 0},      {16, 0, 1024, 4, 1024},
    {17, 0, 1024, 4, 1024},   {18, 0, 1, 3, 0},         {19, kAny, kTop, 3, 1},   {20, kAny, kTop, 3, 1},
    {21, 1, 1023, 4, 891},    {22, 0, 1, 3, 1},         {23, 0, 1, 3, 1},         {24, 1, kTop, 3, 5},
    {25, 0, 1, 3, 1},         {26, 0, 1, 3, 1},         {27, 1, kTop, 3, 4},      {28, 0, 1, 3, 1},
    {29, 1, kTop, 3, 7},      {30, kAny, kTop, 3, 5},   {31, kAny, kTop, 3, 7},   {32, 0, kTop, 3, 1},
    {33, 0, 1, 3, 0},
};

int Get(FaceFinder& f, int id) {
  // An unlikely start value, so a getter that returns 0 without writing shows up in the
  // comparison.
  int v = -12345;
  EXPECT_EQ(f.GetSetting(CldFaceFinderSetting::Enum(id), v), 0) << id;
  return v;
}

TEST(FinderSettingsTest, EverySettingAcceptsItsRangeAndRejectsBeyondIt) {
  for (const SettingCase& c : kSettings) {
    FakeFinder fake;
    FaceFinder& f = *fake.finder;
    const auto id = CldFaceFinderSetting::Enum(c.id);
    EXPECT_EQ(Get(f, c.id), c.afterNew) << c.id;
    // Halving each end before adding keeps the midpoint from overflowing: for 1 and INT_MAX it is
    // 0 + 1073741823.
    for (const int v : {c.min, c.max, (c.min / 2 + c.max / 2)}) {
      EXPECT_EQ(f.SetSetting(id, v), 0) << c.id << " = " << v;
      EXPECT_EQ(Get(f, c.id), v) << c.id;
    }
    // Back to a known value, so that the last check can tell whether a refused value was stored.
    f.SetSetting(id, c.min);
    // With no lower limit there is nothing to refuse, and c.min - 1 would overflow.
    if (c.min != kAny) {
      EXPECT_EQ(f.SetSetting(id, c.min - 1), c.reject) << c.id;
      EXPECT_EQ(f.SetSetting(id, INT_MIN), c.reject) << c.id;
    }
    if (c.max != kTop) {
      EXPECT_EQ(f.SetSetting(id, c.max + 1), c.reject) << c.id;
      EXPECT_EQ(f.SetSetting(id, INT_MAX), c.reject) << c.id;
    }
    EXPECT_EQ(Get(f, c.id), c.min) << c.id << ": a rejected value changed the setting";
  }
}

TEST(FinderSettingsTest, UnknownAndUnsupportedIds) {
  FakeFinder fake;
  FaceFinder& f = *fake.finder;
  int v = 77;
  // Valid ids run from 0 to 33, so -1 and 34 are the nearest ones outside.
  for (const int id : {-1, 34, INT_MIN, INT_MAX}) {
    EXPECT_EQ(f.SetSetting(CldFaceFinderSetting::Enum(id), 0), 3) << id;
    EXPECT_EQ(f.GetSetting(CldFaceFinderSetting::Enum(id), v), 3) << id;
  }
  EXPECT_EQ(f.SetSetting(CldFaceFinderSetting::voltraUseInterFrameRelationship, 1), 2);
  EXPECT_EQ(f.SetSetting(CldFaceFinderSetting::voltraUseInterFrameRelationship, 0), 2);
  EXPECT_EQ(f.GetSetting(CldFaceFinderSetting::voltraUseInterFrameRelationship, v), 2);
  // Neither kind of refusal may write to the output.
  EXPECT_EQ(v, 77);
  ASSERT_EQ(SettingRules().size(), 34u);
}

TEST(FinderSettingsTest, YawSettingsAreHeldCodedAndReportedAsGiven) {
  FakeFinder fake;
  FaceFinder& f = *fake.finder;
  // A reference to the live state, so the lines below see each change.
  FinderParameters& p = FaceFinderAccess::State(f).params;
  ASSERT_EQ(f.SetSetting(CldFaceFinderSetting::voltraMinAllowedFaceFindingYaw, -30), 0);
  // 90 minus the setting: 90 - (-30) = 120. The coded value falls as the yaw rises.
  EXPECT_EQ(p.minYawCoded, 120);
  EXPECT_EQ(Get(f, 10), -30);
  ASSERT_EQ(f.SetSetting(CldFaceFinderSetting::voltraAllowFaceFindingAtYaw, 1), 0);
  // Held inverted: allowing the search clears the off flag.
  EXPECT_EQ(p.yawSearchOff, 0);
  EXPECT_EQ(Get(f, 9), 1);
}

// The mode presets in setting form; -1000 marks a setting the mode leaves.
struct PresetCase {
  int mode;
  // Indexed by setting id.
  int values[34];
};
constexpr int L = -1000;
//                     0  1    2    3    4  5  6  7  8  9  10   11  12  13 14 15 16    17    18 19 20 21   22 23 24  25 26 27 28 29 30 31 32 33
const PresetCase kPresets[] = {
    {0, {1, 102, 420, 512, L, 2, 1, L, L, 0, 0, 0, 896, 0, 0, 0, 1024, 1024, 1, 2, 1, 922, 0, 0, 19, 0, 1, L, 1, 7, 5, 9, 1, L}},
    {1, {1, 51, 164, 512, L, 2, 0, L, L, 0, 0, 0, 896, 0, 0, 0, 1024, 1024, 0, 1, 1, 922, 0, 0, 19, 0, 1, L, 1, 7, 9, 9, 1, L}},
    {2, {1, 102, 430, 512, L, 1, 0, L, L, 0, 0, 0, 896, 0, 0, 0, 1024, 1024, 0, 2, 2, 891, 0, 0, 5, 1, 1, L, 1, 7, 5, 7, 0, L}},
    {3, {1, 51, 430, 768, L, 2, 0, L, L, 0, 0, 0, 896, 0, 0, 0, 1024, 1024, 0, 1, 1, 891, 1, 1, 5, 1, 1, L, 1, 7, 5, 7, 1, L}},
    {4, {1, 46, 231, 922, L, 2, 0, L, L, 1, -90, 90, 896, 0, 0, 0, 1024, 1024, 1, 2, 2, 891, 1, 1, 5, 1, 1, L, 1, 7, 5, 7, 1, L}},
};

TEST(FinderSettingsTest, ModesSetTheirPresetFromAnyStartingPoint) {
  for (const PresetCase& c : kPresets) {
    FakeFinder fake;
    FaceFinder& f = *fake.finder;
    // Disturb every setting first: a preset starts from the reset values.
    f.SetSetting(CldFaceFinderSetting::voltraMaxFacesToFind, 9);
    f.SetSetting(CldFaceFinderSetting::voltraAllowImageROI, 1);
    f.SetSetting(CldFaceFinderSetting::voltraImageROILeftRatio, 100);
    f.SetSetting(CldFaceFinderSetting::voltraHeadSizeLevels, 11);
    f.SetSetting(CldFaceFinderSetting::voltraKeepDiagnostics, 1);
    f.SetSetting(CldFaceFinderSetting::voltraMinAllowedFaceFindingRoll, -40);
    // Leaves progressiveLevels at 8, so the -1 expected below shows that the next mode clears it.
    f.SetMode(CldFaceFinderMode::Progressive);
    ASSERT_EQ(f.SetMode(CldFaceFinderMode::Enum(c.mode)), 0);
    EXPECT_EQ(f.GetMode(), c.mode);
    for (int id = 0; id < 34; ++id) {
      if (c.values[id] != L) {
        EXPECT_EQ(Get(f, id), c.values[id]) << "mode " << c.mode << " setting " << id;
      }
    }
    // These three are marked L in each row and so keep the values set above.
    EXPECT_EQ(Get(f, 27), 11);
    EXPECT_EQ(Get(f, 33), 1);
    EXPECT_EQ(Get(f, 7), -40);
    const FinderParameters& p = FaceFinderAccess::State(f).params;
    EXPECT_EQ(p.progressiveLevels, -1);
    EXPECT_EQ(p.headShapeSetIndex, c.mode == 2 ? 4 : 3);
    EXPECT_EQ(p.headSizeStepOffset, c.mode <= 1 ? 2 : 0);
    EXPECT_EQ(p.headPresetFlag, c.mode <= 1 ? 0 : 1);
  }
}

TEST(FinderSettingsTest, TheDocumentedSequences) {
  FakeFinder fake;
  FaceFinder& f = *fake.finder;
  EXPECT_EQ(f.GetMode(), CldFaceFinderMode::GeneralFace);
  ASSERT_EQ(f.SetSetting(CldFaceFinderSetting::voltraMaxFacesToFind, 5), 0);
  ASSERT_EQ(f.SetMode(CldFaceFinderMode::GeneralFace), 0);
  // Setting the mode again, even to the current one, restores its preset.
  EXPECT_EQ(Get(f, 0), 1);

  f.SetSetting(CldFaceFinderSetting::voltraHeadMarginX, 13);
  // 7 and -1 are refused, and neither the mode nor the margin of 13 changes.
  EXPECT_EQ(f.SetMode(CldFaceFinderMode::Enum(7)), 3);
  EXPECT_EQ(f.SetMode(CldFaceFinderMode::Enum(-1)), 3);
  EXPECT_EQ(f.GetMode(), CldFaceFinderMode::GeneralFace);
  EXPECT_EQ(Get(f, 30), 13);

  ASSERT_EQ(f.SetMode(CldFaceFinderMode::SmallFace), 0);
  f.SetSetting(CldFaceFinderSetting::voltraAllowFaceFindingAtYaw, 1);
  ASSERT_EQ(f.SetMode(CldFaceFinderMode::Progressive), 0);
  EXPECT_EQ(Get(f, 2), 164);
  EXPECT_EQ(Get(f, 3), 512);
  EXPECT_EQ(Get(f, 9), 0);
  EXPECT_EQ(FaceFinderAccess::State(f).params.progressiveLevels, 8);

  // Choosing Challenge changes the mode but no parameter; its passes write their own values later,
  // during FindFaces.
  const FinderParameters before = FaceFinderAccess::State(f).params;
  ASSERT_EQ(f.SetMode(CldFaceFinderMode::Challenge), 0);
  EXPECT_EQ(f.GetMode(), CldFaceFinderMode::Challenge);
  EXPECT_EQ(std::memcmp(&before, &FaceFinderAccess::State(f).params, sizeof before), 0);

  ASSERT_EQ(f.SetMode(CldFaceFinderMode::MugShot), 0);
  EXPECT_EQ(Get(f, 6), 1);
  // Returns to GeneralFace as well as to its values, so setting 6 goes from 1 back to 0.
  f.ApplyDefaultSettings();
  EXPECT_EQ(f.GetMode(), CldFaceFinderMode::GeneralFace);
  EXPECT_EQ(Get(f, 6), 0);
  EXPECT_EQ(Get(f, 3), 768);
}

TEST(FinderSettingsTest, NewWithoutTablesIsRefusedWithCode5) {
  // The build links no detector unless the finder tables are installed;
  // point the table folder at an empty one either way.
  const platform::testsupport::TempDir folder;
  setenv("CLDVOLTRA_TABLES", folder.path("missing").c_str(), 1);
  // Starts different from 5, so the check proves that New wrote it.
  CldVoltraCode code = -1;
  FaceFinder* finder = FaceFinder::New(code);
  EXPECT_EQ(finder, nullptr);
  EXPECT_EQ(code, 5);
  // Does nothing for the expected null, and frees the finder if one was made after all.
  delete finder;
}

}  // namespace
}  // namespace Calder
