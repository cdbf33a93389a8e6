// Extraction and match entry points on synthetic prints and small fixtures.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "../src/Context.h"
#include "DriverTestSupport.h"
#include "StandIns.h"
#include "finger7/AnsiRecordWriter.h"
#include "finger7/ByteFields.h"
#include "finger7/Envelope.h"
#include "finger7/TemplateConversion.h"
#include "platform/common/CrtRandom.h"

namespace finger7::entrytest {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// Closes its context when a test ends, also when an ASSERT leaves the test early. A context per
// test keeps galleries and switches from leaking between tests.
struct Context {
  RqMContext* ctx = nullptr;
  explicit Context(int mode = 0) { EXPECT_EQ(RqMinitSDKEx(&ctx, mode), 0); }
  ~Context() { RqMcloseSDK(&ctx); }
  operator RqMContext*() const { return ctx; }
  RqMContext* operator->() const { return ctx; }
};

// Holds one extraction: the result code, the used length, the quality and the buffer.
struct Made {
  int result = 0, length = 0;
  std::uint8_t quality = 0;
  Bytes bytes;  // the type's whole buffer
};

Made Process(RqMContext* ctx, const Bytes& pixels, int width, int height, unsigned type, bool palm = false,
             int impression = 0) {
  Made m;
  // The buffer is zeroed at the type's full size, so bytes past the used length are the same from
  // run to run.
  m.bytes.assign(TemplateTypeSize(type), 0);
  // The finger and palm entries share one signature, which lets a single call serve both.
  m.result = (palm ? RqPprocess : RqMprocess)(ctx, pixels.data(), width, height, 500, 2, impression, type,
                                              m.bytes.data(), &m.length, &m.quality);
  return m;
}

// One synthetic print and a shifted, slightly different one.
const Bytes& Print() {
  // Built on first use and then shared, since the tests only read it.
  static const Bytes p = drivertest::SyntheticPrint(320, 360);
  return p;
}
const Bytes& OtherPrint() {
  // Only the oval shrinks, from 0.42 to 0.38. The ridge pattern does not depend on it, so pixels
  // inside the smaller oval equal those of the first print.
  static const Bytes p = drivertest::SyntheticPrint(320, 360, 0.38);
  return p;
}

TEST(Finger7Extraction, ArgumentsAndUnsupportedTypes) {
  Context ctx;
  const Bytes& px = Print();
  Bytes out(TemplateTypeSize(7));
  int length = 0;
  std::uint8_t q = 0;
  struct Case {
    decltype(&RqMprocess) f;
    unsigned type;
    int expected;
  };
  // The finger entry answers -5 to every type it cannot write. The palm entry answers -4 to 18,
  // which is out of range, and -5 to 13, which is a valid type that cannot be extracted.
  for (const Case c : {Case{RqMprocess, 13, -5}, Case{RqMprocess, 18, -5}, Case{RqMprocess, 40, -5},
                       Case{RqPprocess, 18, -4}, Case{RqPprocess, 13, -5}})
    EXPECT_EQ(c.f(ctx, px.data(), 320, 360, 500, 1, 0, c.type, out.data(), &length, &q), c.expected) << c.type;
  EXPECT_EQ(RqMprocess(ctx, nullptr, 320, 360, 500, 1, 0, 0, out.data(), &length, &q), -4);
  EXPECT_EQ(RqMprocess(ctx, px.data(), 0, 360, 500, 1, 0, 0, out.data(), &length, &q), -4);
  EXPECT_EQ(RqMprocess(ctx, px.data(), 320, 360, -1, 1, 0, 0, out.data(), &length, &q), -4);
  EXPECT_EQ(RqMprocess(ctx, px.data(), 320, 360, 500, 1, 0, 0, nullptr, &length, &q), -4);
  EXPECT_EQ(RqMprocess(nullptr, px.data(), 320, 360, 500, 1, 0, 0, out.data(), &length, &q), -4);
  float confidence = 0.0f;
  const nbistest::ScopedNbisFolder noNbis(nullptr);
  EXPECT_EQ(RqMextractNFIQ(px.data(), 320, 360, 500, &length, &confidence), -7);  // no NBIS here
  // The null image is reported as -4 even though NBIS is absent, so arguments are checked before
  // the program is looked for.
  EXPECT_EQ(RqMextractNFIQ(nullptr, 320, 360, 500, &length, nullptr), -4);
  EXPECT_EQ(RqMloadTemplateIntegral(), -7);
  EXPECT_EQ(RqMmatchTemplateIntegral(), -7);
}

// NFIQ by NBIS's nfiq program where NBIS_BIN names it: its class and
// confidence, its own negative codes, -7 for an image it cannot rate.
TEST(Finger7Extraction, NfiqThroughTheInstalledProgram) {
  nbistest::StandInFolder bin;
  bin.Program("nfiq", "[ \"$1 $2 $3\" = \"-v -raw 320,360,8,500\" ] || exit 255\necho '0.1 0.2'\necho '2 0.71'");
  const nbistest::ScopedNbisFolder nbis(bin.path().c_str());
  const std::vector<std::uint8_t> px(320 * 360, 90);
  int nfiq = 0;
  float confidence = 0.0f;
  EXPECT_EQ(RqMextractNFIQ(px.data(), 320, 360, 500, &nfiq, &confidence), 0);
  EXPECT_EQ(nfiq, 2);
  EXPECT_FLOAT_EQ(confidence, 0.71f);
  // The changed resolution no longer matches, so the program exits with 255, which read as a
  // signed byte is -1.
  EXPECT_EQ(RqMextractNFIQ(px.data(), 320, 360, 1000, &nfiq, &confidence), -1);
  EXPECT_EQ(RqMextractNFIQ(px.data(), 320, 200, 500, &nfiq, &confidence), -7);
}

// Every type the entry point writes, read back by the information export.
TEST(Finger7Extraction, EveryTypeFromOneImage) {
  Context ctx;
  // Type 13 cannot be extracted, and type 17 is text, which is checked at the end of the test.
  for (unsigned type : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 14u, 15u, 16u}) {
    SCOPED_TRACE(type);
    const Made m = Process(ctx, Print(), 320, 360, type);
    ASSERT_EQ(m.result, 0);
    EXPECT_GT(m.length, 0);
    EXPECT_LE(std::size_t(m.length), TemplateTypeSize(type));
    int verdict = -1;
    // These six types are only checked for result and length, not passed to RqMvalidateTemplate.
    const bool cardBlock = type == 5 || type == 6 || type == 8 || type == 9 || type == 11 || type == 12;
    if (!cardBlock) {
      EXPECT_EQ(RqMvalidateTemplate(m.bytes.data(), int(type), &verdict), 0);
    }
  }
  const Made vunta = Process(ctx, Print(), 320, 360, 0), fourteen = Process(ctx, Print(), 320, 360, 14);
  int version = 0, subVersion = 0;
  ASSERT_NE(FindFG6PayloadVersion(fourteen.bytes, &version, &subVersion), nullptr);
  EXPECT_EQ(subVersion, 1);
  // The engine template follows the envelope. Its 32-bit length is at offset 0 and its 16-bit
  // minutia count at offset 11.
  const std::uint8_t* payload = vunta.bytes.data() + kEnvelopeSize;
  const int count = ReadU16(payload + 11);
  const int templateLength = int(ReadU32(payload));
  // Type 14 carries the same engine template as type 0, but 16 bytes per minutia take the place of
  // the trailer.
  EXPECT_EQ(fourteen.length, int(kEnvelopeSize) + templateLength + 16 * count);
  EXPECT_EQ(vunta.length, int(kEnvelopeSize + kTrailerSize) + templateLength);
  for (int k = 0; k < count; ++k)
    for (int s = 0; s < 8; ++s) {
      // Each minutia has eight entries of two bytes, so entry 3 of minutia 2 starts 16 x 2 + 2 x 3
      // = 38 bytes after the template.
      const std::uint8_t* e = fourteen.bytes.data() + kEnvelopeSize + templateLength + 16 * k + 2 * s;
      // 0xFF marks an empty entry, whose second byte must be 0. A used entry names a minutia by
      // its index, which has to stay below the count.
      if (e[0] == 0xFF) {
        EXPECT_EQ(e[1], 0);
      } else {
        EXPECT_LT(e[0], count);
        EXPECT_TRUE(e[1] >= 1 && e[1] <= 15) << int(e[1]);
      }
    }
  int mask = 0, v[7] = {};
  char pattern = 0;
  ASSERT_EQ(RqMgetTemplateInfo(vunta.bytes.data(), 0, &mask, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &pattern), 0);
  // Width, height and resolution must come back exactly as they were passed to extraction.
  EXPECT_EQ(v[2], 320);
  EXPECT_EQ(v[3], 360);
  EXPECT_EQ(v[4], 500);
  const Made text = Process(ctx, Print(), 320, 360, 17);  // examiner text with the skeleton field
  ASSERT_EQ(text.result, 0);
  EXPECT_EQ(std::string(text.bytes.begin(), text.bytes.begin() + 6), "9.001:");
  // The literal is split because a hex escape takes every hex digit that follows; joined, the 9
  // would become part of the escape.
  EXPECT_NE(std::string(text.bytes.begin(), text.bytes.end()).find("\x1d" "9.372:"), std::string::npos);
}

