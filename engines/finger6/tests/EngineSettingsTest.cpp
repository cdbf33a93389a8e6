#include <gtest/gtest.h>

#include <map>
#include <string>

#include "finger6/ErrorLibrary.h"
#include "finger6/ErrorText.h"
#include "finger6/SearchSettings.h"
#include "platform/testsupport.h"

namespace finger6 {
namespace {

TEST(Finger6SearchSettings, ClampsToTheMatchersRanges) {
  struct Case {
    std::uint16_t angle, displacement;
    std::int32_t speed;
    std::uint16_t angleStored, displacementStored, pixels;
    std::int32_t speedStored;
  };
  const Case cases[] = {
      {0, 0, -1, 30, 2, 39, 0},      {400, 99, 7, 180, 25, 492, 2}, {90, 10, 1, 90, 10, 196, 1},
      {30, 2, 0, 30, 2, 39, 0},      {180, 25, 2, 180, 25, 492, 2}, {29, 1, 3, 30, 2, 39, 2},
      {65535, 65535, -2147483647 - 1, 180, 25, 492, 0},
  };
  for (const Case& c : cases) {
    SearchSettings s;
    const SearchParams in{c.angle, c.displacement, c.speed};
    ASSERT_EQ(s.setSearchParams(&in), 0);
    EXPECT_EQ(s.search().angle, c.angleStored) << c.angle;
    EXPECT_EQ(s.search().displacement, c.displacementStored) << c.displacement;
    EXPECT_EQ(s.displacementPixels(), c.pixels) << c.displacement;
    EXPECT_EQ(s.search().speed, c.speedStored) << c.speed;
  }
}

TEST(Finger6SearchSettings, DefaultsSensorAndNullRecords) {
  SearchSettings s;
  EXPECT_EQ(s.search().angle, 180);
  EXPECT_EQ(s.search().displacement, 10);
  EXPECT_EQ(s.displacementPixels(), 196);
  EXPECT_EQ(s.sensor().timeOut, -1);
  EXPECT_EQ(s.setSearchParams(nullptr), 8);
  EXPECT_EQ(s.setSensorParams(nullptr), 8);
  const SensorParams negative{7, -5};
  ASSERT_EQ(s.setSensorParams(&negative), 0);
  EXPECT_EQ(s.sensor().sensorNumber, 7u);
  EXPECT_EQ(s.sensor().timeOut, -1);
  const SensorParams positive{0, 300};
  ASSERT_EQ(s.setSensorParams(&positive), 0);
  EXPECT_EQ(s.sensor().timeOut, 300);
}

TEST(Finger6ErrorText, StringIdsOfTheResultCodes) {
  const std::map<std::int32_t, std::int32_t> ids = {
      {0, 102},     {1, 103},     {2, 113},     {6, 151},     {8, 115},     {10, 123},    {12, 117},
      {200, 144},   {1002, 105},  {1003, 114},  {1006, 120},  {1007, 121},  {1008, 152},  {1010, 134},
      {1012, 156},  {1014, 110},  {2000, 118},  {2002, 111},  {2020, 154},  {2022, 150},  {2024, 109},
      {10002, 119}, {12000, 122}, {12004, 122}, {22000, 137}, {22001, 138}, {22002, 148}};
  EXPECT_EQ(ids.size(), 27u);
  for (const auto& [code, id] : ids) EXPECT_EQ(ErrorStringId(code), id) << code;
  for (std::int32_t code : {-1, 3, 4, 1000, 2024 + 1, 99999}) EXPECT_FALSE(ErrorStringId(code)) << code;
}

TEST(Finger6ErrorText, WithTheLibrary) {
  ErrorText text([](std::int32_t id) -> std::optional<std::string> {
    if (id == 150) return std::nullopt;  // an id the library lacks
    if (id == 137) return std::string(300, 'x');
    return "text " + std::to_string(id);
  });
  struct Step {
    std::int32_t code;
    bool result;
    std::string text;
  };
  const Step steps[] = {
      {0, true, "text 102"}, {3, true, "text 102"},  {1000, true, "text 102"}, {8, true, "text 115"},
      {-1, false, ""},       {1000, true, ""},       {2024, true, "text 109"}, {2022, false, ""},
      {22000, true, std::string(255, 'x')},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(text.setErrorText(s.code), s.result) << s.code;
    EXPECT_EQ(text.lastText(), s.text) << s.code;
  }
}

TEST(Finger6ErrorText, WithoutTheLibrary) {
  ErrorText text;
  EXPECT_EQ(text.lastText(), "");
  EXPECT_TRUE(text.setErrorText(3));
  EXPECT_EQ(text.lastText(), "");
  for (std::int32_t code : {0, -1, 2024, 77}) {
    EXPECT_TRUE(text.setErrorText(code)) << code;
    EXPECT_EQ(text.lastText(), "Error Description Unavailable.") << code;
  }
}

TEST(Finger6ErrorText, TextsOfTheErrorLibrary) {
  ErrorText text(OpenErrorLibrary(MIRSAERR_LIBRARY));
  EXPECT_TRUE(text.setErrorText(0));
  EXPECT_EQ(text.lastText(), "The operation completed successfully.");
  // Every mapped code finds its text.
  for (std::int32_t code : {1, 2, 6, 8, 10, 12, 200, 1002, 1003, 1006, 1007, 1008, 1010, 1012, 1014, 2000, 2002, 2020,
                            2022, 2024, 10002, 12000, 12004, 22000, 22001, 22002}) {
    EXPECT_TRUE(text.setErrorText(code)) << code;
    EXPECT_FALSE(text.lastText().empty()) << code;
  }
  EXPECT_TRUE(text.setErrorText(1000));
  EXPECT_EQ(text.lastText(), "The file could not be read.");  // 22002's text kept
  EXPECT_FALSE(text.setErrorText(-1));
  EXPECT_EQ(text.lastText(), "");
}

TEST(Finger6ErrorText, LibraryIsOpenedOnlyByFullPath) {
  EXPECT_FALSE(OpenErrorLibrary("libMirsaErr.so"));
  const platform::testsupport::TempDir folder;
  EXPECT_FALSE(OpenErrorLibrary(folder.path("libMirsaErr.so")));
  EXPECT_EQ(FolderOfLoadedObject(reinterpret_cast<const void*>(&ErrorStringId)).empty(), false);
}

}  // namespace
}  // namespace finger6
