// Depth images: the handle's sharing, pixel access, the readers against files
// a Python writer makes from the formats' layouts (plain, gzip and compress
// copies), the measurement-error filter against scipy's median, smoothing and
// display, refusals and a bounded fuzz of the readers.
#include "EGM/DepthImage.h"

#include "CvaImage/Image.h"
#include "GraphTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

namespace {

using kqegm::DepthImage;
using graphtest::errorText;
using Point = wtimg::Point2DT<int>;
namespace fs = std::filesystem;

// The script takes a mode, "fixtures" or "filter", and a folder. It writes its files into that
// folder and prints JSON on standard output, so the tests below treat empty output as "python or
// its modules are not there".
const std::string toolC = std::string(EGM_TESTS_DIR) + "/tools/depth_files.py";


// Binary mode keeps the bytes as given, and inserting a std::string writes its full length,
// embedded zeros included. The stream closes on return, so a reader called next finds the whole
// file.
void writeFile(const fs::path& pathA, const std::string& bytesA) {
  std::ofstream out(pathA, std::ios::binary);
  out << bytesA;
}

// A grid of w x h: flag 1, X = i, Y = 2 i, Z = zA(i).
DepthImage grid(unsigned wA, unsigned hA, const std::function<float(unsigned)>& zA) {
  // The three coordinate arrays and the flags are handed to the returned handle; nothing is freed
  // here. X = i makes a pixel's row-by-row index readable from its value: in a 4 x 3 grid pixel
  // (3, 2) is 2 * 4 + 3 = 11.
  const unsigned n = wA * hA;
  auto* valid = new unsigned char[n];
  auto *x = new float[n], *y = new float[n], *z = new float[n];
  for (unsigned i = 0; i < n; ++i) valid[i] = 1, x[i] = float(i), y[i] = 2.0f * i, z[i] = zA(i);
  return DepthImage(wA, hA, valid, x, y, z);
}

TEST(DepthImageTest, HandlesShareTheirBlockAndCopiesDoNot) {
  // Z is 10 in column 0 and 0 elsewhere, so smoothing must lift the neighbour z[1] above 0. That
  // change is what tells shared handles from the deep copy.
  DepthImage a = grid(4, 3, [](unsigned i) { return float(i % 4 == 0 ? 10 : 0); });
  DepthImage shared(a);
  std::unique_ptr<DepthImage> deep = a.deepCopy();
  std::unique_ptr<DepthImage> handle = a.copy();
  shared.smoothZValue(1.0f, 0.001f);
  EXPECT_EQ(a.z()[1], shared.z()[1]);
  // Compares the pointers, not the values: copy() gives another handle on the same block.
  EXPECT_EQ(handle->z(), a.z());
  // Without this check the equalities above would also hold if smoothing had done nothing.
  EXPECT_NE(a.z()[1], 0.0f);
  EXPECT_EQ(deep->z()[1], 0.0f);  // the deep copy kept the old values
  for (unsigned i = 0; i < 12; ++i) EXPECT_EQ(deep->x()[i], float(i));

  // Left unset on purpose of the order below: the first case is inside and fills x and y with 11
  // and 22, so the zeros found after the second case must have been written by the refused call.
  float x, y, z;
  struct Case {
    Point p;
    bool inside;
  };
  // (4, 0) is one past the row's end, yet its flat index 4 is a real pixel of row 1. A check of
  // the index alone would accept it, so x has to be compared with the width.
  for (const Case& c : {Case{{3, 2}, true}, Case{{4, 0}, false}, Case{{0, 3}, false}, Case{{-1, 0}, false}}) {
    EXPECT_EQ(a.get3DCoordsByPixelPosition(c.p, x, y, z), c.inside) << c.p.x << "," << c.p.y;
    if (!c.inside) {
      EXPECT_TRUE(x == 0 && y == 0 && z == 0);
    }
  }
  EXPECT_TRUE(a.set3DCoordsByPixelPosition({1, 1}, 7, 8, 9));
  // Pixel (1, 1) is index 1 * 4 + 1 = 5. Once its flag is cleared, both the getter and the setter
  // answer false for it.
  a.setInvalid(1, 1);
  EXPECT_FALSE(a.get3DCoordsByPixelPosition({1, 1}, x, y, z));
  EXPECT_FALSE(a.set3DCoordsByPixelPosition({1, 1}, 1, 1, 1));
  // Still 7: setInvalid() cleared the flag without touching the coordinates, and the refused
  // setter wrote nothing. Zeroing them is a separate step, done next through the other handle.
  EXPECT_EQ(shared.x()[5], 7.0f);  // the setters change the shared block
  DepthImage::setInvalidPointsToZero(&shared);
  EXPECT_EQ(a.x()[5], 0.0f);

  // Reading into one handle leaves the others with the old grid.
  const fs::path folder = graphtest::scratchFolder("depth_share");
  // The text layout holds the flags of the whole grid first, then the X, Y and Z blocks. With one
  // pixel that is simply flag 1 and the point (2, 3, 4).
  writeFile(folder / "one.abs", "1 rows 1 columns pixels (flag X Y Z): 1 2 3 4\n");
  shared.readDepthImageFromFile((folder / "one.abs").c_str());
  EXPECT_EQ(shared.width(), 1u);
  EXPECT_EQ(a.width(), 4u);
  fs::remove_all(folder);

  // Triples run down each column, so pixel (x, y) is triple x * height + y, while the grid stores
  // it at y * width + x. Pixel (1, 0) is triple 2, floats 7 8 9, and lands at index 1.
  std::vector<float> points = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};  // 2 x 2, column by column
  DepthImage converted;
  converted.convertXYZ1Format(points.data(), 2, 2);
  EXPECT_EQ(converted.x()[1], 7.0f);  // pixel (1, 0) is triple 2
  EXPECT_EQ(converted.z()[2], 6.0f);  // pixel (0, 1) is triple 1
  EXPECT_EQ(converted.valid()[3], 1);
}