TEST(Finger7Extraction, LargeImagesArePreCroppedOnlyForFingers) {
  Context ctx;
  // The oval reaches 200 pixels to each side of the centre and 230 up and down, so wide margins
  // are left for the crop to remove on the left and at the top.
  const Bytes big = drivertest::SyntheticPrint(1000, 1000, 0.2);
  int present = 0, x = 0, y = 0;
  const Made finger = Process(ctx, big, 1000, 1000, 0);
  ASSERT_EQ(finger.result, 0);
  ASSERT_EQ(RqMgetCropOffset(&present, 0, finger.bytes.data(), &present, &x, &y), 0);
  EXPECT_EQ(present, 1);
  EXPECT_GT(x, 0);
  EXPECT_GT(y, 0);
  int cx = -1, cy = -1;
  // The offsets can be had without extracting and must equal those stored in the template, or
  // coordinates could not be mapped back to the full image.
  EXPECT_EQ(RqMcreateCropOffset(ctx, big.data(), 1000, 1000, 500, &cx, &cy), 0);
  EXPECT_EQ(cx, x);
  EXPECT_EQ(cy, y);
  // The palm entry keeps the whole image: both offsets are 0 and the template still records a
  // width of 1000.
  const Made palm = Process(ctx, big, 1000, 1000, 0, true);
  ASSERT_EQ(palm.result, 0);
  ASSERT_EQ(RqMgetCropOffset(&present, 0, palm.bytes.data(), &present, &x, &y), 0);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(ReadU16(palm.bytes.data() + kEnvelopeSize + 52), 1000);
  // This image is small enough to stay whole. The variables still hold the earlier offsets, so the
  // zeros must be written by this call.
  EXPECT_EQ(RqMcreateCropOffset(ctx, Print().data(), 320, 360, 500, &cx, &cy), 0);
  EXPECT_EQ(cx, 0);
  EXPECT_EQ(cy, 0);
}

