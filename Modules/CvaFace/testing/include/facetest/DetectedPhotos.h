// Real booking photos with the face detector's eyes, and the genuine/impostor
// scoring the recognition tests share.
#pragma once

#include "CvaImage/Geometry.h"
#include "CvaImage/IOImage.h"
#include "CvaImage/Image.h"
#include "tevlib/CRTDex.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/file.h>
#include <unistd.h>

namespace facetest {

struct DetectedPhoto {
  std::string subject;  // the first four characters of the file name
  std::shared_ptr<wtimg::Image> colour;
  std::shared_ptr<wtimg::Image> grey;
  int leftEyeX = 0, leftEyeY = 0, rightEyeX = 0, rightEyeY = 0;
};

// Runs f(i) for i in [0, n) on four threads.
template <class F>
void parallelFor(size_t n, F f) {
  std::atomic<size_t> next{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (size_t i; (i = next++) < n;) f(i);
    });
  for (auto& th : threads) th.join();
}

namespace detail {

// FNV-1a, 64 bits.
inline void hashBytes(std::uint64_t& h, const void* data, size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
}
inline void hashText(std::uint64_t& h, const std::string& text) { hashBytes(h, text.data(), text.size() + 1); }
inline void hashFile(std::uint64_t& h, const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  hashText(h, file.string());
  hashText(h, std::to_string(bytes.size()));
  hashBytes(h, bytes.data(), bytes.size());
}
// A file's name, size and modification time.
inline void hashStamp(std::uint64_t& h, const std::filesystem::path& file) {
  std::error_code ec;
  hashText(h, file.string());
  hashText(h, std::to_string(std::filesystem::file_size(file, ec)));
  hashText(h, std::to_string(std::filesystem::last_write_time(file, ec).time_since_epoch().count()));
}

// Whether the finding depends on a loaded shared object: the image library
// that decodes and greys the photos, OpenCV's, the codecs and the runtime.
// Only these, so that every test binary that finds eyes agrees on the key.
inline bool detectionLibrary(const std::string& nameA) {
  static const char* const prefixes[] = {"libCvaImage.", "libopencv_", "libtbb.", "libjpeg.", "libpng",
                                         "libz.",        "libstdc++.", "libm.",   "libc.",    "libgcc_s.",
                                         "ld-linux"};
  for (const char* prefix : prefixes)
    if (nameA.compare(0, std::strlen(prefix), prefix) == 0) return true;
  return false;
}

// The name and GNU build id of each loaded shared object the finding depends
// on, in name order (the load order differs between test binaries). The
// detector itself is compiled into the test binary: its archive is hashed
// instead.
inline void hashLoadedBuildIds(std::uint64_t& h) {
  std::vector<std::string> ids;  // name, a NUL, build id
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto& out = *static_cast<std::vector<std::string>*>(data);
        if (info->dlpi_name == nullptr || info->dlpi_name[0] == '\0') return 0;
        std::string id = std::filesystem::path(info->dlpi_name).filename().string();
        if (!detectionLibrary(id)) return 0;
        id += '\0';
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& ph = info->dlpi_phdr[i];
          if (ph.p_type != PT_NOTE) continue;
          const char* note = reinterpret_cast<const char*>(info->dlpi_addr + ph.p_vaddr);
          const char* end = note + ph.p_memsz;
          while (note + sizeof(ElfW(Nhdr)) <= end) {
            ElfW(Nhdr) header;
            std::memcpy(&header, note, sizeof header);
            const char* name = note + sizeof header;
            const char* desc = name + ((header.n_namesz + 3) & ~3u);
            if (header.n_type == NT_GNU_BUILD_ID && header.n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0)
              id.append(desc, header.n_descsz);
            note = desc + ((header.n_descsz + 3) & ~3u);
          }
        }
        out.push_back(std::move(id));
        return 0;
      },
      &ids);
  std::sort(ids.begin(), ids.end());
  for (const std::string& id : ids) hashText(h, id);
}

