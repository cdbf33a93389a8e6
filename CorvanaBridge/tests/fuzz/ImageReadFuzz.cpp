// Mutation fuzzing of cvbImageReadMem through the shared library: valid files
// of every format the writers make are mutated (bit flips, byte runs, cuts,
// insertions, overwritten length fields) with a fixed seed. Every call must
// return, and every refusal must carry a code of the error table's image
// rows. Stops after the given mutations per format or the time budget.
//
//   CorvanaBridge_fuzz <config folder> <mutations per format> <seconds>
#include "CorvanaBridge.h"
#include "Mutation.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>

namespace {

std::string encoded(int formatA) {
  const int width = 40, height = 30;
  const bool grey = formatA == 2 || formatA == 6;
  std::string pixels(std::size_t(width * height * (grey ? 1 : 3)), '\0');
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = char((i * 13) ^ (i / 40));
  CvbImageHandle image = cvbCreateImage();
  CvbBlobHandle blob = nullptr;
  std::string bytes;
  if (cvbImageLoadRaw(image, pixels.data(), width, height, grey ? 0 : 1, 0) &&
      cvbImageWriteBlob(image, formatA, nullptr, &blob)) {
    const unsigned char* data = nullptr;
    int size = 0;
    cvbBlobGetDataPointer(blob, &data, &size);
    bytes.assign(reinterpret_cast<const char*>(data), std::size_t(size));
  }
  cvbDestroyBlob(&blob);
  cvbDestroyImage(&image);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s <config folder> <mutations per format> <seconds>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path configDir = std::filesystem::path(argv[1]) / "config" / "6_0";
  std::filesystem::create_directories(configDir);
  std::ofstream(configDir / "Corvana.dat") << "#ini\n[LOGGING]\nlogPath=" << argv[1]
                                           << "\ndebugLevel=0\nwriteInitialError=false\n"
                                              "[IMAGEIO]\nuseUicForImageEncoding=false\n";
  cvbSetGlobalConfigurationPath(argv[1]);
  const long perFormat = std::atol(argv[2]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(std::atol(argv[3]));
  const std::set<int> tableCodes = {600, 601, 6100, 6200, 6300, 6400, 6500, 6600, 6700, 6800, 6900};

  std::mt19937 random(20261217);
  CvbImageHandle image = cvbCreateImage();
  int failures = 0;
  bool timedOut = false;
  for (int format = 0; format <= 6; ++format) {
    const std::string seed = encoded(format);
    if (seed.empty()) {
      std::fprintf(stderr, "format %d: no seed file\n", format);
      ++failures;
      continue;
    }
    std::map<int, long> codes;
    long done = 0;
    for (; done < perFormat; ++done) {
      if ((done & 255) == 0 && std::chrono::steady_clock::now() > deadline) {
        timedOut = true;
        break;
      }
      const std::string input = mutate(seed, random);
      if (cvbImageReadMem(image, input.data(), int(input.size()), 0, 0)) {
        ++codes[0];
        continue;
      }
      int code = 0;
      const char* text = nullptr;
      cvbGetLastError(image, &code, &text);
      ++codes[code];
      if (tableCodes.count(code) == 0 && codes[code] == 1) {
        std::fprintf(stderr, "format %d: code %d outside the image rows: %s\n", format, code, text);
        ++failures;
      }
    }
    std::printf("format %d: %ld mutations;", format, done);
    for (const auto& [code, count] : codes) std::printf(" %d:%ld", code, count);
    std::printf("\n");
    if (timedOut) break;
  }
  cvbDestroyImage(&image);
  if (timedOut) std::printf("time budget reached\n");
  return failures == 0 ? 0 : 1;
}
