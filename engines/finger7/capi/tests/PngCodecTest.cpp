/*
 * Checks the PNG reader and writers in both directions. Files made by a Python script are read and
 * compared with grey values the script also supplies; files made by WritePngImage are read back
 * and shown to pngcheck and PIL where these are installed. Broken input is covered twice: by a few
 * chosen defects that must leave the outputs alone, and by random changes where only survival and
 * consistent sizes count. Folder holds the files that outside tools write or read.
 */
#include "CommandOutput.h"
#include "finger7/PngCodec.h"

#include "finger7/Base64.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace finger7::pngtest {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes Slurp(const fs::path& path) {
  // Stream buffer iterators copy each byte, where formatted extraction would skip whitespace
  // values. A file that can't be opened gives an empty vector.
  std::ifstream in(path, std::ios::binary);
  return Bytes{std::istreambuf_iterator<char>(in), {}};
}

std::string Output(const std::string& command) { return finger7::testtools::CommandOutput(command); }

bool HavePillow() { return std::system("/usr/bin/python3 -c 'import PIL, numpy' >/dev/null 2>&1") == 0; }

// The destructor also runs when an ASSERT leaves the test early, so the files go in that case too.
// The path depends on the process id alone: two of these alive at once in one process would share
// a directory, and the first to end would empty it.
struct Folder {
  fs::path path = fs::temp_directory_path() / ("f7-png-" + std::to_string(::getpid()));
  Folder() { fs::create_directories(path); }
  ~Folder() { fs::remove_all(path); }
};

// Files of every colour type and depth (PIL and a chunk writer) against the
// reference grey of png_cases.py.
TEST(Finger7Png, EveryColourTypeReadsAsTheReferenceGrey) {
  if (!HavePillow()) GTEST_SKIP() << "/usr/bin/python3 with PIL and numpy not found";
  Folder folder;
  ASSERT_EQ(std::system(("/usr/bin/python3 " STATION_SOURCE_DIR "/engines/finger7/capi/tests/png_cases.py " +
                         folder.path.string())
                            .c_str()),
            0);
  std::ifstream listing(folder.path / "cases.txt");
  int cases = 0;
  // Each row holds a name, a width, a height and the largest grey difference allowed for that
  // case; the loop ends when no further name can be read.
  for (std::string name; listing >> name;) {
    int width = 0, height = 0, tolerance = 0;
    listing >> width >> height >> tolerance;
    ++cases;
    Bytes pixels;
    int w = 0, h = 0;
    ASSERT_TRUE(ReadPngImage(Slurp(folder.path / (name + ".png")), pixels, w, h)) << name;
    EXPECT_EQ(w, width) << name;
    EXPECT_EQ(h, height) << name;
    const Bytes expected = Slurp(folder.path / (name + ".grey"));
    ASSERT_EQ(pixels.size(), expected.size()) << name;
    int worst = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i) worst = std::max(worst, std::abs(int(pixels[i]) - int(expected[i])));
    EXPECT_LE(worst, tolerance) << name;
  }
  // Without this count, an empty or shortened listing would pass after checking little or nothing.
  EXPECT_EQ(cases, 15);
}

TEST(Finger7Png, BadSourcesFailAndLeaveTheOutput) {
  // Marker values that no decoded 8 x 8 picture would leave behind; they show below that a failed
  // read wrote nothing.
  Bytes pixels = {9};
  int w = 5, h = 6;
  EXPECT_FALSE(ReadPngImage(Bytes{0x89, 'P'}, pixels, w, h));
  Bytes written;
  const Bytes image(64, 255);
  ASSERT_EQ(WritePngImage(image.data(), written, 8, 8), 1);
  // Cut short, a bit flipped in the data, an absurd size in the header, and a
  // text chunk whose length runs past the file (refused before any allocation).
  Bytes cut(written.begin(), written.end() - 20), flipped = written, huge = written, longChunk = written;
  // The closing IEND chunk takes 12 bytes and the checksum before it 4, so 20 from the end lies
  // inside the previous chunk's data.
  flipped[written.size() - 20] ^= 0x10;
  // The signature takes 8 bytes and the header chunk's length and type 8 more, so byte 16 is the
  // top byte of the width: 8 becomes 0x7F000008, over two thousand million.
  huge[16] = 0x7F;
  // The header chunk ends at byte 33. The next chunk's length is at 33 to 36 and its type at 37 to
  // 40; this confirms the layout before the top length byte is overwritten.
  ASSERT_EQ(std::string(longChunk.begin() + 37, longChunk.begin() + 41), "tEXt");
  longChunk[33] = 0x6D;
  for (const Bytes& bad : {cut, flipped, huge, longChunk}) {
    EXPECT_FALSE(ReadPngImage(bad, pixels, w, h));
    EXPECT_EQ(pixels, Bytes{9});
    EXPECT_EQ(w, 5);
  }
  EXPECT_EQ(WritePngImage(nullptr, written, 8, 8), -2);
  EXPECT_EQ(WritePngImage(image.data(), written, 0, 8), -2);
}