// Where the eyes that detectedPhotos found in a folder are kept for the other
// test processes of this build: a file under the build folder whose name is a
// hash of everything the finding depends on (this header, the detector's
// archive, its cascades, the loaded shared objects, the photos' names, sizes
// and times). Empty when the test binary was not told these.
inline std::filesystem::path detectionCacheFile(const std::vector<std::filesystem::path>& filesA) {
#if defined(STATION_BINARY_DIR) && defined(FACETEST_DETECTION_HEADER) && defined(FACETEST_DETECTOR_ARCHIVE) && \
    defined(FACETEST_DETECTOR_CASCADES)
  std::uint64_t h = 0xcbf29ce484222325ull;
  hashFile(h, FACETEST_DETECTION_HEADER);
  hashFile(h, FACETEST_DETECTOR_ARCHIVE);
  std::error_code ec;
  std::vector<std::filesystem::path> cascades;
  for (const auto& entry : std::filesystem::directory_iterator(FACETEST_DETECTOR_CASCADES, ec))
    cascades.push_back(entry.path());
  std::sort(cascades.begin(), cascades.end());
  for (const auto& file : cascades) hashStamp(h, file);
  hashLoadedBuildIds(h);
  for (const auto& file : filesA) hashStamp(h, file);
  char name[64];
  std::snprintf(name, sizeof name, "detected-photos-%016llx.txt", static_cast<unsigned long long>(h));
  return std::filesystem::path(STATION_BINARY_DIR) / "test-cache" / name;
#else
  (void)filesA;
  return {};
#endif
}

// One line per photo whose eyes were found: its index and the four
// coordinates; the first line is the number of photos looked at.
inline bool readDetections(const std::filesystem::path& cacheA, size_t filesA,
                           std::vector<std::optional<std::array<int, 4>>>& eyesA) {
  std::ifstream in(cacheA);
  size_t count = 0;
  if (!(in >> count) || count != filesA) return false;
  eyesA.assign(filesA, std::nullopt);
  size_t index = 0;
  std::array<int, 4> e{};
  while (in >> index >> e[0] >> e[1] >> e[2] >> e[3]) {
    if (index >= filesA) return false;
    eyesA[index] = e;
  }
  return in.eof();
}

inline void writeDetections(const std::filesystem::path& cacheA,
                            const std::vector<std::optional<std::array<int, 4>>>& eyesA) {
  std::error_code ec;
  std::filesystem::create_directories(cacheA.parent_path(), ec);
  const std::filesystem::path part = cacheA.string() + "." + std::to_string(::getpid());
  {
    std::ofstream out(part);
    out << eyesA.size() << "\n";
    for (size_t i = 0; i < eyesA.size(); ++i)
      if (eyesA[i])
        out << i << " " << (*eyesA[i])[0] << " " << (*eyesA[i])[1] << " " << (*eyesA[i])[2] << " " << (*eyesA[i])[3]
            << "\n";
    if (!out) return;
  }
  std::filesystem::rename(part, cacheA, ec);  // whole or not at all for a reader
  if (ec) std::filesystem::remove(part, ec);
}

// Holds an exclusive lock on a file beside the cache while one process finds
// the eyes, so that the test processes CTest runs side by side find them once.
class CacheLock {
public:
  explicit CacheLock(const std::filesystem::path& cacheA) {
    if (cacheA.empty()) return;
    std::error_code ec;
    std::filesystem::create_directories(cacheA.parent_path(), ec);
    fdM = ::open((cacheA.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fdM >= 0) ::flock(fdM, LOCK_EX);
  }
  ~CacheLock() {
    if (fdM >= 0) ::close(fdM);
  }
  CacheLock(const CacheLock&) = delete;
  CacheLock& operator=(const CacheLock&) = delete;

private:
  int fdM = -1;
};

}  // namespace detail

// The ".jpg" photos of a folder, in file-name order, whose first face has both
// eyes from the eye cascade. One detector per photo, four at a time. The eyes
// are found once per build and input (see detail::detectionCacheFile): the
// other test processes read them and decode the photos themselves.
inline std::vector<DetectedPhoto> detectedPhotos(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".jpg") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  const std::filesystem::path cache = detail::detectionCacheFile(files);
  const detail::CacheLock lock(cache);
  std::vector<std::optional<std::array<int, 4>>> eyes;
  const bool cached = !cache.empty() && detail::readDetections(cache, files.size(), eyes);
  std::vector<std::optional<DetectedPhoto>> found(files.size());
  parallelFor(files.size(), [&](size_t i) {
    if (cached && !eyes[i]) return;
    std::shared_ptr<wtimg::Image> colour(kqioi::IOImageFactory::createFromFile(files[i].string()));
    std::shared_ptr<wtimg::Image> grey(colour->convertToGray(0.3f, 0.585f, 0.115f));
    DetectedPhoto p;
    p.subject = files[i].filename().string().substr(0, 4);
    p.colour = colour;
    p.grey = grey;
    if (cached) {
      p.leftEyeX = (*eyes[i])[0];
      p.leftEyeY = (*eyes[i])[1];
      p.rightEyeX = (*eyes[i])[2];
      p.rightEyeY = (*eyes[i])[3];
      found[i] = std::move(p);
      return;
    }
    tevlib::CRTDex detector;
    detector.Init(int(grey->width()), int(grey->height()), 0, true);
    std::vector<tevlib::Detection> faces(detector.GetMaxFaces());
    int count = 0;
    detector.Process(grey->bytePixelPtr(), faces.data(), count);
    if (count < 1 || !faces[0].eyesFromCascade) return;
    p.leftEyeX = int(faces[0].leftEyeX);
    p.leftEyeY = int(faces[0].leftEyeY);
    p.rightEyeX = int(faces[0].rightEyeX);
    p.rightEyeY = int(faces[0].rightEyeY);
    found[i] = std::move(p);
  });
  if (!cached && !cache.empty()) {
    eyes.assign(files.size(), std::nullopt);
    for (size_t i = 0; i < files.size(); ++i)
      if (found[i]) eyes[i] = std::array<int, 4>{found[i]->leftEyeX, found[i]->leftEyeY, found[i]->rightEyeX, found[i]->rightEyeY};
    detail::writeDetections(cache, eyes);
  }
  std::vector<DetectedPhoto> out;
  for (auto& p : found)
    if (p) out.push_back(std::move(*p));
  return out;
}

