// Random calls into the aligned face image generator and the face
// preprocessing through the shared library, with a fixed seed: handles of
// the right kind, of other kinds, null, destroyed and reference copies in
// every argument; grey images of random sizes and contents with random eyes
// (inside and outside the image); pixel buffers of random sides. Every call
// must return; a generator call that fails must leave a code in the
// generator, one that succeeds none; a refused buffer must stay unchanged.
// Stops after the given calls or the time budget.
//
//   CorvanaBridge_aligned_fuzz <config folder> <calls> <seconds>
#include "CorvanaBridge.h"
#include "StationScripts.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using Random = std::mt19937;

int between(Random& randomA, int lowA, int highA) { return std::uniform_int_distribution<int>(lowA, highA)(randomA); }

CvbImageHandle randomImage(Random& randomA) {
  const int width = between(randomA, 1, 160), height = between(randomA, 1, 160);
  std::vector<unsigned char> pixels(std::size_t(width) * std::size_t(height));
  const int style = between(randomA, 0, 2);
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = style == 0 ? 128 : style == 1 ? (unsigned char)randomA() : (unsigned char)((i * 7) ^ (i / 13));
  CvbImageHandle image = cvbCreateImage();
  cvbImageLoadRaw(image, pixels.data(), width, height, 0, 0);
  return image;
}

