/*
 * Takes made-up grey pictures through the STA engine: an image and two feature points become a
 * probe blob and a gallery blob, the blobs are read back into templates, and verify turns a pair
 * of templates into a score. The tests require that blobs stay byte-identical when read and
 * written again, that colour with equal channels codes like grey, and that unusable input ends in
 * an exception with a known text. The helpers build the pictures, take ownership of the raw arrays
 * the engine hands out and reduce exceptions to their message. Each test makes its own engine, so
 * no state passes between tests.
 */
#include "sta/STAEngine.h"
#include "sta/STATemplates.h"

#include "CvaImage/ByteImage.h"
#include "CvaImage/Geometry.h"
#include "core/Exception.h"
#include "platform/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>

using namespace kqegm;

namespace {

constexpr int widthC = 400, heightC = 480;

// Texture with a few dark blobs, so blocks are neither uniform nor masked.
std::vector<uint8_t> facePixels(uint32_t seed) {
  // The output of mt19937 is fixed by the standard, so a seed stands for the same noise
  // everywhere. The seed changes nothing but the noise: two faces from different seeds share the
  // same blobs.
  std::mt19937 random(seed);
  std::vector<uint8_t> v(widthC * heightC);
  // The values run from 110 - 60 = 50 to 110 + 60 + 39 = 209, so the cast to a byte never wraps.
  for (int y = 0; y < heightC; ++y)
    for (int x = 0; x < widthC; ++x)
      v[y * widthC + x] = static_cast<uint8_t>(110 + 60 * std::sin(x * 0.09) * std::cos(y * 0.07) + random() % 40);
  return v;
}

// Owns the arrays of one createTemplates call. A part that was not asked for is a null pointer
// with size 0.
struct Blobs {
  std::unique_ptr<unsigned char[]> probe, gallery;
  unsigned probeSize = 0, gallerySize = 0;
};

// The two feature points lie 100 pixels apart and almost level, well inside the 400 x 480 picture.
Blobs create(const STAEngine& engine, const wtimg::Image* image, bool gallery = true, bool probe = true) {
  wtimg::FacialFeaturePoints points;
  points.setPoint(1, {150, 200});
  points.setPoint(5, {250, 201});
  unsigned char *p = nullptr, *g = nullptr;
  Blobs b;
  // The order differs within this call: the probe comes first among the outputs, the gallery first
  // among the flags.
  engine.createTemplates(image, &points, p, b.probeSize, g, b.gallerySize, gallery, probe);
  b.probe.reset(p);
  b.gallery.reset(g);
  return b;
}

// Two empty blobs count as equal, so a test that means to compare content has to check the sizes
// first.
bool sameBytes(const std::unique_ptr<unsigned char[]>& a, unsigned aSize, const std::unique_ptr<unsigned char[]>& b,
               unsigned bSize) {
  return aSize == bSize && (aSize == 0 || std::equal(a.get(), a.get() + aSize, b.get()));
}

// Understands the two kinds of exception the engine throws, its own class and plain texts;
// anything else passes through and fails the test. The part from "\nin " on names the place of the
// error and is cut off, so tests can compare the bare message.
std::string errorText(const std::function<void()>& f) {
  try {
    f();
  } catch (const kqxcp::Exception& e) {
    const std::string text = e.getMessage() ? e.getMessage() : "";
    return text.substr(0, text.find("\nin "));
  } catch (const char* text) {
    return text;
  }
  return "(nothing thrown)";
}

}  // namespace

TEST(STAEngineTest, GreyAndEqualChannelColourGiveTheSameTemplates) {
  const STAEngine engine;
  auto grey = facePixels(3);
  std::vector<uint8_t> colour(grey.size() * 3);
  // With three equal channels the order RGB or BGR has no influence, so both images must give
  // exactly the bytes of the grey one.
  for (size_t i = 0; i < grey.size(); ++i) colour[3 * i] = colour[3 * i + 1] = colour[3 * i + 2] = grey[i];
  wtimg::ByteImage greyImage(widthC, heightC, 1u, wtimg::channelSequenceGray, 0, grey.data(), wtimg::unitNone, 0, 0);
  wtimg::ByteImage rgb(widthC, heightC, 3u, wtimg::channelSequenceRgb, 0, colour.data(), wtimg::unitNone, 0, 0);
  wtimg::ByteImage bgr(widthC, heightC, 3u, wtimg::channelSequenceBgr, 0, colour.data(), wtimg::unitNone, 0, 0);
  const Blobs fromGrey = create(engine, &greyImage);
  // Without these checks sameBytes would accept empty blobs on both sides.
  ASSERT_GT(fromGrey.gallerySize, 0u);
  ASSERT_GT(fromGrey.probeSize, 0u);
  // The casts give both pointers one type; a braced list of two different pointer types would not
  // compile here.
  for (const wtimg::Image* image : {static_cast<const wtimg::Image*>(&rgb), static_cast<const wtimg::Image*>(&bgr)}) {
    const Blobs fromColour = create(engine, image);
    EXPECT_TRUE(sameBytes(fromColour.gallery, fromColour.gallerySize, fromGrey.gallery, fromGrey.gallerySize));
    EXPECT_TRUE(sameBytes(fromColour.probe, fromColour.probeSize, fromGrey.probe, fromGrey.probeSize));
  }
  // Each part alone equals its part of the pair; nothing asked: two null blobs.
  const Blobs galleryOnly = create(engine, &greyImage, true, false);
  EXPECT_TRUE(sameBytes(galleryOnly.gallery, galleryOnly.gallerySize, fromGrey.gallery, fromGrey.gallerySize));
  EXPECT_EQ(galleryOnly.probe, nullptr);
  EXPECT_EQ(galleryOnly.probeSize, 0u);
  const Blobs none = create(engine, &greyImage, false, false);
  EXPECT_EQ(none.gallery, nullptr);
  EXPECT_EQ(none.gallerySize, 0u);
  EXPECT_EQ(none.probe, nullptr);
}

