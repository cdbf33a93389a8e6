// The flat STFT stages against the enhancer run directly with the settings
// each stage documents, the mask stages and the point alignment against
// hand-made images.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "FingerTestSupport.h"
#include "imaging-toolkit/FingerEnhSTFT.h"
#include "imaging-toolkit/ResolutionResampling.h"
#include "imaging-toolkit/StageFunctions.h"

namespace {

using finger_testing::fingerGrating;
using finger_testing::Grey;
using Nuvx::ImageSlots;

// One slot triple and the buffer it owns.
struct Slot {
  std::uint8_t* pixels = nullptr;
  int width = 0, height = 0;
  // The triple holds the addresses of this Slot's own members, so a stage writes the buffer and
  // its size straight into it; the Slot must outlive the call.
  ImageSlots slots() { return {&pixels, &width, &height}; }
  std::vector<std::uint8_t> bytes() const {
    // A slot that received nothing gives an empty vector, which fails a comparison with a real
    // image instead of reading through null.
    return pixels ? std::vector<std::uint8_t>(pixels, pixels + std::size_t(width) * std::size_t(height))
                  : std::vector<std::uint8_t>{};
  }
  // The buffer is released with delete[], so whatever ends up in pixels must come from new[],
  // including the buffer a test puts there itself.
  ~Slot() { delete[] pixels; }
};

std::vector<std::uint8_t> bytesOf(const Nuvx::ImageT<Nuvx::uchar>& image) {
  return std::vector<std::uint8_t>(image.data(), image.data() + image.count());
}

// Runs the enhancer without a stage around it, to produce the reference images, masks and scores.
// The const_cast only passes the const picture's bytes to borrow; the picture comes from
// grating(), whose static image outlives the Direct objects.
struct Direct {
  Nuvx::TFingerEnhSTFT<Nuvx::uchar> analysis;
  Nuvx::ImagePadT<Nuvx::uchar> input;
  explicit Direct(const Grey& image) {
    input.borrow(const_cast<std::uint8_t*>(image.pixels.data()), image.width, image.height, 0.0f);
  }
  // Sets five fields and leaves the others at the enhancer's defaults. The radius is a parameter
  // because the dual stage changes it with its entry value.
  void stageSettings(float fraction, int step, float radiusMax = 7.0f) {
    analysis.radiusMin = 2.0f;
    analysis.radiusMax = radiusMax;
    analysis.maskEnergyThreshold = fraction;
    analysis.dualThresholdFactor = 0.8f;
    analysis.step = step;
  }
};

const Grey& grating() {
  // Built once and shared by the tests, so it must stay unmodified; the masking test edits a copy.
  static const Grey image = fingerGrating(144, 120, 8.0, 72, 60, 55, 50);
  return image;
}

TEST(StageFunctions, EnhanceStageSettingsAndOrientationImage) {
  const Grey& image = grating();
  Direct direct(image);
  // These are the values to which the stage must bring its arguments 1.7 and 30.
  direct.stageSettings(1.0f, 12);
  Nuvx::ImageT<Nuvx::uchar> expected;
  direct.analysis.enhance(direct.input, expected);

  // A fraction of 1.7 is used as 1 and a step of 30 as blockSize 12.
  Slot enhanced, orientation, mask;
  // The entry value is replaced by ten times the enhancer's score1.
  float quality = -5.0f;
  EXPECT_EQ(1, Nuvx::enhanceStage(image.pixels.data(), 144, 120, enhanced.slots(), orientation.slots(), mask.slots(),
                                  0, 60, 1.7f, &quality, 30));
  EXPECT_EQ(bytesOf(expected), enhanced.bytes());
  EXPECT_FLOAT_EQ(direct.analysis.score1 * 10.0f, quality);
  // Width 0: the input's.
  EXPECT_EQ(144, orientation.width);
  // The requested height of 60 is used as given, so the orientation image is 144 x 60 and halves
  // the picture only vertically. Row 30, column 72 below is therefore the picture's middle, row
  // 60, column 72.
  EXPECT_EQ(60, orientation.height);
  EXPECT_EQ(bytesOf(direct.analysis.coverageMask), mask.bytes());
  // The grating's waves run at 30 degrees, its ridges across them; inside
  // the finger the bytes hold that direction x 255 / 180.
  const int ridge = orientation.pixels[30 * 144 + 72];
  // The byte scale puts 180 degrees at 255, so one step is about 0.7 degrees: byte 170 gives 170 x
  // 180 / 255 = 120.
  const double degrees = ridge * 180.0 / 255.0;
  // The expected 120 is the wave direction 30 plus 90. The fmod folds byte 255, 180 degrees, back
  // to 0; the tolerance of 6 admits bytes 162 to 178.
  EXPECT_NEAR(std::fmod(degrees + 180.0, 180.0), 120.0, 6.0) << ridge;

  // A fraction below 0 is used as 0 and a step of 0 as 1; a negative side
  // delivers no orientation image and leaves its slots alone.
  Direct low(image);
  low.stageSettings(0.0f, 1);
  Nuvx::ImageT<Nuvx::uchar> lowExpected;
  low.analysis.enhance(low.input, lowExpected);
  Slot again, none;
  // The empty ImageSlots and the null quality pointer mean the caller wants neither mask nor
  // score; the call still returns 1.
  EXPECT_EQ(1, Nuvx::enhanceStage(image.pixels.data(), 144, 120, again.slots(), none.slots(), ImageSlots{}, -1, 60,
                                  -0.2f, nullptr, 0));
  EXPECT_EQ(bytesOf(lowExpected), again.bytes());
  EXPECT_EQ(nullptr, none.pixels);

  // A caller buffer of the right size receives the pixels in place.
  std::uint8_t* mine = new std::uint8_t[144 * 120];
  Slot reused;
  // The Slot takes ownership of the buffer and frees it at the end; mine stays only as the address
  // to compare with. The width and height must already match the picture for the buffer to be
  // reused.
  reused.pixels = mine, reused.width = 144, reused.height = 120;
  Nuvx::enhanceStage(image.pixels.data(), 144, 120, reused.slots(), ImageSlots{}, ImageSlots{}, -1, -1, -0.2f,
                     nullptr, 0);
  EXPECT_EQ(mine, reused.pixels);
  EXPECT_EQ(bytesOf(lowExpected), reused.bytes());
}

TEST(StageFunctions, PlainAndOrientedMembersUseTheirOwnSettings) {
  const Grey& image = grating();
  // No stageSettings here: the plain stage has to match the enhancer with its default fields.
  Direct plain(image);
  Nuvx::ImageT<Nuvx::uchar> expected, expected2;
  plain.analysis.enhance(plain.input, expected);
  Slot enhanced;
  EXPECT_EQ(1, Nuvx::enhancePlainStage(image.pixels.data(), 144, 120, enhanced.slots()));
  EXPECT_EQ(bytesOf(expected), enhanced.bytes());

  Direct oriented(image);
  // Only these two fields leave their defaults. In the stage call below, 0.3 is this threshold and
  // 0.5 scales the orientation image, giving 72 x 60 from 144 x 120.
  oriented.analysis.maskEnergyThreshold = 0.3f;
  oriented.analysis.dualThresholdFactor = 0.8f;
  oriented.analysis.enhance(oriented.input, expected);
  Slot e, o, m;
  EXPECT_EQ(1, Nuvx::enhanceOrientedStage(image.pixels.data(), 144, 120, e.slots(), o.slots(), m.slots(), 0.5f, 0.3f));
  EXPECT_EQ(bytesOf(expected), e.bytes());
  EXPECT_EQ(72, o.width);
  EXPECT_EQ(60, o.height);
  EXPECT_EQ(bytesOf(oriented.analysis.coverageMask), m.bytes());

  // The reference images are overwritten by each later run, so a stage must be compared before the
  // next direct run replaces them.
  Direct dual(image);
  dual.analysis.enhanceDual(dual.input, expected, expected2);
  Slot d1, d2;
  EXPECT_EQ(1, Nuvx::enhanceDualPlainStage(image.pixels.data(), 144, 120, d1.slots(), d2.slots()));
  EXPECT_EQ(bytesOf(expected), d1.bytes());
  EXPECT_EQ(bytesOf(expected2), d2.bytes());
  Slot o1, o2, f1, f2;
  // The orientation images shrink to a quarter, 144 / 4 = 36 wide and 120 / 4 = 30 high, while the
  // enhanced image must stay the one of the plain dual stage.
  EXPECT_EQ(1, Nuvx::enhanceDualOrientedStage(image.pixels.data(), 144, 120, f1.slots(), f2.slots(), o1.slots(),
                                              o2.slots(), 0.25f));
  EXPECT_EQ(bytesOf(expected), f1.bytes());
  EXPECT_EQ(36, o1.width);
  EXPECT_EQ(30, o2.height);

  Direct masked(image);
  // The stage call below passes 1, 4 and 0.5, yet must act like a run with threshold 1 and factor
  // 0.5, and deliver orientation images at the full width of 144.
  masked.analysis.maskEnergyThreshold = 1.0f;
  masked.analysis.dualThresholdFactor = 0.5f;
  masked.analysis.enhanceDual(masked.input, expected, expected2);
  Slot g1, g2, p1, p2, k1, k2;
  EXPECT_EQ(1, Nuvx::enhanceDualOrientedMaskedStage(image.pixels.data(), 144, 120, g1.slots(), g2.slots(), p1.slots(),
                                                    p2.slots(), k1.slots(), k2.slots(), 1.0f, 4.0f, 0.5f));
  EXPECT_EQ(bytesOf(expected), g1.bytes());
  EXPECT_EQ(bytesOf(expected2), g2.bytes());
  EXPECT_EQ(144, p2.width);
  EXPECT_EQ(bytesOf(masked.analysis.coverageMask), k1.bytes());
  EXPECT_EQ(bytesOf(masked.analysis.coverageMask2), k2.bytes());
}

TEST(StageFunctions, DualStageRadiusScoresAndMembers) {
  const Grey& image = grating();
  struct Case {
    float entry, radiusMax;
    bool scored;
  };
  // The first quality argument is read before it is written. An entry of 0 selects radius 8 and
  // asks for scores, 1.5 keeps radius 8 without scores, and 3 goes back to radius 7 without
  // scores.
  for (const Case c : {Case{0.0f, 8.0f, true}, Case{1.5f, 8.0f, false}, Case{3.0f, 7.0f, false}}) {
    Direct direct(image);
    direct.stageSettings(0.5f, 6, c.radiusMax);
    // This must follow stageSettings, which puts the factor at 0.8.
    direct.analysis.dualThresholdFactor = 0.6f;
    Nuvx::ImageT<Nuvx::uchar> expected, expected2;
    direct.analysis.enhanceDual(direct.input, expected, expected2);
    Slot e1, e2, o1, o2, m1, m2;
    // The -9 marks the second score as unwritten; it has to survive the two cases without scoring.
    float quality = c.entry, quality2 = -9.0f;
    // Of the orientation sides 72 and 0, the 0 takes the picture's own height, so the images are
    // 72 x 120.
    EXPECT_EQ(1, Nuvx::enhanceDualStage(image.pixels.data(), 144, 120, e1.slots(), e2.slots(), o1.slots(), o2.slots(),
                                        m1.slots(), m2.slots(), 72, 0, 0.5f, 0.6f, &quality, &quality2, 6));
    EXPECT_EQ(bytesOf(expected), e1.bytes()) << c.entry;
    EXPECT_EQ(bytesOf(expected2), e2.bytes()) << c.entry;
    EXPECT_EQ(72, o1.width);
    EXPECT_EQ(120, o2.height);
    EXPECT_EQ(bytesOf(direct.analysis.coverageMask), m1.bytes());
    EXPECT_EQ(bytesOf(direct.analysis.coverageMask2), m2.bytes());
    // Without scoring the entry value comes back unchanged, so the caller cannot take it for a new
    // score.
    EXPECT_FLOAT_EQ(c.scored ? direct.analysis.score1 * 10.0f : c.entry, quality) << c.entry;
    EXPECT_FLOAT_EQ(c.scored ? direct.analysis.score2 * 10.0f : -9.0f, quality2) << c.entry;

    // The like members deliver the same images through their own slots.
    Slot s1, sm, s2, sm2;
    // Each call gets a fresh copy of the entry value. Passing on quality after a scored run would
    // hand the score in as a selector.
    float q = c.entry;
    // The slots alternate here: first image, its mask, second image, its mask.
    Nuvx::enhanceDualStageMasks(image.pixels.data(), 144, 120, s1.slots(), sm.slots(), s2.slots(), sm2.slots(), 0.5f,
                                0.6f, &q, 6);
    EXPECT_EQ(e2.bytes(), s2.bytes());
    EXPECT_EQ(m2.bytes(), sm2.bytes());
    Slot t1, to1, to2, tm;
    // r2 starts at the same -9 as quality2, so the two also agree when nothing is scored.
    float r = c.entry, r2 = -9.0f;
    Nuvx::enhanceDualStageOrientations(image.pixels.data(), 144, 120, t1.slots(), to1.slots(), to2.slots(), tm.slots(),
                                       72, 0, 0.5f, 0.6f, &r, &r2, 6);
    EXPECT_EQ(o2.bytes(), to2.bytes());
    EXPECT_FLOAT_EQ(quality2, r2);
    Slot u1, u2, uo1, uo2, um1, um2;
    float v = c.entry, v2 = 0.0f;
    // The height comes first here, then the width, then the pixels. The orientation size is given
    // as a scale: 0.5 turns 144 x 120 into 72 x 60.
    Nuvx::enhanceDualStageScaled(120, 144, image.pixels.data(), u1.slots(), u2.slots(), uo1.slots(), uo2.slots(),
                                 um1.slots(), um2.slots(), 0.5f, 0.5f, 0.6f, &v, &v2, 6);
    EXPECT_EQ(e1.bytes(), u1.bytes());
    EXPECT_EQ(72, uo1.width);
    EXPECT_EQ(60, uo1.height);
  }
}

TEST(StageFunctions, ForegroundStageMatchesTheKeptOne) {
  const Grey& image = grating();
  Slot plain, kept;
  float q1 = 0.0f, q2 = 0.0f;
  EXPECT_EQ(1, Nuvx::foregroundStage(image.pixels.data(), 144, 120, plain.slots(), 0.24f, &q1, 12));
  Nuvx::TFingerEnhSTFT<Nuvx::uchar>* analysis = nullptr;
  // This member takes no step; its mask must equal the one the plain stage makes with step 12. It
  // also hands its analysis object to the caller, who has to release it, as the next line does.
  Nuvx::foregroundStageKept(image.pixels.data(), 144, 120, kept.slots(), 0.24f, &q2, &analysis);
  Nuvx::deleteOwnedObject(&analysis);
  EXPECT_EQ(kept.bytes(), plain.bytes());
  EXPECT_FLOAT_EQ(q2, q1);
  // The middle of the picture is foreground at 255, the top-left corner background at 0.
  EXPECT_EQ(255, plain.pixels[60 * 144 + 72]);
  EXPECT_EQ(0, plain.pixels[0]);
}

TEST(StageFunctions, MaskStagesAndMaskedInputs) {
  const std::vector<std::uint8_t> pixels = {10, 20, 30, 40, 50, 60};
  // A nonzero mask byte keeps its pixel whatever its value: 1, 255 and 7 keep 10, 30 and 60, and
  // the three zeros clear 20, 40 and 50.
  const std::vector<std::uint8_t> mask = {1, 0, 255, 0, 0, 7};
  Slot out;
  EXPECT_EQ(1, Nuvx::maskStage(pixels.data(), 3, 2, mask.data(), 3, 2, out.slots()));
  EXPECT_EQ((std::vector<std::uint8_t>{10, 0, 30, 0, 0, 60}), out.bytes());
  // Missing arguments and a mask of another size: 0 and nothing delivered.
  Slot untouched;
  // Each call has one bad argument. The last mask is 2 x 3 instead of 3 x 2: it holds the same six
  // bytes, so comparing the byte counts would not be enough to reject it.
  for (const bool ok : {Nuvx::maskStage(nullptr, 3, 2, mask.data(), 3, 2, untouched.slots()) != 0,
                        Nuvx::maskStage(pixels.data(), 0, 2, mask.data(), 3, 2, untouched.slots()) != 0,
                        Nuvx::maskStage(pixels.data(), 3, 2, nullptr, 3, 2, untouched.slots()) != 0,
                        Nuvx::maskStage(pixels.data(), 3, 2, mask.data(), 3, 0, untouched.slots()) != 0,
                        Nuvx::maskStage(pixels.data(), 3, 2, mask.data(), 2, 3, untouched.slots()) != 0})
    EXPECT_FALSE(ok);
  EXPECT_EQ(nullptr, untouched.pixels);
  std::vector<std::uint8_t> inPlace = pixels;
  // Here the masked-out pixels take the given value 99 instead of 0, and the result replaces the
  // caller's bytes.
  EXPECT_EQ(1, Nuvx::maskInPlace(inPlace.data(), 3, 2, mask.data(), 3, 2, 99));
  EXPECT_EQ((std::vector<std::uint8_t>{10, 99, 30, 99, 99, 60}), inPlace);

  // The masked-input stages enhance the masked copy; the caller's pixels stay.
  const Grey& image = grating();
  std::vector<std::uint8_t> half(image.pixels.size(), 255);
  // Clears the first 40 of the 120 rows, so the mask removes the top third.
  std::fill(half.begin(), half.begin() + 144 * 40, 0);
  Grey maskedImage = image;
  for (std::size_t i = 0; i < half.size(); ++i)
    if (half[i] == 0) maskedImage.pixels[i] = 0;
  Slot expected, got, unmasked, plain;
  float q = 0.0f;
  // The reference enhances a picture masked by hand; the masked stage must reach the same bytes
  // from the untouched picture and the mask.
  Nuvx::enhanceStage(maskedImage.pixels.data(), 144, 120, expected.slots(), ImageSlots{}, ImageSlots{}, -1, -1, 0.3f,
                     &q, 12);
  const std::vector<std::uint8_t> before = image.pixels;
  EXPECT_EQ(1, Nuvx::enhanceStageMasked(image.pixels.data(), 144, 120, half.data(), 144, 120, got.slots(),
                                        ImageSlots{}, ImageSlots{}, -1, -1, 0.3f, &q, 12));
  EXPECT_EQ(expected.bytes(), got.bytes());
  EXPECT_EQ(before, image.pixels);
  // A mask of another size is not applied.
  Nuvx::enhanceStage(image.pixels.data(), 144, 120, plain.slots(), ImageSlots{}, ImageSlots{}, -1, -1, 0.3f, &q, 12);
  // The sides are swapped, so the byte count still fits but the size does not. Unlike maskStage,
  // which refuses such a mask, this stage goes on with the unmasked picture.
  Nuvx::enhanceStageMasked(image.pixels.data(), 144, 120, half.data(), 120, 144, unmasked.slots(), ImageSlots{},
                           ImageSlots{}, -1, -1, 0.3f, &q, 12);
  EXPECT_EQ(plain.bytes(), unmasked.bytes());
  Slot dualExpected, dualGot;
  float a = 0.0f, b = 0.0f;
  Nuvx::enhanceDualStage(maskedImage.pixels.data(), 144, 120, dualExpected.slots(), {}, {}, {}, {}, {}, -1, -1, 0.3f,
                         0.6f, &a, &b, 12);
  // The first score is also the entry selector, so the value left by the run above must be
  // cleared; otherwise the second run could use another radius. b needs no reset, being only an
  // output.
  a = 0.0f;
  EXPECT_EQ(1, Nuvx::enhanceDualStageMasked(image.pixels.data(), 144, 120, half.data(), 144, 120, dualGot.slots(), {},
                                            {}, {}, {}, {}, -1, -1, 0.3f, 0.6f, &a, &b, 12));
  EXPECT_EQ(dualExpected.bytes(), dualGot.bytes());
}

// A bright dot at (30, 10) of a 64 x 40 image, turned and zoomed about it:
// it lands at the output's centre; the same image about (10, 10) with a
// quarter turn puts the dot 20 zoomed pixels away along the turned axis.
TEST(StageFunctions, AlignImagePointsPlacesTheReferencePoint) {
  std::vector<std::uint8_t> pixels(64 * 40, 50);
  for (int y = 8; y <= 12; ++y)
    for (int x = 28; x <= 32; ++x) pixels[std::size_t(y) * 64 + std::size_t(x)] = 250;
  // Centre of the pixels above 200.
  auto brightest = [](const Slot& s) {
    // Averages the positions of the bright pixels, in whole pixels. With none found it returns
    // -100, which avoids a division by zero and makes the distance checks fail.
    long sx = 0, sy = 0, n = 0;
    for (int i = 0; i < s.width * s.height; ++i)
      if (s.pixels[i] > 200) sx += i % s.width, sy += i / s.width, ++n;
    return n ? std::pair<int, int>(int(sx / n), int(sy / n)) : std::pair<int, int>(-100, -100);
  };
  Slot centred;
  // At zoom 1 without a turn, output pixel (u, v) shows source pixel (30 + u - 10, 10 + v - 10),
  // so the middle (10, 10) of the 21 x 21 output falls on the dot.
  EXPECT_EQ(1, Nuvx::alignImagePoints(pixels.data(), 64, 40, 30.0f, 10.0f, 1.0f, 0.0f, 21, 21, 7, &centred.pixels,
                                      &centred.width, &centred.height));
  ASSERT_EQ(21, centred.width);
  EXPECT_EQ(250, centred.pixels[10 * 21 + 10]);
  EXPECT_EQ(50, centred.pixels[5 * 21 + 5]);  // source (25, 5)
  // About (2, 2): the output's corner reads (-8, -8), outside: the fill.
  Slot corner;
  EXPECT_EQ(1, Nuvx::alignImagePoints(pixels.data(), 64, 40, 2.0f, 2.0f, 1.0f, 0.0f, 21, 21, 7, &corner.pixels,
                                      &corner.width, &corner.height));
  EXPECT_EQ(7, corner.pixels[0]);
  // The opposite corner reads (2 + 10, 2 + 10) = (12, 12), which lies inside the source, on its
  // background.
  EXPECT_EQ(50, corner.pixels[20 * 21 + 20]);

  Slot turned;
  // An output of 101 x 101 has its middle at 50. The dot's centre lies 40 away and its zoomed half
  // side is about 5, so it still fits whichever way it turned.
  EXPECT_EQ(1, Nuvx::alignImagePoints(pixels.data(), 64, 40, 10.0f, 10.0f, 2.0f, 90.0f, 101, 101, 0, &turned.pixels,
                                      &turned.width, &turned.height));
  ASSERT_EQ(101, turned.width);
  const auto [x, y] = brightest(turned);
  // 20 pixels right of the reference, zoomed twice: 40 from the centre on
  // the vertical axis (which way follows the warp's turn).
  EXPECT_LE(std::abs(x - 50), 1);
  // The inner abs accepts both directions: y may be near 10 or near 90, with one pixel to spare.
  EXPECT_LE(std::abs(std::abs(y - 50) - 40), 1);

  // Bad requests leave the slots alone.
  Slot bad;
  // The refused requests are, in order, a null source, a zoom of 0, a reference point that is not
  // a number, an output width of 0 and an output width of 20000.
  EXPECT_EQ(0, Nuvx::alignImagePoints(nullptr, 64, 40, 1, 1, 1, 0, 8, 8, 0, &bad.pixels, &bad.width, &bad.height));
  EXPECT_EQ(0, Nuvx::alignImagePoints(pixels.data(), 64, 40, 1, 1, 0.0f, 0, 8, 8, 0, &bad.pixels, &bad.width,
                                      &bad.height));
  EXPECT_EQ(0, Nuvx::alignImagePoints(pixels.data(), 64, 40, NAN, 1, 1, 0, 8, 8, 0, &bad.pixels, &bad.width,
                                      &bad.height));
  EXPECT_EQ(0, Nuvx::alignImagePoints(pixels.data(), 64, 40, 1, 1, 1, 0, 0, 8, 0, &bad.pixels, &bad.width,
                                      &bad.height));
  EXPECT_EQ(0, Nuvx::alignImagePoints(pixels.data(), 64, 40, 1, 1, 1, 0, 20000, 8, 0, &bad.pixels, &bad.width,
                                      &bad.height));
  // One check after the five calls is enough, since they share the Slot and a delivered buffer
  // would still be there.
  EXPECT_EQ(nullptr, bad.pixels);
}

}  // namespace
