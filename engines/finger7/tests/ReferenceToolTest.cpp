// Records we write, checked by an outside parser written from the public
// standards (fmr_reference.py, run with Debian's python3) and by file(1).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FmrReference.h"
#include "RecordSets.h"
#include "RqM.h"
#include "finger7/MinutiaSet.h"
#include "finger7/TemplateConversion.h"
#include "platform/testsupport.h"

namespace {

using namespace finger7;
namespace fs = std::filesystem;

// Checks converted records against parsers that share no code with the converter. The fixture
// gives each test a scratch folder; records are made through the C interface by Convert or
// Processed, saved there, and read by the Python script through Shell. Some tests want only a
// clean parse, others compare bytes with a record the script built, or compare minutiae read back
// from two records. Missing Python or sample data skips a test instead of failing it.
const fs::path kReference = fs::path(STATION_SOURCE_DIR) / "engines/finger7/tests/fmr_reference.py";

// The status is what pclose returns, not a bare exit code, so compare it only with 0. It stays -1
// when the command could not be started.
struct ToolRun {
  int status;
  std::string text;
};

ToolRun Shell(const std::string& command) {
  ToolRun r{-1, {}};
  if (FILE* p = ::popen((command + " 2>&1").c_str(), "r")) {
    // Output is drained up to its end before pclose waits, so a child that prints a lot cannot
    // block on a full pipe.
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) r.text += buf;
    r.status = ::pclose(p);
  }
  return r;
}

class Finger7Reference : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Shell("/usr/bin/python3 -c pass").status != 0) GTEST_SKIP() << "/usr/bin/python3 is missing";
    // The process id keeps test processes that run at the same time out of each other's folder.
    dir_ = fs::temp_directory_path() / ("finger7-fmr-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // TearDown also runs after a skip in SetUp, when no folder was made and the path is still
    // empty.
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  fs::path Save(const std::string& name, const std::uint8_t* data, std::size_t size) {
    const fs::path path = dir_ / name;
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // a tool opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
    return path;
  }
  ToolRun Reference(const std::string& args) { return Shell("/usr/bin/python3 " + kReference.string() + " " + args); }
  fs::path dir_;
};

// Converts `source` of one type to another through the C interface.
std::vector<std::uint8_t> Convert(std::vector<std::uint8_t> source, int from, int to) {
  // The C call takes no source length, so a short record is padded with zeros to the full size of
  // its type.
  source.resize(std::max(source.size(), TemplateTypeSize(unsigned(from))), 0);
  std::vector<std::uint8_t> out(TemplateTypeSize(unsigned(to)));
  int length = 0;
  const int r = RqMconvertTemplate(source.data(), from, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, to,
                                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, out.data(), &length);
  EXPECT_EQ(r, 0) << from << " -> " << to;
  // A failed conversion is recorded without stopping the test and returns an empty vector, so
  // callers must check the size before indexing.
  out.resize(r == 0 ? std::size_t(length) : 0);
  return out;
}

TEST_F(Finger7Reference, EveryStandardRecordWeWriteParses) {
  auto set = WriteMinutiaSet(testing_sets::SpiralSet(40, 300, 300, 4));
  struct Case {
    int type;
    const char* form;
    std::size_t skip;
  };
  // Types 4 and 15 carry 12 bytes ahead of the part that the ISO parser reads, and skip leaves
  // them out of the saved file.
  for (const Case& c : {Case{2, "ansi", 0}, Case{3, "ansi", 0}, Case{4, "iso", 12}, Case{10, "iso", 0},
                        Case{15, "iso", 12}, Case{16, "iso", 0}}) {
    const auto rec = Convert(set, 7, c.type);
    // An empty record must stop here: 0 - 12 in the size passed to Save would wrap to a huge
    // number.
    ASSERT_FALSE(rec.empty());
    const fs::path file = Save("t" + std::to_string(c.type) + ".fmr", rec.data() + c.skip, rec.size() - c.skip);
    const ToolRun r = Reference(std::string("check ") + c.form + " " + file.string());
    EXPECT_EQ(r.status, 0) << "type " << c.type << ": " << r.text;
    // Types 3 and 10 must show exactly these extended blocks; for the other types "ok" in the
    // output is enough.
    const char* blocks = c.type == 3 ? "blocks=1:965,2:11" : c.type == 10 ? "blocks=1:965,102:44,2:19,103:9,104:8" : "ok";
    EXPECT_NE(r.text.find(blocks), std::string::npos) << r.text;
    const ToolRun f = Shell("file -b " + file.string());
    // A system without file(1) gives a nonzero status, and this extra check is then passed over.
    if (f.status == 0) {
      EXPECT_NE(f.text.find("Format Minutiae Record"), std::string::npos) << f.text;
    }
  }
}