// A photo file as an image; null when the file is missing or empty.
inline std::unique_ptr<wtimg::Image> loadPhoto(const std::filesystem::path& fileA) {
  std::ifstream in(fileA, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  if (bytes.empty()) return nullptr;
  return std::unique_ptr<wtimg::Image>(
      kqioi::IOImageFactory::createFromBlob(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// The eyes of the first face the detector finds in a photo (grey by BT.709
// weights), image-left eye first; false when it finds none.
inline bool detectEyes(const wtimg::Image& imageA, wtimg::Point2DT<int>& leftA, wtimg::Point2DT<int>& rightA) {
  std::unique_ptr<wtimg::Image> grey(imageA.convertToGray(0.212671f, 0.71516f, 0.072169f));
  tevlib::CRTDex detector;
  detector.Init(int(grey->width()), int(grey->height()), 0, true);
  std::vector<tevlib::Detection> detections(detector.GetMaxFaces());
  int count = 0;
  detector.Process(grey->bytePixelPtr(), detections.data(), count);
  if (count == 0) return false;
  leftA = {int(std::lround(detections[0].leftEyeX)), int(std::lround(detections[0].leftEyeY))};
  rightA = {int(std::lround(detections[0].rightEyeX)), int(std::lround(detections[0].rightEyeY))};
  return true;
}

using IndexPairs = std::vector<std::pair<size_t, size_t>>;

// Every ordered pair of different photos of one subject.
inline IndexPairs genuinePairs(const std::vector<std::string>& subjects) {
  IndexPairs out;
  for (size_t i = 0; i < subjects.size(); ++i)
    for (size_t j = 0; j < subjects.size(); ++j)
      if (i != j && subjects[i] == subjects[j]) out.push_back({i, j});
  return out;
}

// Pairs of different subjects drawn with a fixed seed.
inline IndexPairs impostorPairs(const std::vector<std::string>& subjects, size_t count = 2000, unsigned seed = 61) {
  IndexPairs out;
  std::mt19937 rng(seed);
  std::uniform_int_distribution<size_t> pick(0, subjects.size() - 1);
  while (out.size() < count) {
    const size_t i = pick(rng), j = pick(rng);
    if (subjects[i] != subjects[j]) out.push_back({i, j});
  }
  return out;
}

// Area under the ROC curve: P(genuine > impostor), ties counting half.
inline double rocArea(const std::vector<float>& genuine, const std::vector<float>& impostor) {
  double wins = 0;
  for (float g : genuine)
    for (float i : impostor) wins += g > i ? 1.0 : g == i ? 0.5 : 0.0;
  return wins / (double(genuine.size()) * double(impostor.size()));
}

// The ROC area of score(i, j) over the genuine pairs and 2,000 seeded impostor
// pairs of the subjects.
template <class Score>
double rocAreaOf(const std::vector<std::string>& subjects, Score score, size_t* genuineCount = nullptr) {
  std::vector<float> genuine, impostor;
  for (const auto& [i, j] : genuinePairs(subjects)) genuine.push_back(score(i, j));
  for (const auto& [i, j] : impostorPairs(subjects)) impostor.push_back(score(i, j));
  if (genuineCount != nullptr) *genuineCount = genuine.size();
  return rocArea(genuine, impostor);
}

}  // namespace facetest
