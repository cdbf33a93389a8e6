// STA templates of real booking photos: blobs and scores against the Python
// reference (tests/tools/sta_reference.py), and genuine against impostor
// pairs with the face detector's eyes.
#include "StaTestSupport.h"
#include "sta/STATemplates.h"

#include "CvaImage/IOImage.h"
#include "CvaImage/Image.h"
#include "facetest/DetectedPhotos.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>
#include <sstream>
#include <thread>
#include "platform/testsupport.h"

using namespace RD;
using statest::blobOf;
namespace fs = std::filesystem;

namespace {

const fs::path faceC = platform::testsupport::sampleData("face");

struct Photo {
  std::string subject;
  BImage<BColorPixel> colour;
  STAEyePair eyes;
};

// The decoded photo as three bytes per pixel in the decoder's (RGB) order.
BImage<BColorPixel> colourOf(const wtimg::Image& image) {
  // These are EXPECT, not ASSERT, because a fatal assertion needs a void function. A wrong format
  // fails the test, but the conversion below still runs.
  EXPECT_EQ(image.channelsPerPixel(), 3u);
  EXPECT_EQ(image.channelSequence(), wtimg::channelSequenceRgb);
  return BImage<BColorPixel>::fromColorBytes(image.bytePixelPtr(), int(image.width()), int(image.height()));
}

// Here n counts bytes. The stream closes on return, so the content is on disk before the Python
// script is started.
void writeFile(const fs::path& file, const void* data, size_t n) {
  std::ofstream out(file, std::ios::binary);
  out.write(static_cast<const char*>(data), std::streamsize(n));
}

// A file that can't be opened gives an empty vector, so a reference blob the script failed to
// write shows up as a mismatch and not as an exception.
std::vector<uint8_t> readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Frontal photos whose eyes the detector finds, in file order.
std::vector<Photo> detectedPhotos() {
  std::vector<Photo> out;
  for (const facetest::DetectedPhoto& d : facetest::detectedPhotos(faceC / "meds_ii")) {
    Photo p;
    p.subject = d.subject;
    p.colour = colourOf(*d.colour);
    p.eyes = {BPoint(d.leftEyeX, d.leftEyeY), BPoint(d.rightEyeX, d.rightEyeY)};
    out.push_back(std::move(p));
  }
  return out;
}

}  // namespace

