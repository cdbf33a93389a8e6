// Outside references: files we write are read by djpeg, opj_decompress,
// pngcheck and Pillow; files they write are read by us; the sample face
// JPEGs decode as djpeg decodes them.
#include "BridgeTestSupport.h"
#include "CorvanaBridge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <string_view>
#include "platform/testsupport.h"

namespace {

using bridgetest::blobBytes;
using bridgetest::lastError;

bool haveTool(const std::string& commandA) { return std::system((commandA + " >/dev/null 2>&1").c_str()) == 0; }

struct Raw {
  int width = 0, height = 0, channels = 0;
  std::string pixels;
};

// Reads a binary PGM or PPM (maxval 255) or the Pillow helper's raw form.
Raw readPixels(const std::filesystem::path& fileA) {
  std::ifstream in(fileA, std::ios::binary);
  Raw raw;
  std::string magic;
  in >> magic;
  if (magic == "P5") {
    const platform::testsupport::PgmImage grey = platform::testsupport::readPgm(fileA);
    return {grey.width, grey.height, 1, std::string(grey.pixels.begin(), grey.pixels.end())};
  }
  if (magic == "P6") {
    // Header fields, with comment lines between them.
    int fields[3] = {0, 0, 0};
    for (int& field : fields) {
      while ((in >> std::ws).peek() == '#') in.ignore(1 << 20, '\n');
      in >> field;
    }
    raw.width = fields[0];
    raw.height = fields[1];
    raw.channels = 3;
  } else {
    raw.width = std::stoi(magic);
    in >> raw.height >> raw.channels;
  }
  in.get();
  raw.pixels.assign(std::istreambuf_iterator<char>(in), {});
  return raw;
}

double toolPsnr(const std::string& aA, const std::string& bA) {
  if (aA.size() != bA.size() || aA.empty()) return 0.0;
  double sum = 0;
  for (std::size_t i = 0; i < aA.size(); ++i) {
    const double d = double(std::uint8_t(aA[i])) - double(std::uint8_t(bA[i]));
    sum += d * d;
  }
  return sum == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / (sum / double(aA.size())));
}

const char* pythonC = "/usr/bin/python3";
// Words joined by spaces into one shell command.
std::string commandLine(std::initializer_list<std::string_view> wordsA) {
  std::string line;
  for (const std::string_view word : wordsA) {
    if (!line.empty()) line.push_back(' ');
    line.append(word);
  }
  return line;
}
const std::string pillowHelper = std::string(STATION_SOURCE_DIR) + "/platform/CvaImage/tests/tools/pillow_reference.py";

class ToolTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { bridgetest::useImageConfiguration(); }
  void TearDown() override {
    cvbDestroyImage(&imageM);
    cvbDestroyBlob(&blobM);
  }
  std::string pixelsOf(CvbImageHandle imageA, bool colourA) {
    EXPECT_TRUE(colourA ? cvbImageGetRgbBlob(imageA, &blobM) : cvbImageGetGrayscaleBlob(imageA, &blobM));
    return blobBytes(blobM);
  }
  CvbImageHandle imageM = cvbCreateImage();
  CvbBlobHandle blobM = nullptr;
  platform::testsupport::TempDir dirM;
};

