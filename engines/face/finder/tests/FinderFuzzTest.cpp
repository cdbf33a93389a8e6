// Random image headers, masks, modes and settings through every exported
// finder call: only result codes are checked; the sanitizer build checks
// the memory.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Calder/FaceFinder.h"
#include "FakeDetector.h"

namespace Calder {
namespace {

TEST(FinderFuzzTest, RandomHeadersModesAndSettingsGiveCodesOnly) {
  // The fixed seed repeats the same sequence on each run, so a failing round can be reproduced.
  std::mt19937 random(95);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  // Holds the largest fitting image, 64 x 64 at 5 bytes per pixel, which is 20480 bytes.
  std::vector<uint8_t> pixels(64 * 64 * 5);
  for (uint8_t& p : pixels) p = static_cast<uint8_t>(random());
  // Values on both sides of the limits 20 and 32767, plus extremes; the 13 entries match pick(0,
  // 12) below.
  const int sides[] = {-5, 0, 1, 19, 20, 21, 33, 64, 32767, 32768, 1 << 20, INT32_MAX, INT32_MIN};
  for (int round = 0; round < 300; ++round) {
    FakeFinder fake;
    FaceFinder& f = *fake.finder;
    std::vector<PositionDorn> planted;
    for (int k = pick(0, 4); k > 0; --k) {
      // Boxes may start left of or above the image and may be empty.
      const int x = pick(-10, 60), y = pick(-10, 60);
      planted.push_back(Candidate({x, y, x + pick(0, 40), y + pick(0, 40)}, pick(-100, 10000), pick(0, 1024),
                                  pick(-50, 1024)));
    }
    fake.detector->passes.assign(static_cast<size_t>(pick(0, 12)), planted);
    fake.detector->alignScore = pick(-10, 1024);
    fake.detector->alignYaw = pick(-60, 60);
    for (int k = pick(0, 6); k > 0; --k) {
      const int id = pick(-2, 35);
      const CldVoltraCode code = f.SetSetting(CldFaceFinderSetting::Enum(id), pick(-200, 1100));
      EXPECT_TRUE(code == 0 || code == 2 || code == 3 || code == 4) << code;
    }
    // The loop above may have set this as high as 1100, but faces below has four entries, so it is
    // brought back to 1 to 4 before any search.
    f.SetSetting(CldFaceFinderSetting::voltraMaxFacesToFind, pick(1, 4));
    if (pick(0, 3) == 0) f.SetMode(CldFaceFinderMode::Enum(pick(-1, 7)));

    // A header the buffer covers whenever the finder accepts it; other
    // sizes are refused before any pixel is read.
    const bool fits = pick(0, 2) != 0;
    const int width = fits ? pick(1, 64) : sides[pick(0, 12)];
    const int height = fits ? pick(1, 64) : sides[pick(0, 12)];
    const int bpp = fits ? pick(0, 5) : pick(-1, 6);
    // Computed in double because INT32_MAX times INT32_MAX does not fit an int; a bpp of 0 or less
    // counts as 1.
    const bool covered = double(width) * height * std::max(bpp, 1) <= double(pixels.size()) &&
                         width > 0 && height > 0;
    // Skips sizes the finder would accept but pixels cannot hold: 32767 x 64 at 1 byte is 2097088
    // bytes against 20480.
    if (!covered && width > 0 && height > 0 && width <= 32767 && height <= 32767 &&
        int64_t{width} * height <= (int64_t{1} << 28) && (bpp == 1 || bpp == 3 || bpp == 4) &&
        width >= 20 && height >= 20)
      continue;  // a real caller's buffer would hold it
    VoltraImage image;
    image.SetImageBuffer(pick(0, 9) == 0 ? nullptr : pixels.data(), width, height, bpp);
    // One byte per pixel; left empty for uncovered sizes, where the product could overflow and no
    // mask is passed.
    std::vector<uint8_t> mask(static_cast<size_t>(covered ? width * height : 0), 1);
    std::vector<Face2D> faces(4);
    int count = -1;
    const CldVoltraCode code =
        f.FindFaces(image, count, pick(0, 9) == 0 ? nullptr : faces.data(), covered && pick(0, 1) ? mask.data() : nullptr);
    EXPECT_TRUE(code == 0 || code == 3) << code;
    if (code == 0) {
      EXPECT_GE(count, 0);
      EXPECT_LE(count, 4);
    } else {
      // A refused call must leave the count as it was.
      EXPECT_EQ(count, -1);
    }
    // These calls take the pixels too, so they run just for sizes that the buffer holds.
    if (covered) {
      Face2D face(faces[0]);
      const int s = f.CheckProposedFace2(image, face, pick(0, 1) == 1);
      EXPECT_LE(s, 1024);
      CldVoltraRectangle box{pick(-100, 100), pick(-100, 100), pick(-100, 100), pick(-100, 100)};
      f.CheckProposedFace(pick(0, 3) == 0 ? nullptr : pixels.data(), width, height, pick(0, 3) == 0 ? nullptr : &box);
    }
    CldVoltraGrayImage out;
    int n = 0;
    Face2D* list = nullptr;
    const CldVoltraCode imageCode = f.GetImageDiagnostic(CldFaceFinderDiagnostic::Enum(pick(-2, 10)), out);
    EXPECT_TRUE(imageCode == 0 || imageCode == 3 || imageCode == 5);
    const CldVoltraCode listCode = f.GetFacePositionsDiagnostic(CldFaceFinderDiagnostic::Enum(pick(-2, 10)), n, list);
    EXPECT_TRUE(listCode == 0 || listCode == 3 || listCode == 5);
  }
}

}  // namespace
}  // namespace Calder