TEST_F(Finger7Reference, SampleViewsWrittenBackAsThePythonWriterBuildsThem) {
  const fs::path folder = testing_sets::SampleFolder();
  for (const char* name : {"fmr.ansi2004", "fmr.iso2005"}) SKIP_WITHOUT_SAMPLE_DATA(folder / name);
  struct Case {
    const char* sample;
    const char* form;
    int type, extendedType;
  };
  for (const Case& c : {Case{"fmr.ansi2004", "ansi", 2, 3}, Case{"fmr.iso2005", "iso", 16, 10}}) {
    SCOPED_TRACE(c.sample);
    const auto sample = testing_sets::ReadSample(folder / c.sample);
    // Source and target type are the same, so this tests that reading and rewriting a record
    // agrees with the script's own writer. The extended form below is only parsed, not compared.
    const auto ours = Convert(sample, c.type, c.type);
    const fs::path built = dir_ / (std::string(c.form) + ".expected");
    const ToolRun b = Reference(std::string("build ") + c.form + " " + (folder / c.sample).string() + " " + built.string());
    ASSERT_EQ(b.status, 0) << b.text;
    EXPECT_EQ(ours, testing_sets::ReadSample(built)) << "byte for byte";
    const auto extended = Convert(sample, c.extendedType, c.extendedType);
    const fs::path file = Save(std::string(c.form) + ".ext", extended.data(), extended.size());
    const ToolRun r = Reference(std::string("check ") + c.form + " " + file.string());
    EXPECT_EQ(r.status, 0) << r.text;
  }
}

TEST_F(Finger7Reference, ExaminerMinutiaeOfAType9Record) {
  const fs::path an2k = platform::testsupport::sampleData("fingerprint/nist_an2k_samples/type-9-13-9-14-m1.an2");
  SKIP_WITHOUT_SAMPLE_DATA(an2k);
  const fs::path record = dir_ / "examiner.fmr", built = dir_ / "examiner.expected";
  const ToolRun made = Reference("an2k " + an2k.string() + " " + record.string());
  ASSERT_EQ(made.status, 0) << made.text;
  const ToolRun b = Reference("build ansi " + record.string() + " " + built.string());
  ASSERT_EQ(b.status, 0) << b.text;
  const auto source = testing_sets::ReadSample(record);
  // Byte 29 holds the minutia count, and the loop below relies on it: 48 minutiae of 6 bytes from
  // byte 30 end at byte 317.
  ASSERT_EQ(source[29], 48);
  EXPECT_EQ(Convert(source, 2, 2), testing_sets::ReadSample(built)) << "byte for byte";
  // Through the extended form and back: positions and types kept, angles within one unit.
  const auto extended = Convert(Convert(source, 2, 3), 3, 2);
  ASSERT_EQ(extended.size(), source.size());
  for (std::size_t i = 0; i < 48; ++i) {
    const std::uint8_t* a = source.data() + 30 + 6 * i;
    const std::uint8_t* e = extended.data() + 30 + 6 * i;
    EXPECT_EQ(a[0] & 0x3F, e[0] & 0x3F) << i;
    EXPECT_EQ(a[1], e[1]) << i;
    EXPECT_EQ(a[2], e[2]) << i;
    EXPECT_EQ(a[3], e[3]) << i;
    // Angles wrap at 180 units: 179 against 0 differs by 179, and 180 - 179 gives the true
    // distance of 1.
    const int d = std::abs(a[4] - e[4]) % 180;
    EXPECT_LE(std::min(d, 180 - d), 1) << i;
  }
}

// RqMprocess of a print into `type`, cut to the length the engine reports.
std::vector<std::uint8_t> Processed(const platform::testsupport::PgmImage& print, unsigned type) {
  RqMContext* ctx = nullptr;
  EXPECT_EQ(RqMinitSDK(&ctx), 0);
  std::vector<std::uint8_t> out(TemplateTypeSize(type));
  int length = 0;
  std::uint8_t quality = 0;
  const int r = RqMprocess(ctx, print.pixels.data(), print.width, print.height, 500, 1, 1, type, out.data(), &length,
                           &quality);
  // The context is closed before the result is looked at, so a failed run releases it too.
  RqMcloseSDK(&ctx);
  EXPECT_EQ(r, 0) << "type " << type;
  out.resize(r == 0 ? std::size_t(length) : 0);
  return out;
}

// The engine's own ANSI record of a print (type 2) and its type 0 converted
// to types 2 and 3 have the same minutiae, angles included, as the outside
// reader reads them. The writers order the minutiae differently.
TEST_F(Finger7Reference, ConvertedEngineTemplateHasTheEngineOwnAnsiAngles) {
  const fs::path folder = platform::testsupport::sampleData("fingerprint/nist_wsq_reference_v2/original");
  SKIP_WITHOUT_SAMPLE_DATA(folder);
  auto minutiae = [](const std::vector<std::uint8_t>& record) {
    const fmrtest::ReaderRun r = fmrtest::ReadMinutiae("ansi", record);
    // EXPECT is used because an ASSERT cannot return from a lambda that yields a value.
    EXPECT_EQ(r.status, 0) << r.text;
    return r.minutiae;
  };
  std::size_t compared = 0;
  for (const char* name : {"a001", "b157", "cmp00001"}) {
    SCOPED_TRACE(name);
    const auto print = platform::testsupport::readPgm(folder / (std::string(name) + ".pgm"));
    const auto own = minutiae(Processed(print, 2));
    const auto stored = Processed(print, 0);
    // Requires a real number of minutiae, since two empty lists would compare equal and prove
    // nothing.
    ASSERT_GT(own.size(), 20u);
    // The lists are compared element by element, so the reader must return them in an order that
    // does not depend on the order in the record.
    EXPECT_EQ(minutiae(Convert(stored, 0, 2)), own);
    EXPECT_EQ(minutiae(Convert(stored, 0, 3)), own);
    compared += own.size();
  }
  std::printf("%zu minutiae compared\n", compared);
}

}  // namespace
