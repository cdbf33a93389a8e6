// A face search set of the MEDS photos made through the flat C interface
// with the shipped template section "face": the first frontal photo of each
// subject enrolled, every other frontal photo a probe of its subject, and
// filler records made from the photos of the subjects no probe is of: near
// copies (mirrored or not, cropped and shifted) or, as the varied set, also
// of other people's portraits, turned, scaled, relit and JPEG-compressed.
// Records are handles the caller destroys (destroyAll). Creation failures throw std::runtime_error naming
// the handle's last error.
#pragma once

#include "CorvanaBridge.h"
#include "MedsRecords.h"

#include <algorithm>
#include <atomic>
#include <cmath>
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

// The filler sets: near copies of the filler photos (fillerImage), or
// varied copies of them and of other people's portraits (variedFillerImage).
enum class FillerSet { nearCopies, varied };

// Well-mixed bits of a variant's index (splitmix64), the varied copies'
// settings drawn from them.
inline uint64_t mixed(uint64_t valueA) {
  valueA += 0x9E3779B97F4A7C15ull;
  valueA = (valueA ^ (valueA >> 30)) * 0xBF58476D1CE4E5B9ull;
  valueA = (valueA ^ (valueA >> 27)) * 0x94D049BB133111EBull;
  return valueA ^ (valueA >> 31);
}

// A value in [lowA, highA] from the 16 bits of bitsA at shiftA.
inline double drawn(uint64_t bitsA, int shiftA, double lowA, double highA) {
  return lowA + (highA - lowA) * double((bitsA >> shiftA) & 0xFFFF) / 65535.0;
}

// Variant n of a photo for the varied set: mirrored when n is odd; cropped
// to 80 to 94 % of each side at a drawn place, turned by up to 6 degrees
// either way about the crop's centre and scaled by 0.8 to 1.25 (bilinear,
// edges repeated); contrast 0.7 to 1.3 about mid grey and brightness -40
// to +40; every second variant on average JPEG-compressed at quality 15 to
// 85. The settings are drawn from the variant's index alone.
inline CvbImageHandle variedFillerImage(const Pixels& photoA, unsigned variantA) {
  const uint64_t bits = mixed(variantA), more = mixed(bits);
  const bool mirror = variantA % 2 == 1;
  const double side = drawn(bits, 0, 0.80, 0.94), turn = drawn(bits, 16, -6.0, 6.0) * M_PI / 180.0;
  const double scale = drawn(bits, 32, 0.8, 1.25), across = drawn(bits, 48, 0.0, 1.0), down = drawn(more, 0, 0.0, 1.0);
  const double contrast = drawn(more, 16, 0.7, 1.3), brightness = drawn(more, 32, -40.0, 40.0);
  const bool jpeg = (more >> 48) % 2 == 1;
  const unsigned quality = 15 + unsigned((more >> 49) % 71);
  const double cutWidth = photoA.width * side, cutHeight = photoA.height * side;
  const double centreX = (photoA.width - cutWidth) * across + cutWidth / 2,
               centreY = (photoA.height - cutHeight) * down + cutHeight / 2;
  const int width = std::max(1, int(cutWidth * scale)), height = std::max(1, int(cutHeight * scale));
  const double cosine = std::cos(turn) / scale, sine = std::sin(turn) / scale;
  std::vector<unsigned char> out(std::size_t(width) * std::size_t(height) * 3);
  const auto at = [&](int xA, int yA, int channelA) {
    xA = std::clamp(xA, 0, photoA.width - 1);
    yA = std::clamp(yA, 0, photoA.height - 1);
    return double(photoA.rgb[(std::size_t(yA) * std::size_t(photoA.width) + std::size_t(xA)) * 3 + std::size_t(channelA)]);
  };
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double dx = (mirror ? width - 1 - x : x) - width / 2.0, dy = y - height / 2.0;
      const double sx = centreX + cosine * dx - sine * dy, sy = centreY + sine * dx + cosine * dy;
      const int x0 = int(std::floor(sx)), y0 = int(std::floor(sy));
      const double fx = sx - x0, fy = sy - y0;
      for (int c = 0; c < 3; ++c) {
        const double value = (at(x0, y0, c) * (1 - fx) + at(x0 + 1, y0, c) * fx) * (1 - fy) +
                             (at(x0, y0 + 1, c) * (1 - fx) + at(x0 + 1, y0 + 1, c) * fx) * fy;
        out[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3 + std::size_t(c)] =
            (unsigned char)std::clamp(std::lround((value - 128.0) * contrast + 128.0 + brightness), 0l, 255l);
      }
    }
  CvbImageHandle image = cvbCreateImage();
  require(cvbImageLoadRaw(image, out.data(), width, height, 1, 0), image, "varied filler image");
  if (!jpeg) return image;
  CvbWriteImageDescriptorHandle settings = cvbCreateWriteImageDescriptor();
  CvbBlobHandle encoded = cvbCreateBlob();
  uint32_t checksum[2] = {};
  const bool ok = cvbWriteImageDescriptorSetCompressionQuality(settings, 0, quality) &&
                  cvbImageWriteBlob(image, 0, settings, &encoded) && cvbBlobCalculateChecksum(encoded, checksum) &&
                  cvbImageReadBlob(image, encoded, checksum[0], checksum[1]);
  const std::string failure = ok ? "" : lastErrorOf(image);
  cvbDestroyBlob(&encoded);
  cvbDestroyWriteImageDescriptor(&settings);
  if (!ok) {
    cvbDestroyImage(&image);
    throw std::runtime_error("varied filler JPEG at quality " + std::to_string(quality) + ": " + failure);
  }
  return image;
}

// Portraits of people who are not MEDS subjects, for the varied set.
inline std::vector<fs::path> otherPortraits() {
  const fs::path face = platform::testsupport::sampleData("face");
  return {face / "misc/astronaut.png", face / "misc/grace_hopper_512x512.jpg",
          face / "nist_an2k_samples/piv_mannequin_480x640.jpg"};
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

// countA gallery records of filler variants of setA (filler k is variant
// k / photos of photo k % photos), person ids from firstFillerC in that
// order, made on threadsA threads with one creator each. Variants without a
// face are skipped for the next ones, so the count is reached when 400
// variants per photo allow it.
inline std::vector<CvbIdRecordHandle> fillerRecords(const std::vector<fs::path>& photosA, unsigned countA,
                                                    unsigned threadsA, FillerSet setA = FillerSet::nearCopies) {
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
        const Pixels& photo = pixels[k % pixels.size()];
        const unsigned variant = k / unsigned(pixels.size());
        CvbImageHandle image =
            setA == FillerSet::varied ? variedFillerImage(photo, variant) : fillerImage(photo, variant);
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