TEST(Finger7Extraction, MaskAndDibVariants) {
  Context ctx;
  Bytes out(TemplateTypeSize(0));
  int length = 0;
  std::uint8_t q = 0;
  // One mask byte covers a block of 8 x 8 pixels: 320 / 8 = 40 columns and 360 / 8 = 45 rows.
  const Bytes mask(45 * 40, 0);
  EXPECT_EQ(RqMprocessWithROI(ctx, Print().data(), 320, 360, 500, mask.data(), 40, 45, 1, 0, 0, out.data(), &length, &q), 0);
  // The driver outlives the call, so a mask size left behind would affect the next extraction that
  // has no mask.
  EXPECT_EQ(ctx->engine->Driver()->extractor().gridWidth, 0);  // mask size cleared again
  // 800 x 801 is 640800 cells, more than this buffer holds, so the refusal has to come from the
  // dimensions before the mask is read.
  const Bytes large(640001, 0);
  EXPECT_EQ(RqMprocessWithROI(ctx, Print().data(), 320, 360, 500, large.data(), 800, 801, 1, 0, 0, out.data(), &length, &q), -4);
  EXPECT_EQ(RqMprocessWithROI(ctx, Print().data(), 320, 360, 500, mask.data(), -40, 45, 1, 0, 0, out.data(), &length, &q), -4);
  EXPECT_EQ(RqMprocessWithROI(ctx, Print().data(), 320, 360, 500, nullptr, 0, 0, 1, 0, 18, out.data(), &length, &q), -5);
  // The 1064 bytes are the 40-byte header and the 1024-byte palette. A width of 320 divides by
  // four, so the rows need no padding.
  int size = 1064 + 320 * 360;
  Bytes dib(static_cast<std::size_t>(size));
  ASSERT_EQ(RqMformatDIB(Print().data(), 320, 360, 500, &size, dib.data()), 0);
  Bytes viaDib(TemplateTypeSize(0));
  int dibLength = 0;
  ASSERT_EQ(RqMprocessDIB(ctx, dib.data(), 320, 360, 500, 2, 0, 0, viaDib.data(), &dibLength, &q), 0);
  const Made raw = Process(ctx, Print(), 320, 360, 0);
  ASSERT_EQ(dibLength, raw.length);
  // The same template apart from the crop flag (set by every raw-image entry).
  EXPECT_EQ(ReadU16(viaDib.data() + kEnvelopeSize + 11), ReadU16(raw.bytes.data() + kEnvelopeSize + 11));
  Context matching(2);
  EXPECT_EQ(RqMprocessDIB(matching, dib.data(), 320, 360, 500, 2, 0, 0, viaDib.data(), &dibLength, &q), -3);
  EXPECT_EQ(RqPprocessDIB(matching, dib.data(), 320, 360, 500, viaDib.data(), &dibLength, &q), -3);
}

