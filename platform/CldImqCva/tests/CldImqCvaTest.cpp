#include "CldImqCva/CldImqCva.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

using Parameters = std::array<std::int32_t, CLDIMQCVA_PARAMETER_COUNT>;
using Results = std::array<std::int32_t, CLDIMQCVA_RESULT_COUNT>;

constexpr int blockWidthC = 40, blockHeightC = 50;

// The framework's set for an image of widthA x heightA at 500 ppi.
Parameters frameworkParameters(int widthA, int heightA) {
  return {widthA / 40, heightA / 50, 32, 32, 10, 90, 50, 250, 80, 20, 80, 45};
}

// One block's pixel at (x, y) for a pattern letter. Columns alternate between
// two grey levels a and b: mean (a + b) / 2, standard deviation |a - b| / 2.
std::uint8_t blockPixel(char kindA, int xA, int yA) {
  auto stripes = [xA](int aA, int bA) { return std::uint8_t(xA % 2 == 0 ? aA : bA); };
  switch (kindA) {
    case 'G': return stripes(100, 200);  // mean 150, s 50: good
    case 'D': return stripes(0, 60);     // mean 30, s 30: dark
    case 'L': return stripes(210, 254);  // mean 232, s 22: light
    case 'S': return stripes(140, 170);  // mean 155, s 15: smeared
    case 'X': return stripes(20, 50);    // mean 35, s 15: dark and smeared
    case 'c': return stripes(118, 138);  // s exactly 10: in contact (and smeared)
    case 'n': return stripes(119, 138);  // s 9.5: no contact
    case 'd': return stripes(50, 110);   // mean exactly 80: not dark
    case 'l': return stripes(205, 254);  // mean 229.5, 90 % of white exactly: not light
    case 'm': return stripes(206, 254);  // mean 230: light
    case 'F': return 128;                // flat: no contrast
    case 'W': return 255;                // empty platen
    case 'P': return yA == 0 && xA < 20 ? 0 : 255;  // platen with dust: mean 252.45, s 25.4
    default: ADD_FAILURE() << "unknown block kind " << kindA; return 0;
  }
}

struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
};

// colsA x rowsA blocks of 40 x 50 pixels in the order of blocksA (row by row),
// plus extra columns and rows of alternating 0 and 255 that belong to no block.
Image blockImage(int colsA, int rowsA, const std::string& blocksA, int extraColumnsA = 0, int extraRowsA = 0) {
  Image image;
  image.width = colsA * blockWidthC + extraColumnsA;
  image.height = rowsA * blockHeightC + extraRowsA;
  image.pixels.resize(std::size_t(image.width) * std::size_t(image.height));
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const int col = x / blockWidthC, row = y / blockHeightC;
      image.pixels[std::size_t(y) * std::size_t(image.width) + std::size_t(x)] =
          col < colsA && row < rowsA ? blockPixel(blocksA.at(std::size_t(row * colsA + col)), x % blockWidthC,
                                                  y % blockHeightC)
                                     : std::uint8_t((x + y) % 2 == 0 ? 0 : 255);
    }
  return image;
}

// Opens, runs and closes; every answer must be 0.
Results measured(const Image& imageA, const Parameters& parametersA) {
  CldImqCvaHandle handle = nullptr;
  Results results{-1, -1, -1, -1, -1};
  EXPECT_EQ(CLDIMQCVA_OK, CldImqCvaOpen(imageA.height, imageA.width, parametersA.data(), &handle));
  EXPECT_EQ(CLDIMQCVA_OK,
            CldImqCvaRun(imageA.pixels.data(), 0, imageA.height, imageA.width, 0, results.data(), handle));
  EXPECT_EQ(CLDIMQCVA_OK, CldImqCvaClose(handle));
  return results;
}

