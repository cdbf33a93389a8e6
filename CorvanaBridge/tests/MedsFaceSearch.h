// A face search set of the MEDS photos made through the flat C interface
// with the shipped template section "face": the first frontal photo of each
// subject enrolled, every other frontal photo a probe of its subject, and
// filler records made from the photos of the subjects no probe is of, each
// mirrored or not, cropped and shifted. Records are handles the caller
// destroys (destroyAll). Creation failures throw std::runtime_error naming
// the handle's last error.
#pragma once

#include "CorvanaBridge.h"
#include "MedsRecords.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace facesearch {

namespace fs = std::filesystem;

constexpr int faceC = 1, faceFrontalC = 11;
// Filler person ids start here; enrolled subjects are 1 to 50.
constexpr uint64_t firstFillerC = 100000;

inline std::string lastErrorOf(const void* handleA) {
  int code = 0;
  const char* text = nullptr;
  cvbGetLastError(handleA, &code, &text);
  return std::to_string(code) + " " + (text ? text : "");
}

inline void require(bool okA, const void* handleA, const char* whatA) {
  if (!okA) throw std::runtime_error(std::string(whatA) + ": " + lastErrorOf(handleA));
}

// A creator of the shipped template section "face".
inline CvbTemplateCreatorHandle faceCreator() {
  CvbTemplateCreatorHandle creator = cvbCreateTemplateCreator();
  require(cvbTemplateCreatorInitString(creator, "face"), creator, "template creator");
  return creator;
}

// The creator's record of the image's frontal face, or null when it finds none.
inline CvbIdRecordHandle recordOf(CvbTemplateCreatorHandle creatorA, CvbImageHandle imageA, uint64_t personA,
                                  int creationTypeA) {
  CvbImageCollectionHandle collection = cvbCreateImageCollection();
  CvbImageDescriptorHandle descriptor = cvbCreateImageDescriptor();
  CvbIdRecordHandle record = cvbCreateIdRecord();
  CvbImageHandle image = nullptr;
  bool ok = cvbImageClone(imageA, &image);
  ok = ok && cvbImageDescriptorSetModality(descriptor, faceC) && cvbImageDescriptorSetInstance(descriptor, faceFrontalC);
  ok = ok && cvbImageCollectionAddImage(collection, personA, &image, &descriptor);
  ok = ok && cvbTemplateCreatorCreateTemplates(creatorA, collection, creationTypeA, record, personA, personA);
  if (image != nullptr) cvbDestroyImage(&image);
  if (descriptor != nullptr) cvbDestroyImageDescriptor(&descriptor);
  cvbDestroyImageCollection(&collection);
  if (!ok) cvbDestroyIdRecord(&record);
  return record;
}

inline CvbImageHandle readImage(const fs::path& fileA) {
  CvbImageHandle image = cvbCreateImage();
  require(cvbImageRead(image, fileA.c_str()), image, fileA.c_str());
  return image;
}

// An RGB photo's pixels, read once per filler photo.
struct Pixels {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
};

inline Pixels pixelsOf(const fs::path& fileA) {
  CvbImageHandle image = readImage(fileA);
  Pixels out;
  CvbBlobHandle blob = cvbCreateBlob();
  require(cvbImageGetWidth(image, &out.width) && cvbImageGetHeight(image, &out.height) &&
              cvbImageGetRgbBlob(image, &blob),
          image, "photo pixels");
  const unsigned char* data = nullptr;
  int size = 0;
  require(cvbBlobGetDataPointer(blob, &data, &size), blob, "photo pixels");
  out.rgb.assign(data, data + size);
  cvbDestroyBlob(&blob);
  cvbDestroyImage(&image);
  return out;
}

// Variant n of a photo: mirrored when n is odd, cropped to 80 to 94 % of
// each side (eight sizes) and the crop shifted over the margin (five steps
// each way): 400 distinct variants.
inline CvbImageHandle fillerImage(const Pixels& photoA, unsigned variantA) {
  const bool mirror = variantA % 2 == 1;
  const unsigned size = (variantA / 2) % 8, shift = variantA / 16 % 25;
  const int width = photoA.width * (80 + 2 * int(size)) / 100, height = photoA.height * (80 + 2 * int(size)) / 100;
  const int left = (photoA.width - width) * int(shift % 5) / 4, top = (photoA.height - height) * int(shift / 5) / 4;
  std::vector<unsigned char> cut(std::size_t(width) * std::size_t(height) * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int sx = left + (mirror ? width - 1 - x : x);
      const unsigned char* from = &photoA.rgb[(std::size_t(top + y) * std::size_t(photoA.width) + std::size_t(sx)) * 3];
      std::copy(from, from + 3, &cut[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3]);
    }
  CvbImageHandle image = cvbCreateImage();
  require(cvbImageLoadRaw(image, cut.data(), width, height, 1, 0), image, "filler image");
  return image;
}