// Type 2 written from the extractor's minutiae, checked by the outside parser.
TEST(Finger7Extraction, AnsiRecordFromMinutiae) {
  const AnsiView view{320, 360, 3, 1, 77};
  const Bytes empty = WriteAnsiRecord({}, view);
  // A record without minutiae is 30 bytes of header and 2 bytes after the minutiae; each minutia
  // adds 6 between them.
  ASSERT_EQ(empty.size(), 32u);
  EXPECT_EQ(std::memcmp(empty.data(), "FMR\0 20\0", 8), 0);
  EXPECT_EQ(ReadU16BE(empty.data() + 8), 32);
  EXPECT_EQ(empty[26], 3);
  EXPECT_EQ(empty[27], 1);
  EXPECT_EQ(empty[28], 77);
  EXPECT_EQ(empty[29], 0);
  // Out-of-range view values do not fail: 12 is written as 0 in byte 26, while 9 is lowered to 3
  // in byte 27.
  EXPECT_EQ(WriteAnsiRecord({}, {320, 360, 12, 9, 0})[26], 0);
  EXPECT_EQ(WriteAnsiRecord({}, {320, 360, 12, 9, 0})[27], 3);

  // 300 minutiae on a circle around (200, 200): all sorted by their angle,
  // the first 250 written.
  std::vector<FeatureRecord> ring(300);
  for (int k = 0; k < 300; ++k) {
    // 7 and 300 share no factor, so k * 7 % 300 visits each of the 300 angles once but out of
    // order, which gives the writer something to sort.
    const double a = 2 * 3.14159265358979 * ((k * 7) % 300) / 300.0;
    ring[std::size_t(k)].x = int(std::lround(200 + 100 * std::cos(a)));
    ring[std::size_t(k)].y = int(std::lround(200 + 100 * std::sin(a)));
    ring[std::size_t(k)].b[0] = std::uint8_t(k % 2);
    ring[std::size_t(k)].b[3] = std::uint8_t(k % 180);
  }
  const Bytes r = WriteAnsiRecord(ring, view);
  ASSERT_EQ(r.size(), 32u + 6 * 250);
  EXPECT_EQ(r[29], 250);
  int previous = -1000;
  for (int k = 0; k < 250; ++k) {
    const std::uint8_t* m = r.data() + 30 + 6 * k;
    // The mask drops the top two bits, which are not part of the coordinate.
    const int x = ReadU16BE(m) & 0x3FFF, y = ReadU16BE(m + 2) & 0x3FFF;
    const int angle = int(std::atan2(200.0 - y, 200.0 - x) * 180 / 3.1415 + 0.5);
    // Equal angles are allowed, because rounding to whole pixels and whole degrees can make
    // neighbours coincide.
    EXPECT_GE(angle, previous) << k;
    previous = angle;
  }
  // The points lie 1.2 degrees apart, so 250 of them span about 300 degrees, from near -180 to
  // near 120.
  EXPECT_LT(previous, 180);  // the angles from 180 down were dropped

  // The outside check comes last, so a machine without Python still runs all the checks above
  // before the skip.
  if (std::system("/usr/bin/python3 -c pass") != 0) GTEST_SKIP() << "/usr/bin/python3 is missing";
  const fs::path file = fs::temp_directory_path() / ("finger7-ansi-" + std::to_string(getpid()));
  for (const Bytes* record : {&empty, &r}) {
    // The temporary stream is closed when this statement ends, so the script reads a complete
    // file. Opening it again replaces the record before.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(record->data()), std::streamsize(record->size()));
    const std::string command = "/usr/bin/python3 " STATION_SOURCE_DIR "/engines/finger7/tests/fmr_reference.py check ansi " + file.string() + " >/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
  }
  fs::remove(file);
}