// The size checks are ASSERTs because the loop indexes the JSON arrays by the image's size. A
// mismatch leaves this helper, not the calling test, which goes on with its next file.
void expectGrid(const DepthImage& imageA, const nlohmann::json& expectedA, const std::string& nameA) {
  ASSERT_EQ(imageA.width(), expectedA["width"].get<unsigned>()) << nameA;
  ASSERT_EQ(imageA.height(), expectedA["height"].get<unsigned>()) << nameA;
  for (std::size_t i = 0; i < std::size_t(imageA.width()) * imageA.height(); ++i) {
    // The cast to int makes a failure print a number instead of a character.
    EXPECT_EQ(int(imageA.valid()[i]), expectedA["valid"][i].get<int>()) << nameA << " pixel " << i;
    EXPECT_EQ(imageA.x()[i], expectedA["x"][i].get<float>()) << nameA << " pixel " << i;
    EXPECT_EQ(imageA.y()[i], expectedA["y"][i].get<float>()) << nameA << " pixel " << i;
    // JSON has no NaN, so null marks one here. NaN is unequal to itself, hence isnan() and not
    // EXPECT_EQ.
    if (expectedA["z"][i].is_null())
      EXPECT_TRUE(std::isnan(imageA.z()[i])) << nameA << " pixel " << i;
    else
      EXPECT_EQ(imageA.z()[i], expectedA["z"][i].get<float>()) << nameA << " pixel " << i;
  }
}

TEST(DepthImageTest, ReadsFilesWrittenFromTheLayouts) {
  const fs::path folder = graphtest::scratchFolder("depth_formats");
  // The output is one JSON object whose keys are file names in the folder and whose values are the
  // grids expected from them.
  const std::string out = facetest::commandOutput("/usr/bin/python3 " + toolC + " fixtures " + folder.string());
  if (out.empty()) GTEST_SKIP() << "/usr/bin/python3 with numpy not available: fixtures not written";
  const nlohmann::json grids = nlohmann::json::parse(out);
  if (!fs::exists(folder / "face.abs.Z")) std::printf("compress not installed: no .Z copy\n");
  for (const auto& [name, expected] : grids.items()) {
    // The .Z copy may be absent while its grid is still listed; such names are passed over.
    if (!fs::exists(folder / name)) continue;
    // A new image for each file, so a reader that does nothing cannot pass on the grid of the file
    // before.
    DepthImage image;
    image.readDepthImageFromFile((folder / name).c_str());
    expectGrid(image, expected, name);
  }
  // A relative name that looks like an option is still a file name.
  const fs::path optionLike = "-egm-depth-test.abs.gz";
  // The name has to stay bare: with the folder in front it would no longer begin with a dash. The
  // copy therefore sits in the working directory, where overwrite_existing copes with one left by
  // an interrupted run.
  fs::copy_file(folder / "face.abs.gz", optionLike, fs::copy_options::overwrite_existing);
  DepthImage image;
  image.readDepthImageFromFile(optionLike.c_str());
  fs::remove(optionLike);
  // The compressed copy has no entry of its own here; it must give the grid of the plain face.abs.
  expectGrid(image, grids["face.abs"], optionLike.string());
  fs::remove_all(folder);
}

