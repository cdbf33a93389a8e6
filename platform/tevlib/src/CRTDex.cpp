#include "tevlib/CRTDex.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace tevlib {

namespace {

// Eye centres as fractions of the face box when the eye cascade finds no pair.
constexpr float eyeRowC = 0.38f;
constexpr float leftEyeColumnC = 0.30f;
constexpr float rightEyeColumnC = 0.70f;

cv::CascadeClassifier loadCascade(const char* nameA) {
  const std::string file = std::string(TEVLIB_CASCADE_DIR) + "/" + nameA;
  cv::CascadeClassifier cascade;
  if (!cascade.load(file)) throw DetectorError("tevlib: cannot read the cascade " + file);
  return cascade;
}

}  // namespace

struct CRTDex::Cascades {
  cv::CascadeClassifier face = loadCascade("haarcascade_frontalface_alt2.xml");
  cv::CascadeClassifier eye = loadCascade("haarcascade_eye.xml");
};

CRTDex::CRTDex() = default;
CRTDex::~CRTDex() = default;

void CRTDex::Init(int workingWidthA, int workingHeightA, int, bool findEyesA) {
  if (workingWidthA < 24 || workingHeightA < 24)
    throw DetectorError("tevlib: working size " + std::to_string(workingWidthA) + " x " +
                        std::to_string(workingHeightA) + " is below 24 x 24");
  cascadesM = std::make_unique<Cascades>();
  widthM = workingWidthA;
  heightM = workingHeightA;
  findEyesM = findEyesA;
}

void CRTDex::Process(const unsigned char* pixelsA, Detection* detectionsA, int& countA) {
  countA = 0;
  if (!cascadesM) throw DetectorError("tevlib: Process before Init");
  const cv::Mat image(heightM, widthM, CV_8UC1, const_cast<unsigned char*>(pixelsA));
  cv::Mat equalised;
  cv::equalizeHist(image, equalised);
  std::vector<cv::Rect> faces;
  std::vector<int> hits;
  cascadesM->face.detectMultiScale(equalised, faces, hits, 1.1, 1, 0, cv::Size(20, 20));
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < faces.size(); ++i)
    if (float(hits[i]) >= thresholdM) order.push_back(i);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return faces[a].area() > faces[b].area(); });
  for (std::size_t i : order) {
    if (countA >= maxFacesC) break;
    const cv::Rect& box = faces[i];
    Detection detection;
    detection.boxX = float(box.x);
    detection.boxY = float(box.y);
    detection.boxWidth = float(box.width);
    detection.boxHeight = float(box.height);
    detection.leftEyeX = box.x + leftEyeColumnC * box.width;
    detection.rightEyeX = box.x + rightEyeColumnC * box.width;
    detection.leftEyeY = detection.rightEyeY = box.y + eyeRowC * box.height;
    detection.confidence = float(hits[i]);
    if (findEyesM) {
      // One eye in each upper quarter of the box: the largest candidate there.
      const cv::Rect upper(box.x, box.y, box.width, box.height / 2);
      std::vector<cv::Rect> eyes;
      cascadesM->eye.detectMultiScale(equalised(upper), eyes, 1.1, 3, 0, cv::Size(box.width / 10, box.width / 10));
      const cv::Rect* left = nullptr;
      const cv::Rect* right = nullptr;
      for (const cv::Rect& eye : eyes) {
        const bool onLeft = eye.x + eye.width / 2 < box.width / 2;
        const cv::Rect*& slot = onLeft ? left : right;
        if (slot == nullptr || eye.area() > slot->area()) slot = &eye;
      }
      if (left != nullptr && right != nullptr) {
        detection.leftEyeX = float(upper.x + left->x) + left->width / 2.0f;
        detection.leftEyeY = float(upper.y + left->y) + left->height / 2.0f;
        detection.rightEyeX = float(upper.x + right->x) + right->width / 2.0f;
        detection.rightEyeY = float(upper.y + right->y) + right->height / 2.0f;
        detection.eyesFromCascade = 1.0f;
      }
    }
    detectionsA[countA++] = detection;
  }
}

}  // namespace tevlib