TEST(CldImqCva, blockPatternsGiveTheirAreasInWholePercent) {
  struct Case {
    const char* name;
    int cols, rows;
    std::string blocks;
    Results expected;  // contact, good, dark, light, smear
    int extraColumns = 0, extraRows = 0;
    int platenMean = 250;
  } const cases[] = {
      {"all good", 4, 2, "GGGGGGGG", {100, 100, 0, 0, 0}},
      {"empty platen", 4, 2, "WWWWWWWW", {0, 0, 0, 0, 0}},
      {"one of each kind", 4, 2, "GDLSWWWW", {50, 25, 25, 25, 25}},
      // Flat grey has no contrast; a dusty platen has contrast but is blank.
      {"no contact without contrast or on platen", 4, 2, "GGGFPWWW", {38, 100, 0, 0, 0}},
      {"contrast limit reached, not reached", 4, 2, "cnGGGGGG", {88, 86, 0, 0, 14}},
      {"mean limits are strict", 4, 2, "dlmGGGGG", {100, 88, 0, 13, 0}},
      {"dark and smeared at once", 4, 2, "XGWWWWWW", {25, 50, 50, 0, 50}},
      {"one block over the whole image", 1, 1, "D", {100, 0, 100, 0, 0}},
      {"pixels beside the grid belong to no block", 4, 2, "WWWWWWWW", {0, 0, 0, 0, 0}, 3, 1},
      {"a lower platen limit blanks mid-grey blocks", 4, 2, "GGGGDDDD", {50, 0, 100, 0, 0}, 0, 0, 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Image image = blockImage(c.cols, c.rows, c.blocks, c.extraColumns, c.extraRows);
    Parameters parameters = frameworkParameters(image.width, image.height);
    parameters[7] = c.platenMean;
    ASSERT_EQ(c.cols, parameters[0]);
    ASSERT_EQ(c.rows, parameters[1]);
    EXPECT_EQ(c.expected, measured(image, parameters));
  }
}

TEST(CldImqCva, unusedParametersChangeNothing) {
  const Image image = blockImage(4, 2, "GDLSXcWP");
  Parameters parameters = frameworkParameters(image.width, image.height);
  const Results reference = measured(image, parameters);
  for (std::size_t i : {2u, 3u, 6u, 10u, 11u}) parameters[i] = -7;
  EXPECT_EQ(reference, measured(image, parameters));
}

TEST(CldImqCva, openRefusesBadArguments) {
  const Parameters good = frameworkParameters(160, 100);
  struct Case {
    const char* name;
    std::int32_t height, width;
    std::size_t index;  // parameter to change; 12 for none
    std::int32_t value;
    std::uint16_t expected;
  } const cases[] = {
      {"height 0", 0, 160, 12, 0, CLDIMQCVA_BAD_SIZE},
      {"negative width", 100, -1, 12, 0, CLDIMQCVA_BAD_SIZE},
      {"height above the largest side", CLDIMQCVA_MAX_SIDE + 1, 160, 12, 0, CLDIMQCVA_BAD_SIZE},
      {"width of 2^31 - 1", 100, 2147483647, 12, 0, CLDIMQCVA_BAD_SIZE},
      {"no columns", 100, 160, 0, 0, CLDIMQCVA_BAD_GRID},
      {"no rows", 100, 160, 1, 0, CLDIMQCVA_BAD_GRID},
      {"more columns than pixels", 100, 160, 0, 161, CLDIMQCVA_BAD_GRID},
      {"more rows than pixels", 100, 160, 1, 101, CLDIMQCVA_BAD_GRID},
      {"negative contrast", 100, 160, 4, -1, CLDIMQCVA_BAD_PARAMETER},
      {"light above 100 percent", 100, 160, 5, 101, CLDIMQCVA_BAD_PARAMETER},
      {"dark beyond white", 100, 160, 8, 256, CLDIMQCVA_BAD_PARAMETER},
      {"platen beyond white", 100, 160, 7, 256, CLDIMQCVA_BAD_PARAMETER},
      {"negative smear contrast", 100, 160, 9, -5, CLDIMQCVA_BAD_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Parameters parameters = good;
    if (c.index < parameters.size()) parameters[c.index] = c.value;
    CldImqCvaHandle handle = reinterpret_cast<CldImqCvaHandle>(&parameters);
    EXPECT_EQ(c.expected, CldImqCvaOpen(c.height, c.width, parameters.data(), &handle));
    EXPECT_EQ(nullptr, handle);
  }
  CldImqCvaHandle handle = nullptr;
  EXPECT_EQ(CLDIMQCVA_NULL_ARGUMENT, CldImqCvaOpen(100, 160, nullptr, &handle));
  EXPECT_EQ(CLDIMQCVA_NULL_ARGUMENT, CldImqCvaOpen(100, 160, good.data(), nullptr));
}

TEST(CldImqCva, runAndCloseRefuseWhatDoesNotMatchAnOpenHandle) {
  const Image image = blockImage(4, 2, "GGGGGGGG");
  const Parameters parameters = frameworkParameters(image.width, image.height);
  CldImqCvaHandle handle = nullptr;
  ASSERT_EQ(CLDIMQCVA_OK, CldImqCvaOpen(image.height, image.width, parameters.data(), &handle));
  const std::uint8_t* pixels = image.pixels.data();
  int foreign = 0;
  const auto notOpened = reinterpret_cast<CldImqCvaHandle>(&foreign);

  Results results{-1, -1, -1, -1, -1};
  const Results untouched = results;
  struct Case {
    const char* name;
    const std::uint8_t* pixels;
    std::int32_t format, height, width, flags;
    bool withResults;
    CldImqCvaHandle handle;
    std::uint16_t expected;
  } const cases[] = {
      {"no pixels", nullptr, 0, 100, 160, 0, true, handle, CLDIMQCVA_NULL_ARGUMENT},
      {"no results", pixels, 0, 100, 160, 0, false, handle, CLDIMQCVA_NULL_ARGUMENT},
      {"no handle", pixels, 0, 100, 160, 0, true, nullptr, CLDIMQCVA_NULL_ARGUMENT},
      {"handle not from open", pixels, 0, 100, 160, 0, true, notOpened, CLDIMQCVA_BAD_HANDLE},
      {"other height", pixels, 0, 99, 160, 0, true, handle, CLDIMQCVA_SIZE_MISMATCH},
      {"other width", pixels, 0, 100, 159, 0, true, handle, CLDIMQCVA_SIZE_MISMATCH},
      {"a format", pixels, 1, 100, 160, 0, true, handle, CLDIMQCVA_UNSUPPORTED},
      {"flags", pixels, 0, 100, 160, 4, true, handle, CLDIMQCVA_UNSUPPORTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, CldImqCvaRun(c.pixels, c.format, c.height, c.width, c.flags,
                                       c.withResults ? results.data() : nullptr, c.handle));
    EXPECT_EQ(untouched, results);
  }

  EXPECT_EQ(CLDIMQCVA_NULL_ARGUMENT, CldImqCvaClose(nullptr));
  EXPECT_EQ(CLDIMQCVA_BAD_HANDLE, CldImqCvaClose(notOpened));
  ASSERT_EQ(CLDIMQCVA_OK, CldImqCvaClose(handle));
  // A closed handle is unknown from then on.
  EXPECT_EQ(CLDIMQCVA_BAD_HANDLE, CldImqCvaClose(handle));
  EXPECT_EQ(CLDIMQCVA_BAD_HANDLE, CldImqCvaRun(pixels, 0, 100, 160, 0, results.data(), handle));
  EXPECT_EQ(untouched, results);
}

TEST(CldImqCva, threadsOpeningRunningAndClosingAtOnceGetTheSameResults) {
  const Image image = blockImage(4, 2, "GDLSXcWP");
  const Parameters parameters = frameworkParameters(image.width, image.height);
  const Results expected = measured(image, parameters);
  CldImqCvaHandle shared = nullptr;
  ASSERT_EQ(CLDIMQCVA_OK, CldImqCvaOpen(image.height, image.width, parameters.data(), &shared));
  std::vector<std::thread> threads;
  std::vector<int> mismatches(4, 0);
  for (std::size_t t = 0; t < mismatches.size(); ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        Results own{}, viaShared{};
        CldImqCvaHandle handle = nullptr;
        const bool ok = CldImqCvaOpen(image.height, image.width, parameters.data(), &handle) == CLDIMQCVA_OK &&
                        CldImqCvaRun(image.pixels.data(), 0, image.height, image.width, 0, own.data(), handle) ==
                            CLDIMQCVA_OK &&
                        CldImqCvaRun(image.pixels.data(), 0, image.height, image.width, 0, viaShared.data(),
                                     shared) == CLDIMQCVA_OK &&
                        CldImqCvaClose(handle) == CLDIMQCVA_OK;
        if (!ok || own != expected || viaShared != expected) ++mismatches[t];
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(std::vector<int>(mismatches.size(), 0), mismatches);
  EXPECT_EQ(CLDIMQCVA_OK, CldImqCvaClose(shared));
}

}  // namespace
