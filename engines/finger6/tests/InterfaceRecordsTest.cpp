// Records the C interface extracts from the card's prints, checked by the
// outside reader written from ISO/IEC 19794-2 and INCITS 378
// (engines/finger7/tests/fmr_reference.py, run with Debian's python3); and
// images without a fingerprint, which make no template at all.
#include <gtest/gtest.h>
#include <random>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CardPrints.h"
#include "Fylgor6T.h"

namespace finger6::interfacerecords {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const fs::path kReference = fs::path(STATION_SOURCE_DIR) / "engines/finger7/tests/fmr_reference.py";

struct Handle {
  Handle() { EXPECT_EQ(VU6Z_IREDinitSDK(&h), 0); }
  ~Handle() { VU6Z_IREDcloseSDK(&h); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  EngineHandle* h = nullptr;
};

struct Made {
  int code = 0;
  Bytes bytes;  // the record, cut to its size
};

Made Process(EngineHandle* h, const test::Grey& imageA, int formatA) {
  Made m;
  m.bytes.assign(std::size_t(VU6Z_IREDallocateTemplateFmt(nullptr, nullptr, formatA)), 0);
  std::uint32_t size = 0;
  std::uint8_t quality = 0;
  m.code = VU6Z_IREDprocess(h, imageA.pixels.data(), imageA.width, imageA.height, 500, 2, 1, formatA, m.bytes.data(),
                            &size, &quality);
  m.bytes.resize(m.code == 0 ? size : 0);
  return m;
}

// Images without a print: uniform ones, and uniform noise and the NIST
// set's almost white paper (cmp00018, when the shared data is there), where
// the chain finds ridge flow and minutiae that it rates as no print.
TEST(Finger6InterfaceRecords, ImagesWithoutAFingerprintAnswerNoFeatures) {
  std::mt19937 rng(3);
  Bytes noise(500 * 500), narrowNoise(500 * 500);
  for (auto& v : noise) v = std::uint8_t(rng());
  for (auto& v : narrowNoise) v = std::uint8_t(100 + rng() % 100);
  std::vector<std::pair<std::string, test::Grey>> images = {{"white", {500, 500, Bytes(500 * 500, 255)}},
                                                            {"black", {500, 500, Bytes(500 * 500, 0)}},
                                                            {"grey", {500, 500, Bytes(500 * 500, 128)}},
                                                            {"noise", {500, 500, noise}},
                                                            {"noise 100..199", {500, 500, narrowNoise}}};
  const fs::path paper = platform::testsupport::sampleData("fingerprint/nist_wsq_reference_v2/original/cmp00018.pgm");
  if (fs::exists(paper)) {
    platform::testsupport::PgmImage pgm = platform::testsupport::readPgm(paper);
    images.push_back({"cmp00018", {pgm.width, pgm.height, std::move(pgm.pixels)}});
  } else {
    std::printf("%s\n", platform::testsupport::missingSampleData(paper).c_str());
  }
  Handle handle;
  for (const auto& [name, image] : images)
    for (int format : {0, 2, 7, 10}) EXPECT_EQ(Process(handle.h, image, format).code, -8) << name << " format " << format;
}

// Regular patterns without a print, which engine 7 refuses as no fingerprint
// (-8): checkerboards of 4 and 8 px, a 9 px line grid, and printed text (made
// by Debian's python3 with PIL and its DejaVu font when they are there); also
// turned by 20 degrees and with noise. Every sample print, also turned by 15
// or 35 degrees either way on a white canvas with noise of sigma 10, still
// makes its template.
test::Grey Pattern(const std::string& kindA, int sizeA) {
  test::Grey g{500, 500, Bytes(500 * 500, 255)};
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x) {
      const bool dark = kindA == "checkerboard" ? ((x / sizeA) + (y / sizeA)) % 2 == 0 : (x % sizeA < 2 || y % sizeA < 2);
      if (dark) g.pixels[std::size_t(y) * 500 + std::size_t(x)] = 0;
    }
  return g;
}

test::Grey WithNoise(test::Grey g, double sigmaA, unsigned seedA) {
  std::mt19937 rng(seedA);
  std::normal_distribution<double> noise(0.0, sigmaA);
  for (auto& v : g.pixels) v = std::uint8_t(std::clamp(double(v) + noise(rng), 0.0, 255.0));
  return g;
}

// Printed text by PIL; empty with the reason when it cannot be made.
std::pair<test::Grey, std::string> PrintedText() {
  const fs::path font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!fs::exists("/usr/bin/python3") || !fs::exists(font)) return {{}, "/usr/bin/python3 or " + font.string() + " is missing"};
  const fs::path file = fs::temp_directory_path() / ("finger6-text-" + std::to_string(::getpid()) + ".pgm");
  const std::string script =
      "from PIL import Image, ImageDraw, ImageFont\n"
      "im = Image.new('L', (500, 500), 255); d = ImageDraw.Draw(im)\n"
      "f = ImageFont.truetype('" + font.string() + "', 16)\n"
      "words = 'the quick brown fox jumps over the lazy dog at the enrolment station'.split()\n"
      "for row in range(24):\n"
      "    d.text((5, 5 + 20 * row), ' '.join(words[(row + i) % len(words)] for i in range(8)), fill=0, font=f)\n"
      "im.save('" + file.string() + "')\n";
  const fs::path program = file.string() + ".py";
  std::ofstream(program) << script;
  const int status = std::system(("/usr/bin/python3 " + program.string() + " 2>/dev/null").c_str());
  fs::remove(program);
  if (status != 0 || !fs::exists(file)) return {{}, "python3 could not draw text (PIL missing?)"};
  test::Grey g = test::ReadPgm(file);
  fs::remove(file);
  return {g, ""};
}