TEST_F(ToolTest, OurFilesReadByOutsideTools) {
  const bool pillow = haveTool(commandLine({pythonC, "-c 'import PIL'"}));
  std::string rgb(96 * 64 * 3, '\0');
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = char((i % 288) / 2 + (i / 288) * (i % 3));
  std::string grey(96 * 64, '\0');
  for (std::size_t i = 0; i < grey.size(); ++i) grey[i] = char((i % 96) * 2 + i / 96);
  struct Case {
    int format;
    const char* extension;
    bool colour;
    bool lossless;
    std::string tool;  // reads the file into out.pnm, or only checks it
  };
  const Case cases[] = {
      {0, "jpg", true, false, "djpeg -pnm -outfile {out} {in}"},
      {1, "jp2", true, false, "opj_decompress -quiet -i {in} -o {out}"},
      {2, "pgm", false, true, ""},
      {3, "ppm", true, true, ""},
      {4, "png", true, true, "pngcheck -q {in}"},
      {5, "bmp", true, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extension);
    const std::string& pixels = c.colour ? rgb : grey;
    ASSERT_TRUE(cvbImageLoadRaw(imageM, pixels.data(), 96, 64, c.colour ? 1 : 0, 0));
    const auto file = dirM.path() / (std::string("ours.") + c.extension);
    ASSERT_TRUE(cvbImageWrite(imageM, c.format, nullptr, file.c_str())) << lastError(imageM).second;
    const auto out = dirM.path() / "tool.ppm";
    if (!c.tool.empty()) {
      std::string command = c.tool;
      command.replace(command.find("{in}"), 4, file.string());
      if (command.find("{out}") != std::string::npos) command.replace(command.find("{out}"), 5, out.string());
      const std::string program = command.substr(0, command.find(' '));
      if (!haveTool("command -v " + program)) {
        ADD_FAILURE() << program << " not installed";
        continue;
      }
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
      if (command.find(out.string()) != std::string::npos) {
        const Raw decoded = readPixels(out);
        EXPECT_EQ(decoded.width, 96);
        EXPECT_GE(toolPsnr(decoded.pixels, pixels), c.lossless ? 99.0 : 30.0);
      }
    }
    if (pillow) {
      const auto raw = dirM.path() / "pillow.raw";
      ASSERT_EQ(std::system(commandLine({pythonC, pillowHelper, "read", file.string(), raw.string()}).c_str()), 0);
      const Raw decoded = readPixels(raw);
      EXPECT_EQ(decoded.channels, c.colour ? 3 : 1);
      EXPECT_GE(toolPsnr(decoded.pixels, pixels), c.lossless ? 99.0 : 30.0);
    }
  }
}

TEST_F(ToolTest, PillowFilesReadExactly) {
  if (!haveTool(commandLine({pythonC, "-c 'import PIL, numpy'"}))) GTEST_SKIP() << "Pillow not installed";
  ASSERT_EQ(std::system(commandLine({pythonC, pillowHelper, "write", dirM.path().string()}).c_str()), 0);
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dirM.path())) {
    if (entry.path().extension() == ".raw") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const Raw expected = readPixels(entry.path().string() + ".raw");
    ASSERT_TRUE(cvbImageRead(imageM, entry.path().c_str())) << lastError(imageM).second;
    EXPECT_EQ(pixelsOf(imageM, expected.channels == 3), expected.pixels);
    ++files;
  }
  EXPECT_GT(files, 15);
}

TEST_F(ToolTest, SampleFaceJpegsDecodeAsDjpegDoes) {
  const std::filesystem::path faces = platform::testsupport::sampleData("face/meds_ii");
  SKIP_WITHOUT_SAMPLE_DATA(faces);
  if (!haveTool("command -v djpeg")) GTEST_SKIP() << "djpeg not installed";
  int compared = 0;
  for (const auto& entry : std::filesystem::directory_iterator(faces)) {
    if (entry.path().extension() != ".jpg" || compared == 6) continue;
    SCOPED_TRACE(entry.path().filename().string());
    const auto out = dirM.path() / "face.pnm";
    ASSERT_EQ(std::system(("djpeg -pnm -outfile " + out.string() + " " + entry.path().string()).c_str()), 0);
    const Raw reference = readPixels(out);
    ASSERT_TRUE(cvbImageRead(imageM, entry.path().c_str())) << lastError(imageM).second;
    EXPECT_EQ(pixelsOf(imageM, reference.channels == 3), reference.pixels);
    ++compared;
  }
  EXPECT_GT(compared, 0);
}

}  // namespace