// The scores start at -1 so that a score left unwritten differs from a real 0.
struct Scores {
  int result = 0;
  float s1 = -1, s2 = -1, s3 = -1;
};

Scores Match(RqMContext* ctx, const Made& gallery, unsigned galleryType, const Made& probe, unsigned probeType) {
  Scores s;
  s.result = RqMmatch(ctx, gallery.bytes.data(), galleryType, probe.bytes.data(), probeType, &s.s1, &s.s2, &s.s3);
  return s;
}

TEST(Finger7Match, EngineProbeAgainstAnAnsiGallery) {
  Context ctx;
  const Made ansi = Process(ctx, Print(), 320, 360, 2), vunta = Process(ctx, Print(), 320, 360, 0);
  const Scores s = Match(ctx, ansi, 2, vunta, 0);
  ASSERT_EQ(s.result, 0);
  EXPECT_EQ(s.s1, 0);
  EXPECT_EQ(s.s2, 0);
  // Neither score finds a match, yet the fused score is not simply set to 0: it is what the
  // context's own scoring makes of two mapped zeros.
  EXPECT_FLOAT_EQ(s.s3, ctx->scoring.Fuse(ctx->scoring.Map(2, 0), ctx->scoring.Map(2, 0)));
  const Scores self = Match(ctx, vunta, 0, vunta, 0);
  ASSERT_EQ(self.result, 0);
  EXPECT_GT(self.s1, 0);
  EXPECT_GT(self.s2, 0);
  EXPECT_GT(self.s3, 0);
  float s1, s2, s3;
  EXPECT_EQ(RqMmatchEx(ctx, vunta.bytes.data(), 18, &s1, &s2, &s3), -4);
  EXPECT_EQ(RqMmatchEx(ctx, nullptr, 0, &s1, &s2, &s3), -4);
  EXPECT_EQ(RqMloadTemplate(ctx, 18, vunta.bytes.data()), -4);
  Bytes broken = vunta.bytes;
  // One changed byte in the envelope is enough for a refusal, both as a gallery here and as a
  // probe below.
  broken[1] ^= 0xFF;  // envelope magic
  EXPECT_EQ(RqMloadTemplate(ctx, 0, broken.data()), -4);
  // The failed load above left no gallery. One is loaded again so that the refusal below is about
  // the broken probe and not the missing gallery.
  ASSERT_EQ(RqMloadTemplate(ctx, 0, vunta.bytes.data()), 0);
  EXPECT_EQ(RqMmatchEx(ctx, broken.data(), 0, &s1, &s2, &s3), -4);
  // Both exports must hand out the same list, not two copies of it.
  const RqMPairList* mode2 = RqMGetMode2MatchingPairs(ctx);
  ASSERT_NE(mode2, nullptr);
  EXPECT_EQ(RqMGetMode2MatchingPairsPointer(ctx), mode2);
}

