// Eye finder and head finder on real photos with hand-marked eyes: the marks
// of this test folder and the shared data's own eye-centre table. Skips when
// the shared data is absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "CvaImage/IOImage.h"
#include "CvaImage/Image.h"
#include "face/aligner/DornAligner.h"
#include "face/eyes/FaceCheck.h"
#include "face/outlines/HeadFinder.h"
#include "platform/testsupport.h"

namespace Calder {
namespace {

namespace fs = std::filesystem;

const fs::path kFaceData = platform::testsupport::sampleData("face");

// Eye centres in photo pixels. The l pair is compared with landmark 0 and the r pair with landmark
// 1.
struct MarkedPhoto {
  std::string file;  // under kFaceData
  double lx, ly, rx, ry;
};

// A table that cannot be opened gives an empty list, not an error; the count check in the eye
// finder test notices it.
std::vector<MarkedPhoto> ReadMarks(const fs::path& table, const std::string& folder) {
  std::vector<MarkedPhoto> out;
  std::ifstream in(table);
  std::string line;
  while (std::getline(in, line)) {
    // The header is known by its leading "file", so a photo path starting with those letters would
    // be skipped as well.
    if (line.empty() || line[0] == '#' || line.rfind("file", 0) == 0) continue;
    // Commas become blanks so that >> can split the fields, which means a path may not contain a
    // blank. "a.jpg,10,20,30,20" yields five fields; a line with fewer is dropped without notice.
    std::replace(line.begin(), line.end(), ',', ' ');
    std::istringstream fields(line);
    MarkedPhoto m;
    if (fields >> m.file >> m.lx >> m.ly >> m.rx >> m.ry) out.push_back({folder + m.file, m.lx, m.ly, m.rx, m.ry});
  }
  return out;
}

// Both tables end up with paths relative to kFaceData: the first already lists them so, the second
// needs its folder put in front.
std::vector<MarkedPhoto> AllMarks() {
  std::vector<MarkedPhoto> marks = ReadMarks(fs::path(ALIGNER_TEST_DIR) / "marked_eyes.csv", "");
  const std::vector<MarkedPhoto> shared = ReadMarks(kFaceData / "meds_ii_eye_centres.csv", "meds_ii/");
  marks.insert(marks.end(), shared.begin(), shared.end());
  return marks;
}

struct Grey {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;
};

Grey ReadGrey(const fs::path& file) {
  std::unique_ptr<wtimg::Image> image(kqioi::IOImageFactory::createFromFile(file.string()));
  if (!image) throw std::runtime_error("cannot read the photo " + file.string());
  // The weights are those of Rec. 709 luma and add up to 1, so a grey pixel keeps its brightness.
  std::unique_ptr<wtimg::Image> grey(image->convertToGray(0.212671f, 0.71516f, 0.072169f));
  if (!grey) throw std::runtime_error("cannot convert the photo to grey: " + file.string());
  Grey g;
  g.width = static_cast<int32_t>(grey->width());
  g.height = static_cast<int32_t>(grey->height());
  // Takes one byte per pixel with no gap between rows. Widening before the product keeps it from
  // overflowing int32_t.
  g.pixels.assign(grey->bytePixelPtr(), grey->bytePixelPtr() + static_cast<size_t>(g.width) * g.height);
  return g;
}

// The face box the aligner builds from these eyes (landmark 6 at the frontal
// model's distance below them).
FinderRect BoxFromMarks(CDornAligner& aligner, const MarkedPhoto& m, int32_t width, int32_t height) {
  SPositionDorn2 c;
  c.yaw90 = 90;
  // This changes the caller's aligner and is not restored here.
  aligner.poseClass = 2;
  c.landmarks[0] = {static_cast<int32_t>(std::lround(m.lx)), static_cast<int32_t>(std::lround(m.ly))};
  c.landmarks[1] = {static_cast<int32_t>(std::lround(m.rx)), static_cast<int32_t>(std::lround(m.ry))};
  const double d = std::hypot(m.rx - m.lx, m.ry - m.ly);
  // For eyes at (100, 200) and (200, 200) the distance is 100 and the point is (150, 297): 200 +
  // 97.9, cut to whole pixels. The offset goes straight down the image even when the eyes are
  // tilted.
  c.landmarks[6] = {static_cast<int32_t>((m.lx + m.rx) / 2), static_cast<int32_t>((m.ly + m.ry) / 2 + d * 654.0 / 668.0)};
  aligner.RectFromLandmarks(c, width, height);
  return c.rect;
}

TEST(MarkedEyePhotosTest, EyeFinderPlacesMarkedEyes) {
  SKIP_WITHOUT_SAMPLE_DATA(kFaceData / "meds_ii_eye_centres.csv");
  const std::vector<MarkedPhoto> marks = AllMarks();
  // The limits at the end count photos out of 22, so a missing table or an unreadable line must
  // stop the test here.
  ASSERT_EQ(marks.size(), 22u);
  int32_t within10 = 0, within25 = 0, wide = 0;
  // One generator serves the photos in turn, so adding or reordering marks changes the boxes of
  // those that follow.
  std::mt19937 rng(93);
  std::uniform_real_distribution<double> shift(-0.1, 0.1), scale(0.9, 1.1);
  for (const MarkedPhoto& m : marks) {
    const Grey g = ReadGrey(kFaceData / m.file);
    // The pair choice asks the face check; a window test that rejects every
    // window leaves the choice to darkness.
    CDornAligner aligner(
        [](const SPositionDorn2& r, const uint8_t* image, int32_t w, int32_t h) {
          return CheckFace(r, image, w, h, true, [](const uint8_t*, int32_t) { return 0; });
        },
        nullptr);
    aligner.eyeFinderOnly = 1;
    aligner.irisCheck = 1;
    const FinderRect box = BoxFromMarks(aligner, m, g.width, g.height);
    const int32_t w = box.right - box.left;
    wide += w > 192;
    // Disturbs the ideal box so that the finder has to cope with a rough one. For w = 200 the new
    // width is 180 to 220 and the centre moves by up to 20 pixels along each axis. The declarators
    // are evaluated from left to right, which fixes the order of the draws.
    const double s = scale(rng), dx = shift(rng) * w, dy = shift(rng) * w;
    const double cx = (box.left + box.right) / 2.0 + dx, cy = (box.top + box.bottom) / 2.0 + dy;
    SPositionDorn2 c;
    c.yaw90 = 90;
    c.rect = {static_cast<int32_t>(cx - s * w / 2), static_cast<int32_t>(cy - s * (box.bottom - box.top) / 2),
              static_cast<int32_t>(cx + s * w / 2), static_cast<int32_t>(cy + s * (box.bottom - box.top) / 2)};
    int32_t scores[kLandmarkCount] = {};
    aligner.AlignFace(c, g.pixels.data(), g.width, g.height, scores);
    const double d = std::hypot(m.rx - m.lx, m.ry - m.ly);
    // Dividing by the eye distance makes photos of different sizes comparable: 8 pixels off at a
    // distance of 100 is 0.08.
    const double errorB = std::hypot(c.landmarks[0].x - m.lx, c.landmarks[0].y - m.ly) / d;
    const double errorA = std::hypot(c.landmarks[1].x - m.rx, c.landmarks[1].y - m.ry) / d;
    // The poorer eye decides. Errors of 0.04 and 0.12 miss the 0.10 count and enter the 0.25
    // count.
    const double worst = std::max(errorA, errorB);
    within10 += worst <= 0.10;
    within25 += worst <= 0.25;
    std::printf("%-48s face %4d px  eye errors %.3f %.3f (eye distances)\n", m.file.c_str(), w, errorB, errorA);
  }
  std::printf("both eyes within 0.10 eye distance: %d of %zu; within 0.25: %d; faces wider than 192 px: %d\n",
              within10, marks.size(), within25, wide);
  // A condition on the photos, not on the finder: at least half of the 22 must show a face wider
  // than 192 pixels. Below, two photos may miss 0.10 but none may miss 0.25.
  EXPECT_GE(wide, 11);
  EXPECT_GE(within10, 20);
  EXPECT_EQ(within25, static_cast<int32_t>(marks.size()));
}

TEST(MarkedEyePhotosTest, HeadFinderBoxHoldsTheMarkedEyes) {
  SKIP_WITHOUT_SAMPLE_DATA(kFaceData / "meds_ii_eye_centres.csv");
  const std::vector<MarkedPhoto> marks = AllMarks();
  int32_t held = 0;
  for (const MarkedPhoto& m : marks) {
    const Grey g = ReadGrey(kFaceData / m.file);
    const int32_t d = static_cast<int32_t>(std::lround(std::hypot(m.rx - m.lx, m.ry - m.ly)));
    HeadFinder finder;
    const int32_t count = finder.Find(d, g.pixels.data(), g.width, g.height, 2 * d);
    bool holds = false;
    // The first box is read only when a head was found; a photo without one counts as a miss.
    // Later boxes are not consulted, even if one of them holds the eyes.
    if (count > 0) {
      const FinderRect& b = finder.heads.headBoxes[0];
      const auto inside = [&](double x, double y) { return x >= b.left && x <= b.right && y >= b.top && y <= b.bottom; };
      holds = inside(m.lx, m.ly) && inside(m.rx, m.ry);
      std::printf("%-48s heads %2d  first (%d,%d,%d,%d) %s\n", m.file.c_str(), count, b.left, b.top, b.right,
                  b.bottom, holds ? "holds both eyes" : "misses");
    } else {
      std::printf("%-48s no head\n", m.file.c_str());
    }
    held += holds;
  }
  std::printf("first head box holds both marked eyes: %d of %zu\n", held, marks.size());
  // With 22 photos this leaves room for two misses.
  EXPECT_GE(held, 20);
}

}  // namespace
}  // namespace Calder