CvbImageDescriptorHandle randomDescriptor(Random& randomA) {
  CvbImageDescriptorHandle descriptor = cvbCreateImageDescriptor();
  cvbImageDescriptorSetModality(descriptor, between(randomA, 0, 4));
  cvbImageDescriptorSetQualityProfile(descriptor, between(randomA, -1, 40));
  cvbImageDescriptorSetEnableLandmarkModification(descriptor, between(randomA, 0, 1));
  if (between(randomA, 0, 2) != 0) {
    CvbLandmarkListHandle eyes = cvbCreateLandmarkListHandle();
    const int count = between(randomA, 0, 3);
    for (int i = 0; i < count; ++i)
      cvbLandmarkListAddFaceLandmark(eyes, between(randomA, -50, 250), between(randomA, -50, 250),
                                     between(randomA, 0, 1) != 0 ? 193 : 194);
    cvbImageDescriptorSetManualLandmarkList(descriptor, &eyes);
    cvbDestroyLandmarkListHandle(&eyes);
  }
  return descriptor;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s <config folder> <calls> <seconds>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path configDir = std::filesystem::path(argv[1]) / "config" / "6_0";
  std::filesystem::create_directories(configDir);
  std::ofstream(configDir / "Corvana.dat") << "#ini\n[LOGGING]\nlogPath=" << argv[1]
                                           << "\ndebugLevel=0\nwriteInitialError=false\n"
                                           << enroltest::stationFaceBlocks();
  cvbSetGlobalConfigurationPath(argv[1]);
  const long calls = std::atol(argv[2]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(std::atol(argv[3]));

  Random random(20261218);
  CvbAlignedFaceImageGeneratorHandle ready = cvbCreateAlignedFaceImageGenerator();
  CvbAlignedFaceImageGeneratorHandle bare = cvbCreateAlignedFaceImageGenerator();
  if (!cvbAlignedFaceImageGeneratorInit(ready, 0)) {
    std::fprintf(stderr, "init failed: %s\n", cvbGetLastErrorDetailedMessage(ready));
    return 1;
  }
  CvbAlignedFaceImageGeneratorHandle readyCopy =
      static_cast<CvbAlignedFaceImageGeneratorHandle>(cvbGetReferenceCountedCopy(ready));
  CvbImageHandle gone = cvbCreateImage();
  void* goneAddress = gone;
  cvbDestroyImage(&gone);

  std::map<int, long> codes;
  int failures = 0;
  long done = 0;
  for (; done < calls; ++done) {
    if ((done & 15) == 0 && std::chrono::steady_clock::now() > deadline) break;
    CvbImageHandle image = randomImage(random);
    CvbImageDescriptorHandle descriptor = randomDescriptor(random);
    CvbImageHandle output = randomImage(random);
    CvbImageDescriptorHandle outputDescriptor = cvbCreateImageDescriptor();
    CvbLandmarkListHandle otherKind = cvbCreateLandmarkListHandle();
    // Each argument: its own handle mostly, else a wrong, null, destroyed or copied one.
    using Destroy = void (*)(void*);
    std::vector<std::pair<void*, Destroy>> copies;
    const auto argument = [&](void* rightA, Destroy destroyA) -> void* {
      switch (between(random, 0, 9)) {
        case 0: return nullptr;
        case 1: return goneAddress;
        case 2: return otherKind;
        case 3: copies.emplace_back(cvbGetReferenceCountedCopy(rightA), destroyA); return copies.back().first;
        default: return rightA;
      }
    };
    const Destroy destroyImage = [](void* handleA) {
      auto handle = static_cast<CvbImageHandle>(handleA);
      cvbDestroyImage(&handle);
    };
    const Destroy destroyDescriptor = [](void* handleA) {
      auto handle = static_cast<CvbImageDescriptorHandle>(handleA);
      cvbDestroyImageDescriptor(&handle);
    };
    CvbAlignedFaceImageGeneratorHandle generators[] = {ready, ready, ready, bare, readyCopy, nullptr};
    CvbAlignedFaceImageGeneratorHandle generator = generators[between(random, 0, 5)];
    if (between(random, 0, 19) == 0) cvbAlignedFaceImageGeneratorInit(generator == ready ? bare : generator,
                                                                       between(random, -3, 3));
    const bool made = cvbAlignedFaceImageGeneratorCreateAlignedFaceImage(
        generator, static_cast<CvbImageHandle>(argument(image, destroyImage)),
        static_cast<CvbImageDescriptorHandle>(argument(descriptor, destroyDescriptor)),
        static_cast<CvbImageHandle>(argument(output, destroyImage)),
        static_cast<CvbImageDescriptorHandle>(argument(outputDescriptor, destroyDescriptor)));
    int code = -1;
    const char* text = nullptr;
    cvbGetLastError(generator, &code, &text);
    ++codes[generator == nullptr ? -1 : code];
    if (generator != nullptr && made != (code == 0)) {
      std::fprintf(stderr, "call %ld: result %d with code %d: %s\n", done, int(made), code, text);
      ++failures;
    }
    for (const auto& [copy, destroy] : copies) destroy(copy);

    // The forwarders on a buffer of exactly the sides they are given.
    const int width = between(random, -2, 300), height = between(random, -2, 300);
    std::vector<unsigned char> buffer(width > 0 && height > 0 ? std::size_t(width) * std::size_t(height) : 0);
    for (unsigned char& pixel : buffer) pixel = (unsigned char)random();
    const std::vector<unsigned char> before = buffer;
    unsigned char* pixels = buffer.empty() || between(random, 0, 9) == 0 ? nullptr : buffer.data();
    bool changedBy = false;
    switch (between(random, 0, 2)) {
      case 0: changedBy = cvbApplyIlluminationCorrection(pixels, width, height); break;
      case 1: changedBy = cvbApplyBackgroundSupression(pixels, width, height); break;
      default:
        changedBy = cvbApplyBackgroundSupressionMode(pixels, width, height, between(random, -1, 3),
                                                     between(random, -5, 40), between(random, -5, 40));
    }
    if (!changedBy && buffer != before) {
      std::fprintf(stderr, "call %ld: a refused %d x %d buffer was changed\n", done, width, height);
      ++failures;
    }
    cvbDestroyLandmarkListHandle(&otherKind);
    cvbDestroyImageDescriptor(&outputDescriptor);
    cvbDestroyImage(&output);
    cvbDestroyImageDescriptor(&descriptor);
    cvbDestroyImage(&image);
  }
  std::printf("%ld calls; generator codes:", done);
  for (const auto& [code, count] : codes) std::printf(" %d:%ld", code, count);
  std::printf("\n");
  cvbDestroyAlignedFaceImageGenerator(&readyCopy);
  cvbDestroyAlignedFaceImageGenerator(&ready);
  cvbDestroyAlignedFaceImageGenerator(&bare);
  return failures == 0 ? 0 : 1;
}