TEST(STAEngineTest, BlobsReadBackToTheSameScoreAndBadInputIsRefused) {
  const STAEngine engine;
  auto pixels = facePixels(5);
  wtimg::ByteImage image(widthC, heightC, 1u, wtimg::channelSequenceGray, 0, pixels.data(), wtimg::unitNone, 0, 0);
  const Blobs b = create(engine, &image);
  std::unique_ptr<RD::STAGalleryTemplate> gallery(engine.readGalleryFromBlob(b.gallery.get(), b.gallerySize));
  std::unique_ptr<RD::STAProbeTemplate> probe(engine.readProbeFromBlob(b.probe.get(), b.probeSize));
  // A template has one grid per configuration, in both the gallery and the probe.
  ASSERT_EQ(gallery->gridCount(), engine.configs().nConfigs());
  ASSERT_EQ(probe->gridCount(), engine.configs().nConfigs());
  const float score = engine.verify(gallery.get(), probe.get());
  EXPECT_GT(score, 0.0f);

  // Written again, the blobs are byte-identical and score the same.
  unsigned char* blob = nullptr;
  unsigned size = 0;
  engine.writeToBlob(gallery.get(), blob, size);
  // Takes over the array before blob is used for the probe below; otherwise the pointer to it
  // would be lost.
  std::unique_ptr<unsigned char[]> again(blob);
  EXPECT_TRUE(sameBytes(again, size, b.gallery, b.gallerySize));
  engine.writeToBlob(probe.get(), blob, size);
  std::unique_ptr<unsigned char[]> probeAgain(blob);
  EXPECT_TRUE(sameBytes(probeAgain, size, b.probe, b.probeSize));
  // By now size belongs to the probe blob, so the length comes from the first gallery blob, which
  // has the same bytes.
  std::unique_ptr<RD::STAGalleryTemplate> reread(engine.readGalleryFromBlob(again.get(), b.gallerySize));
  EXPECT_FLOAT_EQ(engine.verify(reread.get(), probe.get()), score);

  // Another face scores lower against this probe.
  auto otherPixels = facePixels(6);
  wtimg::ByteImage other(widthC, heightC, 1u, wtimg::channelSequenceGray, 0, otherPixels.data(), wtimg::unitNone, 0, 0);
  const Blobs o = create(engine, &other, true, false);
  std::unique_ptr<RD::STAGalleryTemplate> otherGallery(engine.readGalleryFromBlob(o.gallery.get(), o.gallerySize));
  EXPECT_LT(engine.verify(otherGallery.get(), probe.get()), score);

  // A gallery with one grid less than the probe; short and null blobs; no image.
  otherGallery->grids.pop_back();
  EXPECT_EQ(errorText([&] { engine.verify(otherGallery.get(), probe.get()); }), "Wrong size there\n");
  // A probe that did not come from the engine is not tied to its configurations, and verify
  // refuses it.
  RD::STAProbeTemplate unbound;
  EXPECT_EQ(errorText([&] { engine.verify(gallery.get(), &unbound); }), "No factory here\n");
  // Nothing, half and all but the last byte: each cut must be noticed, and the message must name
  // the length given. deleteClass frees the template should a read succeed after all.
  for (unsigned length : {0u, b.gallerySize / 2, b.gallerySize - 1})
    EXPECT_NE(errorText([&] { STAEngine::deleteClass(engine.readGalleryFromBlob(b.gallery.get(), length)); })
                  .find("STA template blob of " + std::to_string(length) + " bytes not read"),
              std::string::npos)
        << length;
  // A blob in a matcher's padded slot: the bytes after the templates are not read.
  std::vector<unsigned char> padded(b.gallery.get(), b.gallery.get() + b.gallerySize);
  // Adds at least one byte in every case: up to 4096 for a smaller blob, 16 more for a larger one.
  padded.resize(4096 > padded.size() ? 4096 : padded.size() + 16, 0);
  std::unique_ptr<RD::STAGalleryTemplate> inSlot(engine.readGalleryFromBlob(padded.data(), unsigned(padded.size())));
  EXPECT_FLOAT_EQ(engine.verify(inSlot.get(), probe.get()), score);
  EXPECT_NE(errorText([&] { STAEngine::deleteClass(engine.readProbeFromBlob(b.probe.get(), b.probeSize / 3)); }),
            "(nothing thrown)");
  // A null pointer has its own message, whatever length comes with it.
  EXPECT_EQ(errorText([&] { engine.readProbeFromBlob(nullptr, 10); }), "no STA template blob given");
  EXPECT_EQ(errorText([&] { create(engine, nullptr); }), "Cannot create STA template, image type not supported.");
  // Deleting a null template must do nothing. The cast is needed because a bare nullptr has no
  // template type.
  STAEngine::deleteClass(static_cast<RD::STAGalleryTemplate*>(nullptr));
}