TEST(DepthImageTest, DamagedFilesAreRefusedAndTheGridKept) {
  const fs::path folder = graphtest::scratchFolder("depth_damaged");
  const std::string header = "2 rows 2 columns pixels (flag X Y Z): ";
  // Builds a binary file: 120 filler bytes, the two sizes and a version as little-endian 32-bit
  // integers, then bodyA zero bytes. binary(2, 2, 3, 47) is 120 + 12 + 47 = 179 bytes.
  auto binary = [](std::int32_t n1A, std::int32_t n2A, std::int32_t vA, std::size_t bodyA) {
    std::string bytes(120, 'H');
    for (std::int32_t v : {n1A, n2A, vA})
      for (int k = 0; k < 4; ++k) bytes.push_back(char(std::uint32_t(v) >> (8 * k)));
    return bytes + std::string(bodyA, '\0');
  };
  struct Case {
    const char* name;
    std::string bytes;
    const char* text;
  };
  // Each entry breaks one thing. A 2 x 2 text grid needs 16 values: short.abs has 15, word.abs has
  // 16 with one that is no number. short.3d has 47 body bytes where negative.3dr has 48, and
  // cut.3ds ends inside the 120-byte header. The huge sizes overflow 32 bits: 2^20 * 2^20 = 2^40,
  // which is 0 modulo 2^32, so a narrow product would look like an empty grid.
  const std::vector<Case> cases = {
      {"empty.abs", "", "Cannot import File : "},
      {"header.abs", "2 rows 2 columns pixels: 1 1 1 1", "Cannot import File : "},
      {"negative.abs", "-2 rows 2 columns pixels (flag X Y Z): ", "Cannot import File : "},
      {"huge.abs", "99999 rows 99999 columns pixels (flag X Y Z): 1", "Cannot import File : "},
      {"short.abs", header + "1 1 1 1 0 0 0 0 0 0 0 0 1 1 1", "Cannot import File : "},
      {"word.abs", header + "1 1 1 1 0 0 zero 0 0 0 0 0 1 1 1 1", "Cannot import File : "},
      {"short.3d", binary(2, 2, 3, 47), "Cannot import File : "},
      {"negative.3dr", binary(-2, 2, 3, 48), "Cannot import File : "},
      {"huge.3ds", binary(1 << 20, 1 << 20, 3, 13), "Cannot import File : "},
      {"cut.3ds", std::string(100, 'H'), "Cannot import File : "},
      {"broken.gz", "not compressed at all", "Can't decompress depth image!"},
      {"missing.Z", "", "Can't decompress depth image!"},
  };
  // Width 3 occurs in none of the damaged files, so finding it after a refusal shows that the old
  // grid survived.
  DepthImage image = grid(3, 2, [](unsigned i) { return float(i); });
  for (const Case& c : cases) {
    // missing.Z is not written, so that the decompression itself meets an absent file.
    if (std::string(c.name) != "missing.Z") writeFile(folder / c.name, c.bytes);
    const std::string text = errorText([&] { image.readDepthImageFromFile((folder / c.name).c_str()); });
    // rfind() from position 0 tests for a prefix; the rest of the message may vary.
    EXPECT_EQ(text.rfind(c.text, 0), 0u) << c.name << ": " << text;
    EXPECT_EQ(image.width(), 3u) << c.name;
  }
  // An absent plain file has its own message, "Cannot open" instead of "Cannot import", checked
  // for a text and a binary extension.
  EXPECT_EQ(errorText([&] { image.readDepthImageFromFile((folder / "none.abs").c_str()); }),
            "Cannot open File : " + (folder / "none.abs").string());
  EXPECT_EQ(errorText([&] { image.readDepthImageFromFile((folder / "none.3d").c_str()); }),
            "Cannot open File : " + (folder / "none.3d").string());
  fs::remove_all(folder);
}

