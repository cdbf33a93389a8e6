// Records the C interface extracts from the card's prints, checked by the
// outside reader written from ISO/IEC 19794-2 and INCITS 378
// (engines/finger7/tests/fmr_reference.py, run with Debian's python3); and
// images without a fingerprint, which make no template at all.
#include <gtest/gtest.h>
#include <random>

#include <unistd.h>

#include <cstdio>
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