// Images without ridges make no template of any type: -8, no usable fingerprint.
TEST(Finger7Extraction, ImagesWithoutAFingerprintAnswerMinusEight) {
  Bytes noise(500 * 500);
  // The fixed seed gives the same noise on every run; each pixel takes bits 16 to 23 of the
  // generator's output.
  platform::CrtRandom random(1);
  for (std::uint8_t& pixel : noise) pixel = std::uint8_t(random.step() >> 16);
  const std::pair<const char*, Bytes> images[] = {
      {"white", Bytes(500 * 500, 255)}, {"black", Bytes(500 * 500, 0)}, {"grey", Bytes(500 * 500, 128)}, {"noise", noise}};
  Context ctx;
  for (const auto& [name, pixels] : images)
    for (unsigned type : {0u, 2u, 7u, 10u, 17u}) {
      const Made m = Process(ctx, pixels, 500, 500, type);
      EXPECT_EQ(m.result, -8) << name << " type " << type;
      // The length must be 0 as well, so a caller that looks only at the length does not take the
      // buffer for a template.
      EXPECT_EQ(m.length, 0) << name << " type " << type;
    }
}

// A load that fails leaves no gallery: every match answers -3 with zero
// scores instead of the previous gallery's, until a load succeeds again.
TEST(Finger7Match, FailedLoadLeavesNoGallery) {
  Context ctx;
  const Made vunta = Process(ctx, Print(), 320, 360, 0), ansi = Process(ctx, Print(), 320, 360, 2);
  ASSERT_EQ(vunta.result, 0);
  ASSERT_EQ(ansi.result, 0);
  Bytes random(TemplateTypeSize(0));
  platform::CrtRandom draws(12345);
  for (std::uint8_t& b : random) b = std::uint8_t(draws.step() >> 16);
  struct Case {
    const char* name;
    unsigned type;
    Bytes gallery;
  };
  const Case cases[] = {{"zeroed engine template", 0, Bytes(TemplateTypeSize(0), 0)},
                        {"random engine template", 0, random},
                        {"zeroed ANSI record", 2, Bytes(TemplateTypeSize(2), 0)},
                        {"type out of range", 18, vunta.bytes}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float s1 = -1, s2 = -1, s3 = -1;
    // Each case first loads a good gallery and scores above 0 with it, so there is something that
    // the failed load could wrongly leave behind.
    ASSERT_EQ(RqMloadTemplate(ctx, 0, vunta.bytes.data()), 0);
    ASSERT_EQ(RqMmatchEx(ctx, vunta.bytes.data(), 0, &s1, &s2, &s3), 0);
    ASSERT_GT(s3, 0);
    // The cases fail with different codes, so it matters only that the load does not succeed.
    EXPECT_NE(RqMloadTemplate(ctx, c.type, c.gallery.data()), 0);
    for (unsigned probeType : {0u, 2u}) {
      const Bytes& probe = probeType == 0 ? vunta.bytes : ansi.bytes;
      // Set back to -1 before each call, so the zeros must come from that call and not from the
      // one before.
      s1 = s2 = s3 = -1;
      EXPECT_EQ(RqMmatchEx(ctx, probe.data(), int(probeType), &s1, &s2, &s3), -3);
      EXPECT_EQ(s1, 0);
      EXPECT_EQ(s2, 0);
      EXPECT_EQ(s3, 0);
      s1 = s2 = s3 = -1;
      EXPECT_EQ(RqMmatchRqMEx(ctx, probe.data(), probeType, &s1, &s2, &s3), -3);
      EXPECT_EQ(s3, 0);
      s1 = -1;
      EXPECT_EQ(RqMmatchExFg5(ctx, probe.data(), probeType, &s1), -3);
      EXPECT_EQ(s1, 0);
    }
    int engineScore = -1;
    // This entry point differs from the other three: without a gallery it answers 0 and reports
    // the missing match through a score of 0.
    EXPECT_EQ(RqMVuntaMatchEx(ctx, vunta.bytes.data(), &engineScore), 0);
    EXPECT_EQ(engineScore, 0);
  }
  float s1 = 0, s2 = 0, s3 = 0;
  // A later good load restores matching, so one bad template does not spoil the context.
  ASSERT_EQ(RqMloadTemplate(ctx, 2, ansi.bytes.data()), 0);
  EXPECT_EQ(RqMmatchEx(ctx, ansi.bytes.data(), 2, &s1, &s2, &s3), 0);
  EXPECT_GT(s2, 0);
}