// 1-bit grey with texts, checked by pngcheck and PIL; tiny images too (their
// headers are larger than width x height bytes).
TEST(Finger7Png, WrittenMasksPassPngcheckAndPil) {
  std::mt19937 rng(79);
  Folder folder;
  // PNG rows are padded to whole bytes: 37 pixels leave 3 spare bits, 1 pixel leaves 7, and 64
  // leave none.
  for (auto [width, height] : {std::pair(37, 5), std::pair(1, 1), std::pair(64, 48)}) {
    Bytes image(std::size_t(width) * height);
    // About a third are zero and the rest spread over 1 to 255, so a writer that tested for 255 or
    // used a threshold would fail the read-back.
    for (auto& p : image) p = rng() % 3 == 0 ? 0 : std::uint8_t(1 + rng() % 255);
    Bytes png;
    ASSERT_EQ(WritePngImage(image.data(), png, width, height), 1);
    Bytes back;
    int w = 0, h = 0;
    ASSERT_TRUE(ReadPngImage(png, back, w, h));
    ASSERT_EQ(back.size(), image.size());
    for (std::size_t i = 0; i < image.size(); ++i) EXPECT_EQ(back[i], image[i] ? 255 : 0) << i;

    const fs::path file = folder.path / ("mask" + std::to_string(width) + ".png");
    // The temporary stream closes at the end of this statement, so the tools below see the
    // complete file.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    if (std::system("command -v pngcheck >/dev/null 2>&1") == 0) {
      const std::string verbose = Output("pngcheck -v " + file.string() + " 2>&1");
      EXPECT_NE(verbose.find("No errors detected"), std::string::npos) << verbose;
      EXPECT_NE(verbose.find("1-bit grayscale"), std::string::npos) << verbose;
      const std::string texts = Output("pngcheck -t " + file.string() + " 2>&1");
      EXPECT_NE(texts.find("Title:\n    Mark-up mask"), std::string::npos) << texts;
      EXPECT_NE(texts.find("Author:\n    Fingerprint engine 7"), std::string::npos) << texts;
      EXPECT_NE(texts.find("Description:\n(compressed zTXt text)"), std::string::npos) << texts;
      EXPECT_NE(verbose.find("chunk zTXt"), std::string::npos) << verbose;
      // A missing tEXt chunk fails here as well, since npos is the largest value and never less
      // than a position.
      EXPECT_EQ(verbose.find("chunk tEXt") < verbose.find("chunk IDAT"), true) << verbose;
    }
    if (HavePillow()) {
      // PIL's raw 1-bit samples: 1 where the source byte was non-zero.
      const std::string samples = Output("/usr/bin/python3 -c \"from PIL import Image; i = Image.open('" + file.string() +
                                         "'); print(i.text['Description']); print(i.mode, ''.join('1' if v else '0' for v in i.getdata()))\"");
      // Mirrors the script's two print calls: the description on its own line, then PIL's mode
      // name "1", a space and one digit per pixel.
      std::string expected = "Bilevel mark-up mask of a fingerprint image\n1 ";
      for (auto p : image) expected += p ? '1' : '0';
      EXPECT_EQ(samples, expected + "\n");
    }
  }
}

// Mutated PNG files and Base64 texts of them through the decoders: no fault and
// no hang (run under SANITIZE=ON for memory errors). Bounded by count and time.
TEST(Finger7Png, MutatedFilesAndBase64) {
  std::mt19937 rng(79);
  std::vector<Bytes> seeds;
  for (auto [width, height] : {std::pair(40, 30), std::pair(3, 2), std::pair(200, 9)}) {
    Bytes image(std::size_t(width) * height);
    for (auto& p : image) p = std::uint8_t(rng() % 2 * 255);
    Bytes png;
    ASSERT_EQ(WritePngImage(image.data(), png, width, height), 1);
    seeds.push_back(png);
  }
  // Adds a seed from the other writer, with all grey levels instead of only 0 and 255.
  Bytes grey(48 * 20), png;
  for (auto& p : grey) p = std::uint8_t(rng());
  ASSERT_EQ(EncodeGreyPng(grey.data(), png, 48, 20), 1);
  seeds.push_back(png);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  int decoded = 0, rounds = 0;
  for (; rounds < 3000 && std::chrono::steady_clock::now() < deadline; ++rounds) {
    Bytes png = seeds[std::size_t(rng()) % seeds.size()];
    // The limit is drawn afresh at each test. k = 0 always passes and k = 4 never does, so a file
    // gets one to four changes, four being the rarest.
    for (int k = 0; k < 1 + int(rng() % 4); ++k) {
      const std::size_t at = std::size_t(rng()) % png.size();
      switch (rng() % 3) {
        case 0: png[at] ^= std::uint8_t(1u << (rng() % 8)); break;
        // Since at is below the size, this never grows the file and keeps at least one byte, so
        // the remainder by png.size() stays defined in the next pass.
        case 1: png.resize(at + 1); break;
        default: png[at] = std::uint8_t(rng());
      }
    }
    std::string text = EncodeBase64(png);
    // Half of the texts keep valid Base64 of the changed file, so the damage also reaches the PNG
    // reader; the others may break the Base64 itself.
    if (rng() % 2) text[std::size_t(rng()) % text.size()] = char(rng());
    Bytes pixels;
    int w = 0, h = 0;
    // Either answer is accepted, as a change may leave a readable file; only a success that
    // disagrees with its own size fails.
    if (ReadPngImage(png, pixels, w, h)) {
      ++decoded;
      EXPECT_EQ(pixels.size(), std::size_t(w) * std::size_t(h));
    }
    ReadPngImage(DecodeBase64(text), pixels, w, h);
    std::vector<std::uint16_t> samples;
    if (ReadPngImage16(png, samples, w, h)) {
      EXPECT_EQ(samples.size(), std::size_t(w) * std::size_t(h));
    }
  }
  std::printf("%d mutated files, %d decoded\n", rounds, decoded);
}

}  // namespace
}  // namespace finger7::pngtest
