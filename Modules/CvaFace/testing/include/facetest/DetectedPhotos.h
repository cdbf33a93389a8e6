// Real booking photos with the face detector's eyes, and the genuine/impostor
// scoring the recognition tests share.
#pragma once

#include "CvaImage/Geometry.h"
#include "CvaImage/IOImage.h"
#include "CvaImage/Image.h"
#include "tevlib/CRTDex.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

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

// The ".jpg" photos of a folder, in file-name order, whose first face has both
// eyes from the eye cascade. One detector per photo, four at a time.
inline std::vector<DetectedPhoto> detectedPhotos(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".jpg") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::vector<std::optional<DetectedPhoto>> found(files.size());
  parallelFor(files.size(), [&](size_t i) {
    std::shared_ptr<wtimg::Image> colour(kqioi::IOImageFactory::createFromFile(files[i].string()));
    std::shared_ptr<wtimg::Image> grey(colour->convertToGray(0.3f, 0.585f, 0.115f));
    tevlib::CRTDex detector;
    detector.Init(int(grey->width()), int(grey->height()), 0, true);
    std::vector<tevlib::Detection> faces(detector.GetMaxFaces());
    int count = 0;
    detector.Process(grey->bytePixelPtr(), faces.data(), count);
    if (count < 1 || !faces[0].eyesFromCascade) return;
    DetectedPhoto p;
    p.subject = files[i].filename().string().substr(0, 4);
    p.colour = colour;
    p.grey = grey;
    p.leftEyeX = int(faces[0].leftEyeX);
    p.leftEyeY = int(faces[0].leftEyeY);
    p.rightEyeX = int(faces[0].rightEyeX);
    p.rightEyeY = int(faces[0].rightEyeY);
    found[i] = std::move(p);
  });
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