TEST(DepthImageTest, FilterMatchesScipyMedianWindows) {
  const fs::path folder = graphtest::scratchFolder("depth_filter");
  const std::string out = facetest::commandOutput("/usr/bin/python3 " + toolC + " filter " + folder.string());
  if (out.empty()) GTEST_SKIP() << "/usr/bin/python3 with numpy and scipy not available: reference not computed";
  const nlohmann::json reference = nlohmann::json::parse(out);
  for (std::size_t k = 0; k < reference["cases"].size(); ++k) {
    const auto& c = reference["cases"][k];
    DepthImage image;
    // Read again for each case, because the filter changes the flags and points in place.
    image.readDepthImageFromFile((folder / "noisy.abs").c_str());
    // A case is the triple threshold, window width, window height.
    image.filterMeasurementErrors(c[0].get<float>(), c[1].get<int>(), c[2].get<int>());
    // One digit per pixel, row by row, so flags can be compared as a whole string.
    const std::string expected = reference["flags"][k].get<std::string>();
    std::string flags;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      flags.push_back(char('0' + image.valid()[i]));
      if (image.valid()[i] == 0) {
        // An invalid pixel must also have lost its coordinates, not just its flag.
        EXPECT_TRUE(image.x()[i] == 0 && image.z()[i] == 0);
      }
    }
    EXPECT_EQ(flags, expected) << "case " << k;
  }
  fs::remove_all(folder);
}

TEST(DepthImageTest, FilterSmoothAndDisplayEdges) {
  // All valid Z equal: deviation 0.00001, scale 2e8, whose 16-bit residue
  // -15104 makes the limit -15103 for threshold 1 (every pixel dropped) and
  // 15104 for threshold -1 (every pixel kept).
  DepthImage flat = grid(5, 5, [](unsigned) { return 3.0f; });
  DepthImage kept = grid(5, 5, [](unsigned) { return 3.0f; });
  flat.filterMeasurementErrors(1.0f, 3, 3);
  kept.filterMeasurementErrors(-1.0f, 3, 3);
  // Both flags in one number: 1 means dropped in flat and kept in kept. 10 would be the reverse,
  // 11 both kept and 0 both dropped.
  for (unsigned i = 0; i < 25; ++i) EXPECT_EQ(int(flat.valid()[i]) * 10 + kept.valid()[i], 1) << i;
  EXPECT_EQ(errorText([&] { grid(5, 5, [](unsigned i) { return float(i); }).filterMeasurementErrors(1e6f, 3, 3); }),
            "Threshold for filtering measurement errors out of range!");
  // A window side of 0 or less is refused, each side tested with a good value for the other.
  for (auto [w, h] : {std::pair{0, 3}, std::pair{3, -1}})
    EXPECT_NE(errorText([&] { flat.filterMeasurementErrors(1.0f, w, h); }).find("refused"), std::string::npos);
  // Zero counts as not positive, for sigma as for the weight. The middle pair has a good sigma, so
  // there the weight must cause the refusal.
  for (auto [sigma, minWeight] : {std::pair{0.0f, 0.5f}, std::pair{1.0f, 0.0f}, std::pair{-1.0f, 0.1f}})
    EXPECT_NE(errorText([&] { flat.smoothZValue(sigma, minWeight); }).find("must be positive"), std::string::npos);

  // Radius 2 for sigma 1, minWeight 0.001: a spike spreads two pixels along the row.
  DepthImage spike = grid(9, 1, [](unsigned i) { return i == 4 ? 1.0f : 0.0f; });
  spike.smoothZValue(1.0f, 0.001f);
  // The spike is at 4, so z[2] is two pixels away and z[1] three: together they pin the radius to
  // 2.
  EXPECT_GT(spike.z()[2], 0.0f);
  EXPECT_EQ(spike.z()[1], 0.0f);
  DepthImage wide = grid(15, 1, [](unsigned i) { return i == 7 ? 1.0f : 0.0f; });
  wide.smoothZValue(2.0f, 0.001f);  // radius 5
  // The spike is at 7; z[3] is 4 away and must change, z[1] is 6 away and must not.
  EXPECT_GT(wide.z()[3], 0.0f);
  EXPECT_EQ(wide.z()[1], 0.0f);
  DepthImage tiny = grid(5, 1, [](unsigned i) { return i == 2 ? 1.0f : 0.0f; });
  // Even a minimum weight of 2 with a narrow sigma leaves the direct neighbours in the window.
  tiny.smoothZValue(0.3f, 2.0f);  // radius still 1
  EXPECT_GT(tiny.z()[1], 0.0f);

  // Display: stretched over the valid pixels, invalid 255, equal values 0.
  DepthImage ramp = grid(3, 1, [](unsigned i) { return float(i); });
  std::unique_ptr<wtimg::Image> shown = ramp.displayDepthImage();
  // Z runs from 0 to 2, so the middle pixel is 1 / 2 * 255 = 127.5, shown as 128.
  EXPECT_EQ(std::vector<std::uint8_t>(shown->pixelPtr(), shown->pixelPtr() + 3), (std::vector<std::uint8_t>{0, 128, 255}));
  ramp.setInvalid(0, 0);
  shown = ramp.displayDepthImage();
  // With pixel 0 invalid the range shrinks to 1..2, and the middle pixel falls from 128 to 0. The
  // 255 on the left marks an invalid pixel, the one on the right the largest valid Z.
  EXPECT_EQ(std::vector<std::uint8_t>(shown->pixelPtr(), shown->pixelPtr() + 3), (std::vector<std::uint8_t>{255, 0, 255}));
  // All of kept is valid with Z = 3, a range of zero width, which must show as 0.
  shown = kept.displayDepthImage();
  EXPECT_EQ(shown->pixelPtr()[0], 0);
  // With no valid pixel there is no range to stretch over, and the whole image is 255.
  DepthImage none = grid(2, 1, [](unsigned) { return 1.0f; });
  none.setInvalid(0, 0);
  none.setInvalid(1, 0);
  shown = none.getDepthImageX();
  EXPECT_EQ(shown->pixelPtr()[0], 255);
  EXPECT_EQ(shown->pixelPtr()[1], 255);
}