// A template in read-only memory loads and matches with its stored angle
// offset switched off for the call (the offset is cleared in a copy).
TEST(Finger7Match, CallerTemplatesAreNeverWritten) {
  Context ctx;
  Made vunta = Process(ctx, Print(), 320, 360, 0);
  // The stored confidence of 0 is below the default minimum of 1, so matching has to leave out the
  // offset of 40. This is the path that would tempt the code to clear it in the caller's bytes.
  ASSERT_EQ(RqMStoreAngleOfstAndTol(nullptr, 40, 30, 0, vunta.bytes.data()), 0);  // confidence 0: not used
  const long page = sysconf(_SC_PAGESIZE);
  // Protection works on whole pages, so the size is rounded up: with pages of 4096 bytes, 10000
  // would become 12288.
  const std::size_t size = (vunta.bytes.size() + std::size_t(page) - 1) / std::size_t(page) * std::size_t(page);
  void* area = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(area, MAP_FAILED);
  std::memcpy(area, vunta.bytes.data(), vunta.bytes.size());
  // The protection goes on after the copy. From here a write to the template stops the process,
  // even one that would later be undone and so escape the comparison at the end.
  ASSERT_EQ(mprotect(area, size, PROT_READ), 0);
  float s1 = 0, s2 = 0, s3 = 0;
  EXPECT_EQ(RqMloadTemplate(ctx, 0, area), 0);
  EXPECT_EQ(RqMmatchEx(ctx, area, 0, &s1, &s2, &s3), 0);
  EXPECT_GT(s1, 0);
  EXPECT_EQ(RqMmatchRqMEx(ctx, area, 0, &s1, &s2, &s3), 0);
  EXPECT_EQ(RqMmatchExFg5(ctx, area, 0, &s1), 0);
  EXPECT_EQ(std::memcmp(area, vunta.bytes.data(), vunta.bytes.size()), 0);
  munmap(area, size);
}