// Both sides start from the same pixel bytes and integer eye positions, passed through a scratch
// directory. The script's blobs are compared with ours byte for byte, its findings on our blobs
// are checked, and last the scores of the nine pairs.
TEST(STARealFacesTest, BlobsAndScoresEqualThePythonReference) {
  SKIP_WITHOUT_SAMPLE_DATA(faceC);
  // Three photos with marked eye centres (image-left eye first).
  std::ifstream table(faceC / "meds_ii_eye_centres.csv");
  std::string line;
  // The first line of the table is read and dropped; data starts at the second.
  std::getline(table, line);
  const STAConfigList engine;
  // The process id keeps test processes running at the same time out of each other's files.
  const fs::path dir = fs::temp_directory_path() / ("sta_reference_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  nlohmann::json input;
  std::vector<STAProbeTemplate> probes;
  std::vector<STAGalleryTemplate> galleries;
  for (int i = 0; i < 3 && std::getline(table, line); ++i) {
    // With the commas turned into blanks, >> can split the row into the name and four numbers.
    std::replace(line.begin(), line.end(), ',', ' ');
    std::istringstream fields(line);
    std::string name;
    double lx, ly, rx, ry;
    fields >> name >> lx >> ly >> rx >> ry;
    std::unique_ptr<wtimg::Image> image(kqioi::IOImageFactory::createFromFile((faceC / "meds_ii" / name).string()));
    const BImage<BColorPixel> colour = colourOf(*image);
    // Fractions are cut off, so 101.7 becomes 101. The script gets these integers too, not the
    // values of the table, or the two sides could crop differently.
    const STAEyePair eyes{BPoint(int(lx), int(ly)), BPoint(int(rx), int(ry))};
    probes.emplace_back(colour, eyes, engine);
    galleries.emplace_back(colour, eyes, engine);
    const std::string rgb = "p" + std::to_string(i) + ".rgb";
    writeFile(dir / rgb, colour.data(), size_t(colour.count()) * 3);
    const auto pb = blobOf(probes.back()), gb = blobOf(galleries.back());
    ASSERT_EQ(pb.size(), 159576u);
    writeFile(dir / ("cpp" + std::to_string(i) + ".probe"), pb.data(), pb.size());
    writeFile(dir / ("cpp" + std::to_string(i) + ".gallery"), gb.data(), gb.size());
    // The first push_back turns the null JSON value into an array. The file name is relative to
    // the scratch directory.
    input["photos"].push_back({{"rgb", rgb},
                               {"width", colour.width()},
                               {"height", colour.height()},
                               {"eyes", {eyes.first.x, eyes.first.y, eyes.second.x, eyes.second.y}}});
  }
  ASSERT_EQ(probes.size(), 3u);
  std::vector<std::pair<int, int>> pairs;
  // Probe p against gallery g lands at index 3 * p + g, so index 5 is probe 1 with gallery 2. The
  // scores are read back by this index.
  for (int p = 0; p < 3; ++p)
    for (int g = 0; g < 3; ++g) pairs.push_back({p, g});
  input["pairs"] = pairs;
  // The temporary stream is destroyed at the end of this statement, which flushes the file before
  // the script reads it.
  std::ofstream(dir / "input.json") << input.dump();
  const char* python = std::getenv("CVAFACE_PYTHON");
  // Standard output becomes out.json, so anything else the script prints there would break the
  // parse below.
  const std::string command = std::string(python ? python : "/usr/bin/python3") + " " + STA_TESTS_DIR +
                              "/tools/sta_reference.py " + dir.string() + " > " + (dir / "out.json").string();
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const auto ref = nlohmann::json::parse(std::ifstream(dir / "out.json"));
  for (int i = 0; i < 3; ++i) {
    const std::string n = std::to_string(i);
    EXPECT_EQ(readFile(dir / ("ref" + n + ".probe")), blobOf(probes[size_t(i)])) << "probe blob " << i;
    EXPECT_EQ(readFile(dir / ("ref" + n + ".gallery")), blobOf(galleries[size_t(i)])) << "gallery blob " << i;
    const auto& found = ref["cppBlobs"][size_t(i)];
    EXPECT_TRUE(found["probeBitsEqual"].get<bool>()) << i;
    EXPECT_TRUE(found["galleryCodesEqual"].get<bool>()) << i;
    // The blob's first two bytes are a little-endian number: 16 times the present count plus 199.
    // A count of 195 gives 3319, stored as 247 and 12 (247 + 12 * 256).
    EXPECT_EQ(found["present"][0].get<int>() * 16 + 4 + 195, int32_t(blobOf(galleries[size_t(i)])[0] |
                                                                      blobOf(galleries[size_t(i)])[1] << 8));
  }
  for (size_t k = 0; k < pairs.size(); ++k) {
    // The floats must be equal with no tolerance, so even a change in the order of additions that
    // alters rounding can fail here.
    const float ours = probes[size_t(pairs[k].first)].compare(galleries[size_t(pairs[k].second)]);
    EXPECT_EQ(ours, ref["scores"][k].get<float>()) << "probe " << pairs[k].first << " gallery " << pairs[k].second;
    std::cout << "probe " << pairs[k].first << " gallery " << pairs[k].second << ": " << ours << "\n";
  }
  // A fatal assertion returns before this line, so after a failed script run its input and output
  // stay in the directory.
  fs::remove_all(dir);
}

TEST(STARealFacesTest, GenuinePairsScoreAboveImpostors) {
  SKIP_WITHOUT_SAMPLE_DATA(faceC);
  const auto start = std::chrono::steady_clock::now();
  const std::vector<Photo> list = detectedPhotos();
  ASSERT_GE(list.size(), 40u);
  const double detectSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const STAConfigList engine;
  // The vectors get their full size first and each index fills its own slot, so the workers need
  // no lock. The optional stands in for a template not yet built.
  std::vector<std::optional<STAProbeTemplate>> probes(list.size());
  std::vector<std::optional<STAGalleryTemplate>> galleries(list.size());
  facetest::parallelFor(list.size(), [&](size_t i) {
    probes[i].emplace(list[i].colour, list[i].eyes, engine);
    galleries[i].emplace(list[i].colour, list[i].eyes, engine);
  });
  // Counted from the same start as detectSeconds and so includes it; the printout subtracts.
  // Readings of 10 and 25 mean 15 s for the templates.
  const double buildSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::vector<std::string> subjects;
  for (const Photo& p : list) subjects.push_back(p.subject);
  // Pairs hold a probe index, then a gallery index. The optionals are dereferenced unchecked, so
  // this may run only after the loop above has filled them all.
  auto scores = [&](const facetest::IndexPairs& pairs) {
    std::vector<float> out(pairs.size());
    facetest::parallelFor(pairs.size(), [&](size_t k) { out[k] = probes[pairs[k].first]->compare(*galleries[pairs[k].second]); });
    return out;
  };
  const std::vector<float> genuine = scores(facetest::genuinePairs(subjects)),
                           impostor = scores(facetest::impostorPairs(subjects));
  // An area of 1 means every genuine pair scores above every impostor pair; 0.5 is what chance
  // gives.
  const double area = facetest::rocArea(genuine, impostor);
  std::cout << "sta: " << list.size() << " photos, " << genuine.size() << " genuine pairs, " << impostor.size()
            << " impostor pairs, ROC area " << area << "; eyes " << detectSeconds << " s, templates "
            << buildSeconds - detectSeconds << " s, comparisons "
            << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() - buildSeconds << " s\n";
  RecordProperty("rocSta", std::to_string(area));
  EXPECT_GE(area, 0.7);
}