// Mutated copies of every format: each read throws kqxcp::Exception or gives a grid.
TEST(DepthImageTest, MutatedFilesFailCleanly) {
  const fs::path folder = graphtest::scratchFolder("depth_fuzz");
  const std::string out = facetest::commandOutput("/usr/bin/python3 " + toolC + " fixtures " + folder.string());
  if (out.empty()) GTEST_SKIP() << "/usr/bin/python3 with numpy not available: fixtures not written";
  std::vector<std::pair<std::string, std::string>> seeds;
  for (const char* name : {"face.abs", "v3.3d", "v4.3d", "turned.3dr", "flags.3ds"}) {
    std::ifstream in(folder / name, std::ios::binary);
    // Loads the whole file into the string; {} is the end-of-stream iterator.
    seeds.push_back({name, std::string(std::istreambuf_iterator<char>(in), {})});
  }
  // A fixed seed, so a failing round comes back on the next run with the same number of rounds.
  std::mt19937 random(1430);
  const int rounds = facetest::fuzzCases(500);
  int read = 0;
  for (int round = 0; round < rounds; ++round) {
    // The formats take turns: round 7 uses 7 % 5 = 2, the v4.3d file.
    const auto& [name, seed] = seeds[std::size_t(round) % seeds.size()];
    // mutate() works in place; the copy keeps damage from piling up in the seed.
    std::string bytes = seed;
    graphtest::mutate(bytes, random);
    // The prefix goes in front so that the name keeps its extension.
    const fs::path file = folder / ("m_" + name);
    writeFile(file, bytes);
    DepthImage image;
    // Just kqxcp::Exception is caught. Another exception type leaves the test body and fails it.
    try {
      image.readDepthImageFromFile(file.c_str());
      // Counted before the filter and smoothing, since those may throw on a grid that was read
      // correctly.
      ++read;
      image.filterMeasurementErrors(1.0f, 3, 3);
      image.smoothZValue(1.0f, 0.01f);
      image.displayDepthImage();
    } catch (const kqxcp::Exception&) {
    }
  }
  // If nearly every mutant were refused, the calls after the read would go untested. With 500
  // rounds more than 50 must be read.
  EXPECT_GT(read, rounds / 10);
  fs::remove_all(folder);
}

}  // namespace