// The fused score of two ANSI templates does not depend on what the context
// matched before.
TEST(Finger7Match, FusedScoresDoNotDependOnEarlierCalls) {
  // Each template comes from a context of its own that is closed again, so the two matching
  // contexts below differ only in what they did before.
  const Made a = [] { Context c; return Process(c, Print(), 320, 360, 2); }();
  const Made b = [] { Context c; return Process(c, OtherPrint(), 320, 360, 2); }();
  Context fresh;
  const Scores first = Match(fresh, a, 2, b, 2);
  ASSERT_EQ(first.result, 0);
  Context used;
  const Made v = Process(used, OtherPrint(), 320, 360, 0);
  // An extraction and a type-0 match fill the second context with scores that the ANSI match must
  // not pick up.
  ASSERT_EQ(Match(used, v, 0, v, 0).result, 0);
  const Scores after = Match(used, a, 2, b, 2);
  ASSERT_EQ(after.result, 0);
  EXPECT_EQ(after.s2, first.s2);
  // Compared exactly, not within a tolerance, since the same input has to take the same arithmetic
  // path.
  EXPECT_EQ(after.s3, first.s3);
}

// An active search region needs the probe's image size; a type-7 probe has
// none and is matched whole.
TEST(Finger7Match, RegionNeedsAKnownImageSize) {
  Context ctx;
  const Made g = Process(ctx, Print(), 320, 360, 7), p = Process(ctx, OtherPrint(), 320, 360, 7);
  const Scores whole = Match(ctx, g, 7, p, 7);
  ASSERT_EQ(whole.result, 0);
  // Covers only a part of the image, so applying it could change the score.
  const RqMSearchRegion half{1, 0, 0, 50, 50};
  ASSERT_EQ(RqMsetSearchROIParams(ctx, &half), 0);
  const Scores regional = Match(ctx, g, 7, p, 7);
  ASSERT_EQ(regional.result, 0);
  EXPECT_EQ(regional.s2, whole.s2);
  // The switch is still on, so the equal score comes from passing over the region for this probe
  // and not from switching it off.
  EXPECT_TRUE(ctx->engine->Comparator()->switches().roiOn);
}

// Search mode 1 runs the latent match; above a fused 2.0 it runs it again
// with the latent switch cleared.
TEST(Finger7Match, SearchModeOneRerunsAboveTwo) {
  Context ctx;
  const Made g = Process(ctx, Print(), 320, 360, 0), p = Process(ctx, OtherPrint(), 320, 360, 0);
  // The fourth value selects search mode 1; the others are the defaults.
  RqMSearchParams params{25, 1, 25, 1, 1};
  ASSERT_EQ(RqMsetSearchParams(ctx, &params), 0);
  const Scores self = Match(ctx, g, 0, g, 0);
  ASSERT_EQ(self.result, 0);
  ASSERT_GT(self.s3, 2.0f);
  // The switch keeps the state of the last run, so 0 shows that the second run took place.
  EXPECT_EQ(ctx->engine->Comparator()->switches().latentSwitch, 0);
  // A probe without minutiae in common keeps the first run.
  const Made ansi = Process(ctx, Print(), 320, 360, 2);
  const Scores low = Match(ctx, g, 0, ansi, 2);
  ASSERT_EQ(low.result, 0);
  // The score of this pair is not fixed, so the switch is checked only when the result stayed at
  // or below 2.0 and the first run was kept.
  if (low.s3 <= 2.0f) {
    EXPECT_EQ(ctx->engine->Comparator()->switches().latentSwitch, 1);
  }
  float s1 = 0, s2 = 0, s3 = 0;
  // The gallery from the last Match call is still loaded, so only the probe is passed. The pair
  // list below is read after this latent match.
  EXPECT_EQ(RqMmatchRqMEx(ctx, p.bytes.data(), 0, &s1, &s2, &s3), 0);
  const RqMPairList* pairs = RqMGetMode1MatchingPairs(ctx);
  ASSERT_NE(pairs, nullptr);
  EXPECT_GE(pairs->header[3], 0);
}

}  // namespace finger7::entrytest
