// A face patch moving over a noisy background on a known path: the tracker,
// seeded at frame 0, must follow it with a stable identity, and runs repeat.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Calder/FaceTracker.h"
#include "CvaImage/IOImage.h"
#include "CvaImage/Image.h"
#include "FakeDetector.h"
#include "TrackerState.h"
#include "face/tracking/ParticleStep.h"
#include "platform/testsupport.h"

namespace Calder {
namespace {

namespace fs = std::filesystem;


constexpr int kVideoWidth = 320, kVideoHeight = 240, kFrames = 60, kPatch = 48;
// Patch pixel (u, v) is centred on (u, v), so the patch's centre is here.
constexpr double kPatchCentre = (kPatch - 1) / 2.0;

// A square colour patch, 3 bytes per pixel.
struct Patch {
  std::vector<uint8_t> rgb = std::vector<uint8_t>(kPatch * kPatch * 3);
  double At(double x, double y, int c) const {
    x = std::clamp(x, 0.0, kPatch - 1.001);
    y = std::clamp(y, 0.0, kPatch - 1.001);
    const int x0 = int(x), y0 = int(y);
    const double fx = x - x0, fy = y - y0;
    auto p = [&](int xx, int yy) { return double(rgb[(yy * kPatch + xx) * 3 + c]); };
    return (p(x0, y0) * (1 - fx) + p(x0 + 1, y0) * fx) * (1 - fy) + (p(x0, y0 + 1) * (1 - fx) + p(x0 + 1, y0 + 1) * fx) * fy;
  }
};

// Blobs and bars: a face-sized test pattern with structure at several scales.
Patch TestPattern() {
  Patch p;
  for (int y = 0; y < kPatch; ++y)
    for (int x = 0; x < kPatch; ++x) {
      const double dx = x - 23.5, dy = y - 23.5;
      const double eyes = std::exp(-((std::abs(dx) - 10) * (std::abs(dx) - 10) + (dy + 6) * (dy + 6)) / 12.0);
      const double mouth = std::exp(-(dx * dx / 60.0 + (dy - 12) * (dy - 12) / 4.0));
      const double v = 190 - 150 * eyes - 110 * mouth - 0.9 * std::sqrt(dx * dx + dy * dy);
      for (int c = 0; c < 3; ++c) p.rgb[(y * kPatch + x) * 3 + c] = uint8_t(std::clamp(v + 15 * c * (x > 24), 0.0, 255.0));
    }
  return p;
}

// A face crop from a portrait with marked eye centres, or none: without the
// sample data, or with a test failure when the marks or the photo are unusable.
std::unique_ptr<Patch> PortraitCrop(std::string& reason) {
  const fs::path data = platform::testsupport::sampleData("face");
  const fs::path table = data / "meds_ii_eye_centres.csv";
  reason = platform::testsupport::missingSampleData(table);
  if (!reason.empty()) return nullptr;
  std::ifstream marks(table);
  std::string line;
  if (!std::getline(marks, line) || !std::getline(marks, line)) {
    reason = "no eye marks in " + table.string();
    ADD_FAILURE() << reason;
    return nullptr;
  }
  std::stringstream fields(line);
  std::string file, v;
  std::getline(fields, file, ',');
  double e[4];
  for (double& value : e) {
    std::getline(fields, v, ',');
    value = std::stod(v);
  }
  std::unique_ptr<wtimg::Image> photo(kqioi::IOImageFactory::createFromFile((data / "meds_ii" / file).string()));
  if (!photo || photo->channels() != 3) {
    reason = "portrait " + file + " not readable as colour";
    ADD_FAILURE() << reason;
    return nullptr;
  }
  const double d = std::hypot(e[2] - e[0], e[3] - e[1]);
  const double cx = (e[0] + e[2]) / 2, cy = (e[1] + e[3]) / 2 + 0.35 * d, side = 2.0 * d;
  auto patch = std::make_unique<Patch>();
  for (int y = 0; y < kPatch; ++y)
    for (int x = 0; x < kPatch; ++x)
      for (int c = 0; c < 3; ++c) {
        const int sx = std::clamp(int(cx - side / 2 + (x + 0.5) * side / kPatch), 0, int(photo->width()) - 1);
        const int sy = std::clamp(int(cy - side / 2 + (y + 0.5) * side / kPatch), 0, int(photo->height()) - 1);
        patch->rgb[(y * kPatch + x) * 3 + c] = *photo->data(unsigned(sx), unsigned(sy), unsigned(c));
      }
  return patch;
}

struct Truth {
  double cx, cy, width, roll;
};

// 3 to 3.9 px per frame, the width within 10 % and the roll within 10 degrees of the start.
Truth TruthAt(int f) {
  return {70 + 3.0 * f, 120 + 20 * std::sin(f * 0.12), kPatch * (1 + 0.1 * std::sin(f * 0.11)), 10 * std::sin(f * 0.09)};
}

// The patch scaled to the truth's width and turned by its roll about the
// truth's centre, on noise that changes from frame to frame.
std::vector<uint8_t> Render(const Patch& patch, int f, int bytesPerPixel) {
  std::mt19937 random(1000 + f);
  std::vector<uint8_t> pixels(size_t(kVideoWidth) * kVideoHeight * bytesPerPixel);
  for (uint8_t& p : pixels) p = uint8_t(60 + random() % 120);
  const Truth t = TruthAt(f);
  const double s = t.width / kPatch, a = t.roll * M_PI / 180, c = std::cos(a), n = std::sin(a);
  const int reach = int(t.width);
  for (int y = int(t.cy) - reach; y <= int(t.cy) + reach; ++y)
    for (int x = int(t.cx) - reach; x <= int(t.cx) + reach; ++x) {
      if (x < 0 || y < 0 || x >= kVideoWidth || y >= kVideoHeight) continue;
      const double dx = x - t.cx, dy = y - t.cy;
      const double u = (c * dx + n * dy) / s + kPatchCentre, v = (-n * dx + c * dy) / s + kPatchCentre;
      if (u < -0.5 || v < -0.5 || u >= kPatch - 0.5 || v >= kPatch - 0.5) continue;
      for (int ch = 0; ch < bytesPerPixel; ++ch)
        pixels[(size_t(y) * kVideoWidth + x) * bytesPerPixel + ch] =
            uint8_t(bytesPerPixel == 1 ? (patch.At(u, v, 0) + patch.At(u, v, 1) + patch.At(u, v, 2)) / 3 : patch.At(u, v, ch));
    }
  return pixels;
}

struct VideoRun {
  double worstCentre = 0, worstWidth = 0;
  double worstRestartWidth = 0;  // pixels, reported at detection frames
  int followed = 0;
  bool identityKept = true;
  std::vector<int> boxes;
};

// The box a detector reports for a face whose tracked box is `t`: widened by
// a tenth of its width on every side, as the tracker restarts on it, it is
// the true box to within a pixel.
CldVoltraRectangle DetectorBox(const Truth& t) {
  const int w = int(std::lround(t.width / 1.2)), left = int(t.cx) - w / 2, top = int(t.cy) - w / 2;
  return {left, top, left + w, top + w};
}

// Detection frames find nothing (a finder that rejects every window), or,
// with `planted`, the face's detector box, which the face re-associates with.
VideoRun Follow(const Patch& patch, int bytesPerPixel, bool planted = false) {
  grayLostCount() = 0;
  colourLostCount() = 0;
  FakeFinder fake;
  FaceTracker tracker;
  FaceTrackerAccess::AdoptFinder(tracker, fake.finder.release());
  for (FaceTrack& track : FaceTrackerAccess::State(tracker).tracks) track.finder.reset();
  tracker.SetSetting(CldFaceTrackerSetting::voltraTrackerUseColour, bytesPerPixel == 3 ? 1 : 0);
  const Truth t0 = TruthAt(0);
  const int w0 = int(t0.width);
  Face2D seed(0, {int(t0.cx) - w0 / 2, int(t0.cy) - w0 / 2, int(t0.cx) - w0 / 2 + w0, int(t0.cy) - w0 / 2 + w0}, 0,
              nullptr, nullptr, CldFacePose{}, 3);
  tracker.SetTrackedFaces(1, &seed);
  VideoRun run;
  for (int f = 0; f < kFrames; ++f) {
    const Truth t = TruthAt(f);
    const bool detection = (f + 1) % 10 == 0;
    if (planted && detection) {
      const CldVoltraRectangle r = DetectorBox(t);
      fake.detector->passes.push_back({Candidate({r.left, r.top, r.right, r.bottom}, 3000, 700)});
    }
    std::vector<uint8_t> pixels = Render(patch, f, bytesPerPixel);
    VoltraImage frame;
    frame.SetImageBuffer(pixels.data(), kVideoWidth, kVideoHeight, bytesPerPixel);
    Face2D faces[10];
    int count = 10;
    const CldVoltraCode result = tracker.TrackFaces(frame, count, faces);
    if (FaceTrackerAccess::State(tracker).tracks[0].faceID != 3) run.identityKept = false;
    if (detection) {
      // Nothing is reported, or the planted box widened by a tenth per side.
      if (result != (planted ? kVoltraOk : kVoltraNoFace)) run.identityKept = false;
      if (planted && result == kVoltraOk) {
        const CldVoltraRectangle r = faces[0].GetRectangle();
        run.worstRestartWidth = std::max(run.worstRestartWidth, std::abs((r.right - r.left) - t.width));
      }
      continue;
    }
    if (result != kVoltraOk) continue;
    const CldVoltraRectangle r = faces[0].GetRectangle();
    int id = -1;
    faces[0].GetFaceID(id);
    if (id != 3 || count != 1) run.identityKept = false;
    run.worstCentre = std::max(run.worstCentre, std::hypot((r.left + r.right) / 2.0 - t.cx, (r.top + r.bottom) / 2.0 - t.cy));
    run.worstWidth = std::max(run.worstWidth, std::abs((r.right - r.left) - t.width) / t.width);
    run.followed += 1;
    run.boxes.insert(run.boxes.end(), {r.left, r.top, r.right, r.bottom});
  }
  return run;
}

// The generator itself: a round blob lands on the truth's centre at every
// scale and roll, and the path keeps to 2 to 4 px per frame.
TEST(SyntheticVideoTest, RendersThePatchOnItsTruth) {
  Patch blob, dark;
  for (int y = 0; y < kPatch; ++y)
    for (int x = 0; x < kPatch; ++x) {
      // Symmetric about the middle of pixels 0 to 47.
      const double r2 = (x - 23.5) * (x - 23.5) + (y - 23.5) * (y - 23.5);
      for (int c = 0; c < 3; ++c) blob.rgb[(y * kPatch + x) * 3 + c] = uint8_t(std::lround(200 * std::exp(-r2 / 60)));
    }
  std::fill(dark.rgb.begin(), dark.rgb.end(), uint8_t{0});
  for (int f : {0, 7, 13, 26, 41, 59}) {
    // The same noise around both; only the blob differs.
    const std::vector<uint8_t> with = Render(blob, f, 1), without = Render(dark, f, 1);
    double sum = 0, sx = 0, sy = 0;
    for (int y = 0; y < kVideoHeight; ++y)
      for (int x = 0; x < kVideoWidth; ++x) {
        const double v = double(with[size_t(y) * kVideoWidth + x]) - without[size_t(y) * kVideoWidth + x];
        sum += v;
        sx += v * x;
        sy += v * y;
      }
    const Truth t = TruthAt(f);
    EXPECT_NEAR(sx / sum, t.cx, 0.05) << f;
    EXPECT_NEAR(sy / sum, t.cy, 0.05) << f;
  }
  for (int f = 1; f < kFrames; ++f) {
    const Truth a = TruthAt(f - 1), b = TruthAt(f);
    const double step = std::hypot(b.cx - a.cx, b.cy - a.cy);
    EXPECT_TRUE(step >= 2 && step <= 4) << f << ": " << step;
  }
}

TEST(SyntheticVideoTest, FollowsAMovingFace) {
  std::string reason;
  std::unique_ptr<Patch> portrait = PortraitCrop(reason);
  struct Source {
    const char* name;
    const Patch* patch;
  };
  const Patch pattern = TestPattern();
  std::vector<Source> sources{{"test pattern", &pattern}};
  if (portrait) sources.push_back({"portrait crop", portrait.get()});
  else std::cout << "portrait crop skipped: " << reason << "\n";
  for (const Source& source : sources)
    for (int bytesPerPixel : {1, 3}) {
      SCOPED_TRACE(::testing::Message() << source.name << ", " << bytesPerPixel << " byte(s) per pixel");
      const VideoRun run = Follow(*source.patch, bytesPerPixel);
      std::cout << source.name << " " << bytesPerPixel << " B/px: " << run.followed << " frames reported, worst centre "
                << run.worstCentre << " px, worst width " << 100 * run.worstWidth << " %\n";
      EXPECT_TRUE(run.identityKept);
      EXPECT_EQ(run.followed, kFrames - kFrames / 10);
      // Without an eye aligner to snap to, nothing holds the scale: the
      // estimate is the single heaviest particle, the learned appearance
      // follows the committed patches, and a box that grows takes in
      // background noise that no learned direction explains, while one that
      // shrinks loses little. Over eight backgrounds the estimate's width is 1
      // to 5 % small on average, and the report truncates another 2 % (whole,
      // even widths) and half a pixel of centre; measured here 2.4 to 3.3 px
      // and 8.6 to 13.8 % at worst.
      EXPECT_LE(run.worstCentre, 4.0);
      EXPECT_LE(run.worstWidth, 0.16);
      EXPECT_EQ(Follow(*source.patch, bytesPerPixel).boxes, run.boxes) << "runs differ";
    }
  // Detections of the face restart it on its true box and keep its identity.
  for (int bytesPerPixel : {1, 3}) {
    SCOPED_TRACE(::testing::Message() << "planted detections, " << bytesPerPixel << " byte(s) per pixel");
    const VideoRun run = Follow(pattern, bytesPerPixel, true);
    std::cout << "test pattern with detections " << bytesPerPixel << " B/px: worst centre " << run.worstCentre
              << " px, worst width " << 100 * run.worstWidth << " %\n";
    EXPECT_TRUE(run.identityKept);
    EXPECT_EQ(run.followed, kFrames - kFrames / 10);
    // Widened detector box = true box, to the truncation of the widening.
    EXPECT_LE(run.worstRestartWidth, 2.5);
    // A restarted face's first mean patch is cut from the next frame, after
    // the face has moved 3 to 4 px, and the face is followed with that lag;
    // the lagging template holds more background, so the box shrinks faster:
    // measured 5.4 to 5.6 px and 13.5 to 17.6 % at worst.
    EXPECT_LE(run.worstCentre, 6.5);
    EXPECT_LE(run.worstWidth, 0.20);
  }
}

// Two faces on crossing paths: when their boxes overlap one is dropped, and
// the other keeps its identity.
TEST(SyntheticVideoTest, CrossingFacesKeepOneIdentity) {
  grayLostCount() = 0;
  const Patch pattern = TestPattern();
  FakeFinder fake;
  FaceTracker tracker;
  FaceTrackerAccess::AdoptFinder(tracker, fake.finder.release());
  for (FaceTrack& track : FaceTrackerAccess::State(tracker).tracks) track.finder.reset();
  tracker.SetSetting(CldFaceTrackerSetting::voltraTrackerDetectionInterval, 1000);
  auto centreX = [](int face, int f) { return face == 0 ? 80.0 + 4 * f : 240.0 - 4 * f; };
  Face2D seeds[2] = {Face2D(0, {56, 96, 104, 144}, 0, nullptr, nullptr, CldFacePose{}, 0),
                     Face2D(0, {216, 96, 264, 144}, 0, nullptr, nullptr, CldFacePose{}, 1)};
  ASSERT_EQ(tracker.SetTrackedFaces(2, seeds), kVoltraOk);
  std::vector<int> lastIds;
  for (int f = 0; f < 30; ++f) {
    std::mt19937 random(500 + f);
    std::vector<uint8_t> pixels(size_t(kVideoWidth) * kVideoHeight);
    for (uint8_t& p : pixels) p = uint8_t(60 + random() % 120);
    for (int face = 0; face < 2; ++face) {
      const int left = int(centreX(face, f)) - kPatch / 2;
      for (int y = 0; y < kPatch; ++y)
        for (int x = 0; x < kPatch; ++x)
          pixels[size_t(96 + y) * kVideoWidth + left + x] = uint8_t(pattern.At(x, y, face));
    }
    VoltraImage frame;
    frame.SetImageBuffer(pixels.data(), kVideoWidth, kVideoHeight, 1);
    Face2D faces[10];
    int count = 10;
    ASSERT_EQ(tracker.TrackFaces(frame, count, faces), kVoltraOk) << f;
    std::vector<int> ids;
    for (int i = 0; i < count; ++i) {
      int id = -1;
      faces[i].GetFaceID(id);
      ids.push_back(id);
    }
    // No identity appears or moves to another face.
    for (int id : ids) {
      if (!lastIds.empty()) {
        EXPECT_NE(std::find(lastIds.begin(), lastIds.end(), id), lastIds.end()) << f;
      }
    }
    if (f < 10) {
      EXPECT_EQ(ids, (std::vector<int>{0, 1})) << f;
    }
    lastIds = ids;
  }
  // The boxes overlap from about frame 15 on: one identity is left.
  ASSERT_EQ(lastIds.size(), 1u);
  EXPECT_TRUE(lastIds[0] == 0 || lastIds[0] == 1);
}

}  // namespace
}  // namespace Calder