TEST(STAEngineTest, VisualisationBlocksOfMatchedCellGroups) {
  const STAEngine engine;
  auto pixels = facePixels(5);
  wtimg::ByteImage image(widthC, heightC, 1u, wtimg::channelSequenceGray, 0, pixels.data(), wtimg::unitNone, 0, 0);
  const Blobs b = create(engine, &image);
  std::unique_ptr<RD::STAGalleryTemplate> gallery(engine.readGalleryFromBlob(b.gallery.get(), b.gallerySize));
  std::unique_ptr<RD::STAProbeTemplate> probe(engine.readProbeFromBlob(b.probe.get(), b.probeSize));
  // Two entries are put in beforehand so that the check after the refused call can tell that the
  // vector was left alone.
  std::vector<kqegm::ApiBlock> blocks(2);
  EXPECT_EQ(errorText([&] { engine.ScoreVisualizationGetSTAblocks(nullptr, probe.get(), blocks); }),
            "Incompatible template type for STA.");
  EXPECT_EQ(blocks.size(), 2u);
  engine.ScoreVisualizationGetSTAblocks(gallery.get(), probe.get(), blocks);
  // The same face: its cells agree in large groups, inside the normalised face.
  ASSERT_FALSE(blocks.empty());
  for (const kqegm::ApiBlock& block : blocks) {
    EXPECT_GE(block.score, 1.0f);
    EXPECT_EQ(block.score, std::floor(block.score));
    EXPECT_GT(block.width, 0.0f);
    // Positions count from the middle between the eyes in units of the eye distance. In the
    // canonical image of width 524 the eyes are at 134 and 390, so the middle is 262 and the
    // distance 256: the image reaches 262 / 256, about 1.02, to either side.
    EXPECT_GE(block.x, -262.0f / 256);
    EXPECT_LE(block.x + block.width, 262.0f / 256);
  }
}

// A failing call names the member it fails in and its source file; its line
// is the failing call's.
TEST(STAEngineTest, FailingCallsNameTheirMemberSourceAndLine) {
  const STAEngine engine;
  unsigned char* blob = nullptr;
  unsigned size = 0;
  std::vector<ApiBlock> blocks;
  const char* const source = "EGM/src/STAEngine";
  const char* const file = "FaceSTA/src/STAEngine.cpp";
  // The casts on nullptr choose between the probe and the gallery overload of writeToBlob; both
  // share one member name and differ in the message.
  const std::vector<platform::testsupport::OriginCase> cases = {
      {"probe blob", [&] { engine.writeToBlob(static_cast<const RD::STAProbeTemplate*>(nullptr), blob, size); },
       "kqegm::STAEngine::writeToBlob", source, file, 0, "no STA probe template given"},
      {"gallery blob", [&] { engine.writeToBlob(static_cast<const RD::STAGalleryTemplate*>(nullptr), blob, size); },
       "kqegm::STAEngine::writeToBlob", source, file, 0, "no STA gallery template given"},
      {"read gallery", [&] { engine.readGalleryFromBlob(nullptr, 0); }, "kqegm::STAEngine::readGalleryFromBlob",
       source, file, 0, "fromBlob<"},
      {"read probe", [&] { engine.readProbeFromBlob(nullptr, 0); }, "kqegm::STAEngine::readProbeFromBlob", source,
       file, 0, "fromBlob<"},
      {"blocks", [&] { engine.ScoreVisualizationGetSTAblocks(nullptr, nullptr, blocks); },
       "kqegm::STAEngine::ScoreVisualizationGetSTAblocks", source, file, 0, "Incompatible template type for STA."},
  };
  // Comparing with an empty list prints all mismatches at once instead of stopping at the first
  // case. The file names in the cases are relative to the directory given here.
  EXPECT_EQ(platform::testsupport::originMismatches<kqxcp::Exception>(
                cases, std::filesystem::path(STATION_SOURCE_DIR) / "Modules/CvaFace"),
            std::vector<std::string>{});
}