struct Probe {
  CvbIdRecordHandle record = nullptr;
  uint64_t mate = 0;
};

struct SearchSet {
  std::map<uint64_t, CvbIdRecordHandle> enrolled;  // subject's person id → record
  std::vector<Probe> probes;
  std::vector<fs::path> fillerPhotos;  // frontal photos of subjects without a probe
  unsigned noFace = 0;
};

// The enrolled subjects and the probes; fillerPhotos are the photos of the
// subjects that have one frontal photo only.
inline SearchSet medsSearchSet() {
  const std::vector<fs::path> photos = enroltest::medsFrontalPhotos();
  std::map<std::string, unsigned> photosOf;
  for (const fs::path& file : photos) ++photosOf[file.filename().string().substr(0, 4)];
  SearchSet set;
  CvbTemplateCreatorHandle creator = faceCreator();
  std::map<std::string, uint64_t> personOf;
  for (std::size_t p = 0; p < photos.size(); ++p) {
    const std::string subject = photos[p].filename().string().substr(0, 4);
    if (photosOf[subject] == 1) set.fillerPhotos.push_back(photos[p]);
    const auto known = personOf.find(subject);
    const uint64_t person = known == personOf.end() ? personOf.size() + 1 : 1000 + p;
    CvbImageHandle image = readImage(photos[p]);
    CvbIdRecordHandle record = recordOf(creator, image, person, 3);
    cvbDestroyImage(&image);
    if (record == nullptr) {
      ++set.noFace;
      continue;
    }
    if (known == personOf.end()) {
      personOf[subject] = person;
      set.enrolled[person] = record;
    } else {
      set.probes.push_back({record, known->second});
    }
  }
  cvbDestroyTemplateCreator(&creator);
  return set;
}

// countA gallery records of filler variants (filler k is variant k / photos
// of photo k % photos), person ids from firstFillerC in that order, made on
// threadsA threads with one creator each. Variants without a face are
// skipped for the next ones, so the count is reached when 400 variants per
// photo allow it.
inline std::vector<CvbIdRecordHandle> fillerRecords(const std::vector<fs::path>& photosA, unsigned countA,
                                                    unsigned threadsA) {
  std::vector<Pixels> pixels;
  for (const fs::path& file : photosA) pixels.push_back(pixelsOf(file));
  const unsigned candidates = unsigned(photosA.size()) * 400;
  std::vector<CvbIdRecordHandle> made(candidates, nullptr);
  std::atomic<unsigned> next{0};
  std::atomic<unsigned> madeCount{0};
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < std::max(1u, threadsA); ++t)
    threads.emplace_back([&] {
      CvbTemplateCreatorHandle creator = faceCreator();
      for (unsigned k = next++; k < candidates && madeCount.load() < countA; k = next++) {
        CvbImageHandle image = fillerImage(pixels[k % pixels.size()], k / unsigned(pixels.size()));
        made[k] = recordOf(creator, image, firstFillerC + k, 1);
        cvbDestroyImage(&image);
        if (made[k] != nullptr) ++madeCount;
      }
      cvbDestroyTemplateCreator(&creator);
    });
  for (std::thread& thread : threads) thread.join();
  std::vector<CvbIdRecordHandle> out;
  for (CvbIdRecordHandle& record : made) {
    if (record == nullptr) continue;
    if (out.size() < countA) {
      out.push_back(record);
    } else {
      cvbDestroyIdRecord(&record);
    }
  }
  return out;
}

inline void destroyAll(SearchSet& setA, std::vector<CvbIdRecordHandle>& fillersA) {
  for (auto& [person, record] : setA.enrolled) cvbDestroyIdRecord(&record);
  for (Probe& probe : setA.probes) cvbDestroyIdRecord(&probe.record);
  for (CvbIdRecordHandle& record : fillersA) cvbDestroyIdRecord(&record);
}

}  // namespace facesearch
