// The engine context, its setters and the engine core object, through the
// exports; the context's fields are read through its definition.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>

#include "../src/Context.h"
#include "DriverTestSupport.h"
#include "finger7/MatchScores.h"

namespace finger7::contexttest {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// Owns one engine context for the length of a test: the constructor creates it in the given mode
// and the destructor closes it. The conversion lets the object go straight into the exports, while
// the arrow reaches the context's own fields. Creation is checked with EXPECT because a
// constructor cannot use the returning ASSERT macros.
struct ContextPtr {
  RqMContext* ctx = nullptr;
  explicit ContextPtr(int mode = 0) { EXPECT_EQ(RqMinitSDKEx(&ctx, mode), 0) << "mode " << mode; }
  ~ContextPtr() { RqMcloseSDK(&ctx); }
  RqMContext* operator->() const { return ctx; }
  operator RqMContext*() const { return ctx; }
};

// A synthetic print as a template of `type`; empty when extraction fails.
Bytes Extracted(RqMContext* ctx, unsigned type, int side = 300) {
  const Bytes pixels = drivertest::SyntheticPrint(side, side);
  // Called with two null pointers, the allocator's return value serves as the byte size of a
  // buffer for this type.
  int size = RqMallocateTemplateFmt(nullptr, nullptr, type), length = 0;
  Bytes out(std::size_t(size), 0);
  std::uint8_t quality = 0;
  // On success the whole type-sized buffer is returned, not cut to length, so a caller that needs
  // the used size must read it from the template itself.
  if (RqMprocess(ctx, pixels.data(), side, side, 500, 1, 0, type, out.data(), &length, &quality) != 0) return {};
  return out;
}

TEST(Finger7Context, CreationDefaultsAndTeardown) {
  ContextPtr ctx;
  // RqMloadTemplate refuses 18 as a type, so the initial value cannot be taken for a loaded
  // gallery.
  EXPECT_EQ(ctx->loadedType, 18);
  EXPECT_TRUE(ctx->engine->Tagged());
  const SearchParameters& s = ctx->engine->Search();
  // The engine holds a window of 50 where the export below reports a tolerance of 25. MatchWindow
  // likewise gives 50 for a gallery and a probe tolerance of 25 each.
  EXPECT_EQ(s.angle, 50);
  EXPECT_EQ(s.displacement, 25);
  // The value fits 25 x 500 / 25.4 = 492.1 with the fraction cut: a displacement in millimetres
  // turned into pixels at 500 ppi.
  EXPECT_EQ(s.displacementPixels, 492);
  RqMSearchParams p{};
  ASSERT_EQ(RqMgetSearchParams(ctx, &p), 0);
  EXPECT_EQ(p.rotationTolerance, 25);
  EXPECT_EQ(p.angleOffsetConfidence, 1);
  EXPECT_EQ(p.translationTolerance, 25);
  EXPECT_EQ(p.searchMode, 0);
  EXPECT_EQ(p.twoWayMatching, 1);
  EXPECT_EQ(RqMisUsedAngleOfstAndTol(ctx), 1);
  EXPECT_EQ(ctx->engine->Driver()->templateSize, 17);
  EXPECT_TRUE(ctx->engine->Driver()->keepState);
  EXPECT_EQ(ctx->engine->Comparator()->switches().useAngleOffset, 1);

  // Closing must accept both a pointer to a null context and a null pointer. There is nothing to
  // compare, so these calls pass by returning.
  RqMContext* none = nullptr;
  RqMcloseSDK(&none);
  RqMcloseSDK(nullptr);
  RqMContext* made = nullptr;
  ASSERT_EQ(RqMinitSDK(&made), 0);
  RqMcloseSDK(&made);
  // Closing also clears the caller's pointer, which makes a second close of the same variable
  // harmless.
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(RqMinitSDKEx(nullptr, 0), -4);
  // Modes 0 to 4 exist, so -1 and 5 test the values just outside each end. A refused mode must
  // leave the caller's pointer null.
  for (int mode : {-1, 5, 1000}) {
    RqMContext* c = nullptr;
    EXPECT_EQ(RqMinitSDKEx(&c, mode), -4) << mode;
    EXPECT_EQ(c, nullptr);
  }
  // These structs cross the C interface, so their layout is part of it. Five bytes means the flag
  // and the four edges are single bytes without padding.
  EXPECT_EQ(sizeof(RqMSearchRegion), 5u);
  EXPECT_EQ(sizeof(RqMPairList), 5136u);
}

// What each mode can do: extract a type-0 template, load it, match it.
TEST(Finger7Context, ModesDecideWhatWorks) {
  // The templates come from a mode 0 context because modes 2 and 3 cannot extract, and each case
  // below needs both of them.
  ContextPtr maker(0);
  const Bytes vunta = Extracted(maker, 0), ansi = Extracted(maker, 2);
  ASSERT_FALSE(vunta.empty());
  ASSERT_FALSE(ansi.empty());
  struct Case {
    int mode, extract, loadVunta, matchEx;
  };
  // Mode 0 does everything. Modes 1 and 4 extract but answer 300 to a type-0 load and -3 to the
  // fused match; modes 2 and 3 load and match but answer -3 to extraction.
  for (const Case c : {Case{0, 0, 0, 0}, Case{1, 0, 300, -3}, Case{2, -3, 0, 0}, Case{3, -3, 0, 0}, Case{4, 0, 300, -3}}) {
    SCOPED_TRACE(c.mode);
    ContextPtr ctx(c.mode);
    const Bytes pixels = drivertest::SyntheticPrint(300, 300);
    Bytes out(RqMallocateTemplateFmt(nullptr, nullptr, 0));
    int length = 0;
    std::uint8_t quality = 0;
    EXPECT_EQ(RqMprocess(ctx, pixels.data(), 300, 300, 500, 1, 0, 0, out.data(), &length, &quality), c.extract);
    EXPECT_EQ(RqMloadTemplate(ctx, 0, vunta.data()), c.loadVunta);
    // Starting at -1 lets the zero check below prove that a refused match wrote its scores.
    float s1 = -1, s2 = -1, s3 = -1;
    // An ANSI gallery loads in every mode. It has to be in place before matching, because a
    // context without a gallery also answers -3 and would hide whether the mode was the cause.
    ASSERT_EQ(RqMloadTemplate(ctx, 2, ansi.data()), 0);
    EXPECT_EQ(RqMmatchEx(ctx, ansi.data(), 2, &s1, &s2, &s3), c.matchEx);
    if (c.matchEx != 0) {
      EXPECT_TRUE(s1 == 0 && s2 == 0 && s3 == 0);
    }
    EXPECT_EQ(RqMmatchRqMEx(ctx, ansi.data(), 2, &s1, &s2, &s3), c.matchEx);
    float legacy = -1;
    // The legacy match works in all five modes. Its positive score also proves that the gallery
    // was loaded when the fused match above was refused.
    EXPECT_EQ(RqMmatchExFg5(ctx, ansi.data(), 2, &legacy), 0);
    EXPECT_GT(legacy, 0);
    const int reverse = RqMsetReverseLatentMatching(ctx, 1);
    EXPECT_EQ(reverse, c.mode == 1 || c.mode == 4 ? -4 : 0);
  }
}

TEST(Finger7Context, SearchParametersAndRegion) {
  ContextPtr ctx;
  // Search mode 3 is invalid while the other fields are usable, which shows how much of a refused
  // call takes effect.
  RqMSearchParams p{40, 2, 30, 3, 0};
  EXPECT_EQ(RqMsetSearchParams(ctx, &p), -4);
  RqMSearchParams got{};
  RqMgetSearchParams(ctx, &got);
  // The refusal is not a rollback: the tolerances and the confidence are already stored, while
  // search mode and two-way matching keep their defaults of 0 and 1. A caller that gets -4 cannot
  // assume its old settings.
  EXPECT_EQ(got.rotationTolerance, 40);
  EXPECT_EQ(got.angleOffsetConfidence, 2);
  EXPECT_EQ(got.translationTolerance, 30);
  EXPECT_EQ(got.searchMode, 0);
  EXPECT_EQ(got.twoWayMatching, 1);
  p.searchMode = 2;
  EXPECT_EQ(RqMsetSearchParams(ctx, &p), 0);
  RqMgetSearchParams(ctx, &got);
  EXPECT_EQ(got.searchMode, 2);
  EXPECT_EQ(got.twoWayMatching, 0);
  EXPECT_EQ(RqMsetSearchParams(ctx, nullptr), -4);
  EXPECT_EQ(RqMgetSearchParams(nullptr, &got), -4);

  // The reference stays bound to the comparator's live switches, so each later setter call shows
  // through it without fetching them again.
  const ComparatorSwitches& sw = ctx->engine->Comparator()->switches();
  const RqMSearchRegion on{1, 10, 20, 60, 70};
  ASSERT_EQ(RqMsetSearchROIParams(ctx, &on), 0);
  EXPECT_TRUE(sw.roiOn);
  EXPECT_EQ(sw.roi, (std::array<std::uint8_t, 4>{10, 20, 60, 70}));
  // Switching the region off ignores the edges passed with it and stores the full 0, 0, 100, 100.
  const RqMSearchRegion off{0, 10, 20, 60, 70};
  ASSERT_EQ(RqMsetSearchROIParams(ctx, &off), 0);
  EXPECT_FALSE(sw.roiOn);
  EXPECT_EQ(sw.roi, (std::array<std::uint8_t, 4>{0, 0, 100, 100}));
  EXPECT_EQ(RqMsetSearchROIParams(ctx, nullptr), -4);
}

TEST(Finger7Context, SwitchesAndTemplateSize) {
  ContextPtr ctx;
  EXPECT_EQ(RqMuseAngleOfstAndTol(ctx, 0), 0);
  EXPECT_EQ(RqMisUsedAngleOfstAndTol(ctx), 0);
  EXPECT_EQ(ctx->engine->Comparator()->switches().useAngleOffset, 0);
  EXPECT_EQ(RqMsetReverseLatentMatching(ctx, 1), 0);
  EXPECT_TRUE(ctx->engine->Comparator()->switches().reverseLatentSwitch);
  EXPECT_EQ(RqMisUsedAngleOfstAndTol(nullptr), -4);
  // The stored size is odd and lies between 9 and 17. Even sizes go up by one, so 10 becomes 11
  // and 16 becomes 17; 4 is raised to 9 and 40 is lowered to 17.
  const std::pair<int, int> sizes[] = {{4, 9}, {9, 9}, {10, 11}, {12, 13}, {14, 15}, {16, 17}, {17, 17}, {40, 17}};
  for (auto [given, stored] : sizes) {
    ASSERT_EQ(RqMSetTemplateSize(ctx, given), 0);
    EXPECT_EQ(ctx->engine->Driver()->templateSize, stored) << given;
  }
  // Mode 2 cannot extract, so a size for extracted templates is refused there.
  ContextPtr matching(2);
  EXPECT_EQ(RqMSetTemplateSize(matching, 12), -4);
}

TEST(Finger7EngineCore, SearchParametersAreClamped) {
  std::unique_ptr<EngineCore> core;
  ASSERT_EQ(CreateEngineCore(2, core), 0);
  struct Case {
    int angle, displacement, speed;
    SearchParameters stored;
  };
  // Out-of-range values are clamped and the call still returns 0: angle to 30..180, displacement
  // to 2..100, speed to 0..2. The pixel value follows the clamped displacement, so 150 becomes 100
  // and 100 x 500 / 25.4 = 1968.5 is stored as 1968.
  for (const Case c : {Case{0, 0, -5, {30, 2, 0, 39}}, Case{200, 150, 7, {180, 100, 2, 1968}},
                       Case{50, 25, 0, {50, 25, 0, 492}}, Case{90, 10, 2, {90, 10, 2, 196}}}) {
    ASSERT_EQ(core->ClampSearchParams(c.angle, c.displacement, c.speed), 0);
    EXPECT_EQ(core->Search().angle, c.stored.angle);
    EXPECT_EQ(core->Search().displacement, c.stored.displacement);
    EXPECT_EQ(core->Search().speed, c.stored.speed);
    EXPECT_EQ(core->Search().displacementPixels, c.stored.displacementPixels);
  }
  ExtractedTemplate out;
  // The core was created in mode 2, so extraction reports the missing part whatever the bytes
  // contain.
  EXPECT_EQ(core->EngineExtract(Bytes(2000, 0), out), kEngineMissingPart);
  EXPECT_EQ(FingerSlotWeight(80, 40, 16), 16);
  EXPECT_EQ(CreateEngineCore(7, core), kEngineNullArgument);
}

TEST(Finger7EngineCore, ResultCodeMaps) {
  // The last three codes are not in the map, and such codes become -1, positive ones included.
  const std::pair<int, int> extraction[] = {{0, 0}, {-204, 2}, {-208, 1}, {-210, 2000}, {-212, 2020}, {-214, 2022},
                                            {-216, 2024}, {-218, 2002}, {-220, 8}, {-100, -1}, {-221, -1}, {5, -1}};
  for (auto [code, engine] : extraction) EXPECT_EQ(ExtractionCode(code), engine) << code;
  // Both -410 and -412 become 12000, so the matcher's own code cannot be recovered from the engine
  // code.
  const std::pair<int, int> matcher[] = {{0, 0}, {-404, 2}, {-408, 1}, {-410, 12000}, {-412, 12000}, {-414, 10002},
                                         {-418, 12004}, {-422, 8}, {-402, -1}, {-416, -1}, {-426, -1}};
  for (auto [code, engine] : matcher) EXPECT_EQ(MatcherCode(code), engine) << code;
}

int OpenFiles() {
  int n = 0;
  // The iterator holds a descriptor of its own while it counts. Every call includes it, so two
  // counts can be compared, but a single count is not exact.
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

void WriteBmp(const fs::path& path, int bits, int resolution) {
  // Rows are padded to four bytes: 4 pixels take 4 bytes at 8 bits and 12 bytes at 24 bits, so
  // neither size needs padding here.
  const int width = 4, height = 2, stride = (width * bits / 8 + 3) / 4 * 4;
  // The headers take 14 + 40 = 54 bytes. The grey file comes to 54 + 1024 + 8 = 1086 bytes and the
  // colour file to 54 + 24 = 78.
  const int palette = bits == 8 ? 1024 : 0, size = 54 + palette + stride * height;
  Bytes b(std::size_t(size), 0);
  b[0] = 'B', b[1] = 'M';
  WriteU32(b.data() + 2, std::uint32_t(size));
  WriteU32(b.data() + 10, std::uint32_t(54 + palette));
  WriteU32(b.data() + 14, 40);
  WriteU32(b.data() + 18, std::uint32_t(width));
  WriteU32(b.data() + 22, std::uint32_t(height));
  WriteU16(b.data() + 26, 1);
  WriteU16(b.data() + 28, std::uint16_t(bits));
  // Resolution is stored in pixels per metre, horizontal first and then vertical; 0 means unset.
  WriteU32(b.data() + 38, std::uint32_t(resolution));
  WriteU32(b.data() + 42, std::uint32_t(resolution));
  // The temporary stream closes at the end of this statement, so the file is complete when the
  // function returns.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

TEST(Finger7EngineCore, BmpFilesAreReadWithoutTheirFileHeader) {
  ContextPtr ctx;
  // The process id keeps test processes running at the same time out of each other's folder.
  const fs::path dir = fs::temp_directory_path() / ("finger7-bmp-" + std::to_string(getpid()));
  fs::create_directories(dir);
  WriteBmp(dir / "grey.bmp", 8, 0);
  WriteBmp(dir / "colour.bmp", 24, 3937);
  // Counted before the first read and again after the last, so a descriptor left open on the
  // success path or on any of the three failure paths shows up.
  const int before = OpenFiles();
  Bytes buffer(4096);
  std::uint32_t capacity = 4096;
  EXPECT_EQ(ctx->engine->ReadBmpFile((dir / "grey.bmp").c_str(), buffer.data(), capacity), 0);
  // The capacity goes in as the buffer size and comes back as the bytes written: info header,
  // palette and two rows of four. That is why it is set again before each call.
  EXPECT_EQ(capacity, 40u + 1024u + 8u);
  // Offset 24 is the file's offset 38 less the 14-byte file header that was dropped. 500 / 0.0254
  // gives 19685 pixels per metre.
  EXPECT_EQ(ReadU32(buffer.data() + 24), 19685u);  // unset resolution: 500 ppi
  capacity = 4096;
  EXPECT_EQ(ctx->engine->ReadBmpFile((dir / "colour.bmp").c_str(), buffer.data(), capacity), kEngineNotGreyDib);
  capacity = 10;
  EXPECT_EQ(ctx->engine->ReadBmpFile((dir / "grey.bmp").c_str(), buffer.data(), capacity), kEngineBufferTooSmall);
  capacity = 4096;
  EXPECT_EQ(ctx->engine->ReadBmpFile((dir / "none.bmp").c_str(), buffer.data(), capacity), kEngineOpenFailed);
  EXPECT_EQ(OpenFiles(), before);
  unsigned size = 4096;
  EXPECT_EQ(RqMreadBmp(ctx, (dir / "colour.bmp").c_str(), &size, buffer.data()), -3);
  size = 4096;
  EXPECT_EQ(RqMreadBmp(ctx, (dir / "grey.bmp").c_str(), &size, buffer.data()), 0);
  EXPECT_EQ(RqMreadBmp(nullptr, (dir / "grey.bmp").c_str(), &size, buffer.data()), -4);
  fs::remove_all(dir);
}

TEST(Finger7MatchRules, ToleranceWindowAndAngleBytes) {
  struct Case {
    int gallery, probe, degrees, codes;
  };
  // The window fits the sum of both tolerances held within 50 and 180: 20 + 20 is raised to 50, 60
  // + 30 stays 90, and 150 + 150 is cut to 180. The codes fit steps of 4.5 degrees, so 50 gives 11
  // and 90 gives 20.
  for (const Case c : {Case{20, 20, 50, 11}, Case{150, 150, 180, 40}, Case{25, 25, 50, 11}, Case{60, 30, 90, 20}}) {
    const SearchWindow w = MatchWindow(c.gallery, c.probe, 25);
    EXPECT_EQ(w.degrees, c.degrees);
    EXPECT_EQ(w.codes, c.codes);
    EXPECT_EQ(w.pixels, 492);
  }
  const AngleRules rules{true, 25, 1};
  // Bit 0x80 marks a stored tolerance. Without it the code 5 gives the default 25, and code 31
  // gives the default even with the bit set.
  EXPECT_EQ(rules.Tolerance(0x80 | 5), 30);
  EXPECT_EQ(rules.Tolerance(0x80 | 31), 25);
  EXPECT_EQ(rules.Tolerance(5), 25);
  // The confidence sits above the low five bits, so 1 << 5 is confidence 1, which just meets the
  // minimum.
  EXPECT_EQ(rules.Offset(0x80 | 1 << 5, 40), 40);
  EXPECT_EQ(rules.Offset(0x80, 40), 0);  // confidence 0 below 1
  const AngleRules unused{false, 25, 0};
  // 0xE0 carries the stored bit and confidence 3, above the minimum of 0, so the zero offset comes
  // from the rules being switched off.
  EXPECT_EQ(unused.Offset(0xE0, 40), 0);
  const std::array<std::array<int, 3>, 5> counts{{{5, 7, 5}, {0, 7, 7}, {7, 0, 7}, {0, 0, 0}, {-3, 4, 4}}};
  // The smaller value wins only when both are positive. A zero or negative value counts as absent,
  // and two absent values give 0.
  for (const auto& c : counts) EXPECT_EQ(MinimumPositive(c[0], c[1]), c[2]);
}

TEST(Finger7MatchRules, LegacyScaleRule) {
  // With 300 the expected scales are 750 at a count of 10, about 952.6 at 15, 885.5 at 20 and
  // 949.9 at 35, so a higher count does not always give a larger scale. Counts above 35 are
  // treated as 35 and those below 10 as 10, which also keeps 0 away from the logarithm.
  const double s = 300;
  EXPECT_NEAR(LegacyScale(35, s), 450 * std::log10(35.0) + s / std::log10(15.0), 1e-9);
  EXPECT_NEAR(LegacyScale(80, s), 450 * std::log10(35.0) + s / std::log10(15.0), 1e-9);
  EXPECT_NEAR(LegacyScale(20, s), 450 * std::log10(20.0) + s, 1e-9);
  EXPECT_NEAR(LegacyScale(15, s), 1.2 * std::log10(15.0) * s + 450 * std::log10(15.0), 1e-9);
  EXPECT_NEAR(LegacyScale(10, s), s + 450, 1e-9);
  EXPECT_NEAR(LegacyScale(0, s), s + 450, 1e-9);
}

}  // namespace finger7::contexttest

namespace finger7::contexttest {

// The shared library exports the C interface and nothing else.
TEST(Finger7Library, ExportsJustTheInterface) {
  // Just the dynamic symbols defined in the library are listed; those it imports are left out.
  const std::string command = "nm -D --defined-only " STATION_BINARY_DIR "/bin/libFylgor7.so 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> names;
  char line[512];
  while (std::fgets(line, sizeof line, pipe)) {
    char address[64], kind[8], name[256];
    // Each width is one less than its array to leave room for the terminating zero. Lines without
    // all three fields are passed over.
    if (std::sscanf(line, "%63s %7s %255s", address, kind, name) == 3) names.insert(name);
  }
  // The test is skipped only when nm failed and printed no symbol. If nm succeeds on a library
  // without exports, the empty set goes on to fail the comparison.
  if (pclose(pipe) != 0 && names.empty()) GTEST_SKIP() << "nm did not run";
  // The sets must be equal, so a new export fails the test just as a lost one does, and this list
  // has to change together with the interface.
  const std::set<std::string> expected{
      "DecompressFG6Template", "DecompressVuntaTemplate", "FindVuntaFingerHeader", "FindVuntaIntegrals",
      "FindVuntaMinutiae", "FindVuntaQualityMap", "FindVuntaTemplateHeader", "RqMGetMode1MatchingPairs",
      "RqMGetMode2MatchingPairs", "RqMGetMode2MatchingPairsPointer", "RqMPrependRqMHeader", "RqMReadAngleOfstAndTol",
      "RqMSetTemplateSize", "RqMStoreAngleOfstAndTol", "RqMStripRqMHeader", "RqMVuntaMatchEx",
      "RqMallocateTemplateFmt", "RqMbuildILOBIR", "RqMcloseSDK", "RqMconvertFG62toFG63", "RqMconvertFG63toFG62",
      "RqMconvertRqMToCDEFFSEFS", "RqMconvertTemplate", "RqMconvertVersions", "RqMcreateCropOffset", "RqMdecodeILOBIR", "RqMdecodeQualityMap",
      "RqMextractFG5CTemplate", "RqMextractNFIQ", "RqMformatDIB", "RqMfreeTemplate", "RqMgetANSIMinutia",
      "RqMgetCDEFFS", "RqMgetCropOffset", "RqMgetMarkupOrientedImage", "RqMgetIntegralInfo", "RqMgetMinutiaInfo", "RqMgetQualityMap", "RqMgetRpBClass",
      "RqMgetSearchParams", "RqMgetTemplateInfo", "RqMinitSDK", "RqMinitSDKEx", "RqMisUsedAngleOfstAndTol",
      "RqMloadTemplate", "RqMloadTemplateIntegral", "RqMmatch", "RqMmatchEx", "RqMmatchExFg5", "RqMmatchRqMEx",
      "RqMmatchTemplateIntegral", "RqMprepareTemplate", "RqMmatchPrepared", "RqMfreePrepared", "RqMprocess", "RqMprocessDIB", "RqMprocessWithMarkup", "RqMprocessWithROI", "RqMreadBmp",
      "RqMsetReverseLatentMatching", "RqMsetRpBClass", "RqMsetSearchParams", "RqMsetSearchROIParams",
      "RqMuseAngleOfstAndTol", "RqMvalidateTemplate", "RqPprocess", "RqPprocessDIB"};
  EXPECT_EQ(names, expected);
}

}  // namespace finger7::contexttest