TEST(Finger6InterfaceRecords, RegularPatternsAnswerNoFeatures) {
  std::vector<std::pair<std::string, test::Grey>> images = {{"checkerboard 4 px", Pattern("checkerboard", 4)},
                                                            {"checkerboard 8 px", Pattern("checkerboard", 8)},
                                                            {"line grid 9 px", Pattern("grid", 9)}};
  if (auto [text, why] = PrintedText(); why.empty()) {
    images.push_back({"printed text", text});
  } else {
    std::printf("printed text not tried: %s\n", why.c_str());
  }
  const std::size_t plain = images.size();
  for (std::size_t i = 0; i < plain; ++i) {
    images.push_back({images[i].first + " turned 20", test::Moved(images[i].second, 20.0, 0)});
    images.push_back({images[i].first + " noisy", WithNoise(images[i].second, 12.0, unsigned(i))});
  }
  Handle handle;
  for (const auto& [name, image] : images)
    for (int format : {0, 7}) EXPECT_EQ(Process(handle.h, image, format).code, -8) << name << " format " << format;
}

TEST(Finger6InterfaceRecords, TurnedAndNoisyPrintsStillMakeTemplates) {
  SKIP_WITHOUT_SAMPLE_DATA(test::kTenPrintCard);
  test::NamedPrints prints = test::LoadPrints(true);
  ASSERT_GE(prints.size(), 20u);
  Handle handle;
  int made = 0;
  for (const auto& [name, print] : prints) {
    if (name.find("slap") != std::string::npos) continue;
    const int original = Process(handle.h, print, 0).code;
    if (original == -8) continue;  // no print in it (the white paper, a blank)
    ASSERT_EQ(original, 0) << name;
    const std::pair<double, double> variants[] = {{15.0, 0.0}, {-15.0, 10.0}, {35.0, 10.0}, {-35.0, 0.0}};
    for (const auto& [degrees, sigma] : variants) {
      test::Grey copy = test::Moved(print, degrees, 0);
      if (sigma > 0) copy = WithNoise(copy, sigma, unsigned(made));
      EXPECT_EQ(Process(handle.h, copy, 0).code, 0) << name << " turned " << degrees << " noise " << sigma;
      ++made;
    }
  }
  std::printf("%d turned and noisy copies of the sample prints made templates\n", made);
  EXPECT_GT(made, 80);
}

class Finger6InterfaceRecordsReference : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "/usr/bin/python3 is missing";
    SKIP_WITHOUT_SAMPLE_DATA(test::kTenPrintCard);
    ASSERT_FALSE(test::CardImages().empty()) << "card prints did not load from " << test::kTenPrintCard;
    dir_ = fs::temp_directory_path() / ("finger6-fmr-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  // The reader's verdict on the bytes from `skipA` on, with its exit status.
  std::pair<bool, std::string> Check(const char* formA, const Bytes& bytesA, std::size_t skipA) {
    const fs::path file = dir_ / (std::string(formA) + std::to_string(bytesA.size()));
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytesA.data() + skipA), std::streamsize(bytesA.size() - skipA));
    std::string out;
    FILE* pipe = ::popen(("/usr/bin/python3 " + kReference.string() + " check " + formA + " " + file.string() + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return {false, "popen failed"};
    char chunk[256];
    while (std::fgets(chunk, sizeof chunk, pipe)) out += chunk;
    return {::pclose(pipe) == 0, out};
  }
  fs::path dir_;
};

// ISO records (format 10, and format 4 behind its 12-byte prefix) walk to
// their end with the standard's area lengths and hold qualities 1..100;
// INCITS records (formats 2 and 3) pass as well. The first plain and the
// first rolled print of the card.
TEST_F(Finger6InterfaceRecordsReference, StandardRecordsPassTheStandardsReader) {
  Handle handle;
  bool plainSeen = false, rolledSeen = false;
  for (const test::CardPrint& print : test::CardImages()) {
    bool& seen = print.plain ? plainSeen : rolledSeen;
    if (seen) continue;
    seen = true;
    SCOPED_TRACE(print.name);
    struct Case {
      int format;
      const char* form;
      std::size_t skip;
    };
    for (const Case& c : {Case{10, "iso", 0}, Case{4, "iso", 12}, Case{2, "ansi", 0}, Case{3, "ansi", 0}}) {
      const Made made = Process(handle.h, print.image, c.format);
      ASSERT_EQ(made.code, 0) << "format " << c.format;
      const auto [passed, text] = Check(c.form, made.bytes, c.skip);
      EXPECT_TRUE(passed) << "format " << c.format << ": " << text;
      if (c.format == 10 || c.format == 4) {
        const std::size_t n = made.bytes[c.skip + 27];
        const std::string blocks = "blocks=1:" + std::to_string(24 * n + 5) + ",102:" + std::to_string(n + 4) +
                                   ",2:19,103:9,104:8";
        EXPECT_NE(text.find(blocks), std::string::npos) << text;
      }
    }
  }
}

}  // namespace
}  // namespace finger6::interfacerecords
