/*
 * Drives FaceTracker through its public calls and checks what it reports and what its slots hold.
 * The fixture gives the tracker a finder with a fake detector: Plant queues the candidates of a
 * coming detection, Track runs one call on a fixed noisy texture, and FaceTrackerAccess opens the
 * slots for set-up and checks. TrackFaces overwrites count, so tests refill it before a further
 * call, and the detection interval decides whether a call uses a planted list.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "Calder/FaceTracker.h"
#include "FakeAligner.h"
#include "FakeDetector.h"
#include "TrackerState.h"
#include "face/tracking/ParticleStep.h"

namespace Calder {
namespace {

using S = CldFaceTrackerSetting;

static_assert(!std::is_copy_assignable_v<FaceTracker>, "one tracker owns its state");

constexpr int kWidth = 320, kHeight = 240;

// Waves plus seeded noise: 120, plus or minus 50, plus 0 to 20 stays within 70 to 190, so the cast
// to a byte cannot wrap. Two seeds share the waves and differ in the noise alone.
std::vector<uint8_t> Texture(uint32_t seed) {
  std::vector<uint8_t> pixels(size_t(kWidth) * kHeight);
  std::mt19937 random(seed);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      pixels[size_t(y) * kWidth + x] =
          static_cast<uint8_t>(120 + 50 * std::sin(x * 0.19) * std::cos(y * 0.13) + static_cast<int>(random() % 21));
  return pixels;
}

Face2D Seed(CldVoltraRectangle rect, int id, int roll = 0) {
  CldFacePose pose;
  pose.roll = roll;
  return Face2D(0, rect, 0, nullptr, nullptr, pose, id);
}

int IdOf(const Face2D& face) {
  // -2 differs from the -1 of a free slot, so an ID that was never written stands out.
  int id = -2;
  face.GetFaceID(id);
  return id;
}

// A tracker over a finder whose detector returns planted candidates.
class TrackerFixture : public ::testing::Test {
 protected:
  TrackerFixture() : pixels_(Texture(9)) {
    grayLostCount() = 0;
    detector_ = fake_.detector;
    FaceTrackerAccess::AdoptFinder(tracker_, fake_.finder.release());
    frame_.SetImageBuffer(pixels_.data(), kWidth, kHeight, 1);
    // Removes the slots' eye aligners, so a test that needs an alignment score has to supply it,
    // as OverlapRule does.
    for (FaceTrack& track : State().tracks) track.finder.reset();
    tracker_.SetSetting(S::voltraTrackerParticleCount, 30);
  }
  TrackerState& State() { return FaceTrackerAccess::State(tracker_); }
  // The next detection frame's candidates.
  void Plant(std::vector<FinderRect> boxes) {
    std::vector<PositionDorn> planted;
    for (const FinderRect& box : boxes) planted.push_back(Candidate(box, 3000, 700));
    detector_->passes.push_back(planted);
  }
  CldVoltraCode Track(int& count) { return tracker_.TrackFaces(frame_, count, faces_); }

  FakeFinder fake_;
  FakeDetector* detector_ = nullptr;
  FaceTracker tracker_;
  std::vector<uint8_t> pixels_;
  VoltraImage frame_;
  Face2D faces_[10];
};

TEST_F(TrackerFixture, SettingsAfterCreation) {
  const int expected[29] = {200, 5, 16, 410, 973, 10, 10, 51, 3, 5, -1, 0, 1, 50, -1, 800, 10, 20,
                            4,   46, 231, 922, 1, 0, -15, 15, 1, -90, 90};
  // Replaces the fixture's 30 so that the table's first entry, 200, holds.
  tracker_.SetSetting(S::voltraTrackerParticleCount, 200);
  for (int id = 0; id < 29; ++id) {
    // Settings 10 and 14 are not compared; their -1 entries just keep the later values at the
    // right index.
    if (id == 10 || id == 14) continue;
    int value = -12345;
    EXPECT_EQ(tracker_.GetSetting(static_cast<S::Enum>(id), value), kVoltraOk) << id;
    EXPECT_EQ(value, expected[id]) << id;
  }
  int value = 77;
  EXPECT_EQ(tracker_.GetSetting(static_cast<S::Enum>(29), value), kVoltraInvalidArgument);
  EXPECT_EQ(value, 77);
}

TEST_F(TrackerFixture, SetSettingCases) {
  struct Case {
    int id, value;
    CldVoltraCode result;
    int readBack;  // GetSetting of id afterwards
  };
  // The cases share one tracker and depend on their order: 24 is set to -30, and the next case's
  // 100 returns 0 yet leaves -30 in place. Setting 19 likewise returns 0 for 2000 and keeps 46,
  // while setting 3 refuses 0 with result 3 and keeps 410.
  for (const Case& c : {Case{8, 4, 0, 4}, Case{3, 0, 3, 410}, Case{3, 2048, 0, 2048}, Case{10, 5, 3, 0},
                        Case{29, 1, 3, 0}, Case{-1, 1, 3, 0}, Case{19, 2000, 0, 46}, Case{24, -30, 0, -30},
                        Case{24, 100, 0, -30}, Case{11, 2, 3, 0}, Case{12, 0, 0, 0}, Case{16, 0, 3, 10}}) {
    SCOPED_TRACE(::testing::Message() << c.id << " = " << c.value);
    EXPECT_EQ(tracker_.SetSetting(static_cast<S::Enum>(c.id), c.value), c.result);
    int value = 0;
    if (c.id >= 0 && c.id <= 28 && c.id != 10) {
      tracker_.GetSetting(static_cast<S::Enum>(c.id), value);
      EXPECT_EQ(value, c.readBack);
    }
  }
  // Settings 0..15 reach every slot.
  tracker_.SetSetting(S::voltraTrackerResidualLimit, 123);
  for (const FaceTrack& track : State().tracks) EXPECT_EQ(track.residualLimit, 123);

  // A mode above 6 leaves the mode but still sets 10 faces and landmark mode 0.
  FinderParameters& p = FaceFinderAccess::State(*State().faceFinder).params;
  // Moved off 10 and 0 first, so that finding those values afterwards shows that the call wrote
  // them.
  p.maxFaces = 3;
  p.landmarksFindingMode = 2;
  EXPECT_EQ(tracker_.SetSetting(S::voltraTrackerFinderMode, 9), kVoltraOk);
  int mode = 0;
  tracker_.GetSetting(S::voltraTrackerFinderMode, mode);
  EXPECT_EQ(mode, 4);
  EXPECT_EQ(p.maxFaces, 10);
  EXPECT_EQ(p.landmarksFindingMode, 0);
}

// Adapts to the environment: if a finder can be made, New must succeed; otherwise New must throw a
// string rather than just return an error code.
TEST(FaceTrackerTest, CreationNeedsAFinder) {
  CldVoltraCode code = -1;
  std::unique_ptr<FaceFinder> finder(FaceFinder::New(code));
  CldVoltraCode trackerCode = -1;
  if (finder) {
    std::unique_ptr<FaceTracker> tracker(FaceTracker::New(trackerCode));
    EXPECT_EQ(trackerCode, kVoltraOk);
    EXPECT_NE(tracker, nullptr);
  } else {
    try {
      FaceTracker::New(trackerCode);
      ADD_FAILURE() << "no exception";
    } catch (const std::string& text) {
      EXPECT_EQ(text, "Fail: FaceFinder (VOLTRA)");
    }
  }
  // Without a finder nothing is tracked.
  FaceTracker bare;
  std::vector<uint8_t> pixels(64 * 64, 0);
  VoltraImage frame;
  frame.SetImageBuffer(pixels.data(), 64, 64, 1);
  Face2D faces[10];
  int count = 10;
  // Twelve calls go past the default interval of 10, so the call on which detection would be due
  // is refused too.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(bare.TrackFaces(frame, count, faces), kVoltraInvalidArgument);
}

TEST_F(TrackerFixture, FirstDetectionOnTheTenthCall) {
  Plant({{50, 60, 95, 105}, {200, 60, 240, 100}});
  for (int call = 1; call <= 9; ++call) {
    int count = 10;
    EXPECT_EQ(Track(count), kVoltraNoFace) << call;
    EXPECT_EQ(count, 0) << call;
  }
  // The planted pass is still queued and no parameters are logged: the first nine calls did not
  // run the finder.
  EXPECT_TRUE(detector_->passes.size() == 1 && fake_.log->params.empty());
  int count = 10;
  ASSERT_EQ(Track(count), kVoltraOk);
  ASSERT_EQ(count, 2);
  const CldVoltraRectangle first = faces_[0].GetRectangle(), second = faces_[1].GetRectangle();
  EXPECT_EQ(IdOf(faces_[0]), 0);
  EXPECT_EQ(IdOf(faces_[1]), 1);
  EXPECT_EQ(faces_[0].GetFaceTrackerStatus(), kVoltraOk);
  // 45 px wide gains 4 px per side, 40 px gains 4.
  EXPECT_EQ((std::vector<int>{first.left, first.top, first.right, first.bottom}), (std::vector<int>{46, 56, 99, 109}));
  EXPECT_EQ((std::vector<int>{second.left, second.right}), (std::vector<int>{196, 244}));
  EXPECT_EQ(fake_.log->params.back().maxFaces, 10);
  EXPECT_EQ(fake_.log->params.back().landmarksFindingMode, 0);

  // Both are followed in the next frame.
  count = 10;
  EXPECT_EQ(Track(count), kVoltraOk);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(IdOf(faces_[0]), 0);
  EXPECT_EQ(IdOf(faces_[1]), 1);
}

TEST_F(TrackerFixture, SeedingAndIdentities) {
  EXPECT_EQ(tracker_.SetTrackedFaces(0, faces_), kVoltraNoFace);
  EXPECT_EQ(tracker_.SetTrackedFaces(11, faces_), kVoltraInvalidArgument);
  EXPECT_EQ(tracker_.SetTrackedFaces(-1, faces_), kVoltraInvalidArgument);

  Face2D seeds[3] = {Seed({40, 40, 88, 88}, 4), Seed({200, 40, 248, 88}, 7), Seed({100, 150, 148, 198}, -1)};
  ASSERT_EQ(tracker_.SetTrackedFaces(3, seeds), kVoltraOk);
  // New faces are numbered on from here, so the next one gets 8 and repeats no seeded ID.
  EXPECT_EQ(State().lastFaceID, 7);
  EXPECT_EQ(State().tracks[0].startX, 64);
  EXPECT_EQ(State().tracks[0].startWidth, 48);
  EXPECT_EQ(State().tracks[2].faceID, -1);  // started but free

  // A tracking frame follows the two seeded faces only.
  int count = 10;
  ASSERT_EQ(Track(count), kVoltraOk);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(IdOf(faces_[0]), 4);
  EXPECT_EQ(IdOf(faces_[1]), 7);

  // A new face at the next detection frame is number 8; the seeded ones are re-associated.
  tracker_.SetSetting(S::voltraTrackerDetectionInterval, 2);
  // The earlier call left the counter at 1, so with an interval of 2 the next call detects. The
  // first two boxes are centred on (64, 64) and (224, 64), where the seeds were placed; the third
  // takes slot 2, the first free one.
  Plant({{44, 44, 84, 84}, {204, 44, 244, 84}, {120, 150, 160, 190}});
  count = 10;
  ASSERT_EQ(Track(count), kVoltraOk);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(IdOf(faces_[0]), 4);
  EXPECT_EQ(IdOf(faces_[1]), 7);
  EXPECT_EQ(IdOf(faces_[2]), 8);
}

TEST_F(TrackerFixture, ReassociationWithinThirtyPixels) {
  // The last distance inside the inclusive radius and the first one outside it.
  for (int offset : {30, 31}) {
    SCOPED_TRACE(offset);
    tracker_.SetSetting(S::voltraTrackerDetectionInterval, 1);
    Face2D seed = Seed({76, 76, 124, 124}, 5);  // centre (100, 100)
    ASSERT_EQ(tracker_.SetTrackedFaces(1, &seed), kVoltraOk);
    // Seeded faces are not confident (scale 2): they follow the nearest detection.
    Plant({{80 + offset, 80, 120 + offset, 120}});
    int count = 10;
    const CldVoltraCode result = Track(count);
    ASSERT_EQ(result, kVoltraOk);
    ASSERT_EQ(count, 1);
    if (offset == 30) {
      EXPECT_EQ(IdOf(faces_[0]), 5);
      // The box from 110 to 150 widens by 4 on each side to 106 to 154, and 106 + 24 = 130.
      EXPECT_EQ(State().tracks[0].startX, 130);
    } else {
      EXPECT_EQ(IdOf(faces_[0]), 6);  // the old face was dropped, the detection is new
      EXPECT_EQ(State().tracks[0].faceID, 6);
    }
  }
}

TEST_F(TrackerFixture, CountLimitsWhatIsReported) {
  Face2D seeds[3] = {Seed({20, 20, 68, 68}, 0), Seed({120, 20, 168, 68}, 1), Seed({220, 20, 268, 68}, 2)};
  ASSERT_EQ(tracker_.SetTrackedFaces(3, seeds), kVoltraOk);
  int count = 1;
  ASSERT_EQ(Track(count), kVoltraOk);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(IdOf(faces_[0]), 0);
  EXPECT_EQ(State().tracks[1].particleState.particles.rows_, 0);  // not moved this frame
  EXPECT_EQ(State().tracks[2].particleState.particles.rows_, 0);

  // A detection frame fills no more than count either.
  tracker_.SetSetting(S::voltraTrackerDetectionInterval, 1);
  Plant({{20, 20, 68, 68}, {120, 20, 168, 68}, {220, 20, 268, 68}});
  // The second entry lies beyond count; its ID of 99 shows whether the tracker writes there.
  Face2D two[2] = {Seed({0, 0, 1, 1}, 3), Seed({0, 0, 1, 1}, 99)};
  count = 1;
  ASSERT_EQ(tracker_.TrackFaces(frame_, count, two), kVoltraOk);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(IdOf(two[1]), 99);
  // Faces without room in the array still count as matched, so no slot is freed: three detections,
  // three matches, one report.
  for (int t = 0; t < 3; ++t) EXPECT_EQ(State().tracks[t].faceID, t);  // all still followed
}

TEST_F(TrackerFixture, OverlapRule) {
  struct Case {
    const char* name;
    int32_t scoreT, scoreU;  // eye-aligner scores of the earlier and the later slot
    int widthT, widthU;
    int survivor;
  };
  // The boxes are offset by 4 px: two that are 48 wide have their centres at 124 and 128, well
  // inside the overlap limit of 45.
  for (const Case& c : {Case{"aligned later wins", 0, 20000, 48, 48, 1}, Case{"aligned earlier wins", 20000, 0, 48, 48, 0},
                        Case{"tie goes to the later", 20000, 20000, 48, 48, 1},
                        Case{"higher earlier wins", 30000, 20000, 48, 48, 0},
                        Case{"wider later wins", 0, 0, 48, 56, 1}, Case{"wider earlier wins", 0, 0, 56, 48, 0},
                        Case{"equal width: earlier wins", 0, 0, 48, 48, 0}}) {
    SCOPED_TRACE(c.name);
    Face2D seeds[2] = {Seed({100, 100, 100 + c.widthT, 100 + c.widthT}, 0),
                       Seed({104, 104, 104 + c.widthU, 104 + c.widthU}, 1)};
    ASSERT_EQ(tracker_.SetTrackedFaces(2, seeds), kVoltraOk);
    // Slot 0 is updated before the comparison, so its score has to come from an aligner. Slot 1 is
    // compared before its own update, so a score written straight into it still stands.
    auto aligner = std::make_unique<testing::FakeAligner>();
    aligner->score = c.scoreT;
    State().tracks[0].finder = std::move(aligner);
    State().tracks[1].alignScore = c.scoreU;
    int count = 10;
    ASSERT_EQ(Track(count), kVoltraOk);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(IdOf(faces_[0]), c.survivor);
    EXPECT_EQ(State().tracks[1 - c.survivor].faceID, -1);
    State().tracks[0].finder.reset();
  }
}

TEST_F(TrackerFixture, DegradedFrameReportsStatus10) {
  // With a limit of 1, a change of noise is enough to keep the second estimate from being
  // committed, while the face is still followed and reported.
  tracker_.SetSetting(S::voltraTrackerResidualLimit, 1);
  Face2D seed = Seed({100, 100, 148, 148}, 0);
  ASSERT_EQ(tracker_.SetTrackedFaces(1, &seed), kVoltraOk);
  int count = 10;
  ASSERT_EQ(Track(count), kVoltraOk);  // first frame: learns the start box
  std::vector<uint8_t> other = Texture(77);
  frame_.SetImageBuffer(other.data(), kWidth, kHeight, 1);
  count = 10;
  ASSERT_EQ(Track(count), kVoltraOk);
  EXPECT_EQ(faces_[0].GetFaceTrackerStatus(), kVoltraFaceNotLearned);
}

TEST_F(TrackerFixture, IdentitiesRestartOnlyWhenNothingIsFollowed) {
  tracker_.SetSetting(S::voltraTrackerDetectionInterval, 1);
  Plant({{40, 40, 80, 80}});
  int count = 10;
  ASSERT_EQ(Track(count), kVoltraOk);
  EXPECT_EQ(IdOf(faces_[0]), 0);
  // A confident face survives a frame in which the finder sees nothing, so its
  // identity must not be handed out again.
  FaceTrack& followed = State().tracks[0];
  // An empty pass: the call reports no face, yet slot 0 keeps its ID and lastFaceID stays at 0.
  Plant({});
  count = 10;
  ASSERT_EQ(Track(count), kVoltraNoFace);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(followed.faceID, 0);
  // The face centred on (60, 60) is listed second but keeps slot 0 and ID 0, since slots are
  // matched before new faces are admitted; the other one gets 1.
  Plant({{200, 150, 240, 190}, {40, 40, 80, 80}});
  count = 10;
  ASSERT_EQ(Track(count), kVoltraOk);
  ASSERT_EQ(count, 2);
  EXPECT_NE(IdOf(faces_[0]), IdOf(faces_[1]));

  // With nothing followed, numbering restarts at 0.
  for (FaceTrack& track : State().tracks) {
    track.faceID = -1;
    track.reset();
  }
  // No slot is followed, so this call sets lastFaceID back to -1, and the next detection gets -1 +
  // 1 = 0.
  Plant({});
  count = 10;
  ASSERT_EQ(Track(count), kVoltraNoFace);
  Plant({{40, 40, 80, 80}});
  count = 10;
  ASSERT_EQ(Track(count), kVoltraOk);
  EXPECT_EQ(IdOf(faces_[0]), 0);
}

}  // namespace
}  // namespace Calder
