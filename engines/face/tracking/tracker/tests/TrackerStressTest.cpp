// Trackers on two threads, and random frames, seeds, counts and settings.
#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#include "Calder/FaceTracker.h"
#include "FakeDetector.h"
#include "TrackerState.h"

namespace Calder {
namespace {

// Drives the tracker with noise frames while a fake finder supplies scripted detections, so no
// real detector decides what is found. Each test builds its own fixture, queues one detection pass
// per frame and then calls TrackFaces on that frame. The first test runs two independent trackers
// at once and expects both to report faces. The second feeds seeded random settings, seeds, boxes
// and capacities, and checks result codes and the reported count rather than positions.
struct FakeTracker {
  FakeTracker() {
    FaceTrackerAccess::AdoptFinder(tracker, fake.finder.release());
    for (FaceTrack& track : FaceTrackerAccess::State(tracker).tracks) track.finder.reset();
    tracker.SetSetting(CldFaceTrackerSetting::voltraTrackerParticleCount, 20);
  }
  // Declared before tracker, so it is built first and destroyed last; the constructor needs its
  // finder to hand over.
  FakeFinder fake;
  FaceTracker tracker;
};

std::vector<uint8_t> Noise(std::mt19937& random, int width, int height, int bytesPerPixel) {
  std::vector<uint8_t> pixels(size_t(width) * height * bytesPerPixel);
  for (uint8_t& p : pixels) p = uint8_t(random());
  return pixels;
}

TEST(TrackerStressTest, TwoTrackersOnTwoThreads) {
  // Captures nothing: each thread gets its own fixture, generator and result slot, so no lock is
  // needed.
  auto follow = [](uint32_t seed, int* reported) {
    FakeTracker t;
    std::mt19937 random(seed);
    t.tracker.SetSetting(CldFaceTrackerSetting::voltraTrackerDetectionInterval, 4);
    for (int f = 0; f < 12; ++f) {
      t.fake.detector->passes.push_back({Candidate({40, 40, 88, 88}, 3000, 700)});
      std::vector<uint8_t> pixels = Noise(random, 160, 120, 1);
      VoltraImage frame;
      frame.SetImageBuffer(pixels.data(), 160, 120, 1);
      Face2D faces[10];
      // Capacity going in, faces reported coming out, so it is set again for each frame.
      int count = 10;
      if (t.tracker.TrackFaces(frame, count, faces) == kVoltraOk) *reported += count;
    }
  };
  int reported[2] = {0, 0};
  std::thread a(follow, 1u, &reported[0]), b(follow, 2u, &reported[1]);
  // Both joins must come before the checks, which read what the threads wrote.
  a.join();
  b.join();
  EXPECT_GT(reported[0], 0);
  EXPECT_GT(reported[1], 0);
}

TEST(TrackerStressTest, RandomInputGivesCodesOnly) {
  std::mt19937 random(97);
  for (int round = 0; round < 12; ++round) {
    FakeTracker t;
    for (int k = 0; k < 4; ++k) {
      // Gives -2 to 29; the modulo runs on the unsigned draw, and only then is the offset taken
      // off, so negative ids occur.
      const int id = int(random() % 32) - 2;
      const int value = int(random() % 3000) - 500;
      const CldVoltraCode code = t.tracker.SetSetting(static_cast<CldFaceTrackerSetting::Enum>(id), value);
      EXPECT_TRUE(code == kVoltraOk || code == kVoltraInvalidArgument) << id << " " << value;
    }
    // Keep the work bounded whatever the settings say.
    t.tracker.SetSetting(CldFaceTrackerSetting::voltraTrackerParticleCount, 1 + int(random() % 30));
    t.tracker.SetSetting(CldFaceTrackerSetting::voltraTrackerBatchSize, 1 + int(random() % 6));
    const int width = 24 + int(random() % 140), height = 24 + int(random() % 100);
    const int bytesPerPixel = random() % 2 ? 3 : 1;
    std::vector<Face2D> seeds;
    // Gives -1 to 10. For -1 and 0 the list stays empty and a null pointer goes with the count.
    const int seeded = int(random() % 12) - 1;
    for (int i = 0; i < std::max(seeded, 0); ++i) {
      // Boxes may start left of or above the frame, and a width of 0 makes an empty one.
      const int left = int(random() % 300) - 100, top = int(random() % 300) - 100, w = int(random() % 120);
      seeds.push_back(Face2D(0, {left, top, left + w, top + w}, 0, nullptr, nullptr, CldFacePose{0, 0, int(random() % 400) - 200},
                             int(random() % 20) - 1));
    }
    const CldVoltraCode seededCode = t.tracker.SetTrackedFaces(seeded, seeds.empty() ? nullptr : seeds.data());
    EXPECT_TRUE(seededCode == kVoltraOk || seededCode == kVoltraNoFace || seededCode == kVoltraInvalidArgument);
    for (int f = 0; f < 12; ++f) {
      std::vector<PositionDorn> planted;
      for (int i = int(random() % 4); i > 0; --i) {
        // The corner lies inside the frame but the box may run past it: in a 24-pixel width, left
        // 23 and w 67 end at 90.
        const int left = int(random() % width), top = int(random() % height), w = 8 + int(random() % 60);
        planted.push_back(Candidate({left, top, left + w, top + w}, 3000, 700));
      }
      t.fake.detector->passes.push_back(planted);
      std::vector<uint8_t> pixels = Noise(random, width, height, bytesPerPixel);
      VoltraImage frame;
      frame.SetImageBuffer(pixels.data(), width, height, bytesPerPixel);
      Face2D faces[10];
      int count = int(random() % 12) - 1;
      // Kept because TrackFaces overwrites count.
      const int capacity = count;
      const CldVoltraCode code = t.tracker.TrackFaces(frame, count, faces);
      EXPECT_TRUE(code == kVoltraOk || code == kVoltraNoFace) << code;
      if (code == kVoltraOk) {
        EXPECT_LE(count, capacity);
      }
    }
  }
}

}  // namespace
}  // namespace Calder
