#include "tevlib/CRTDex.h"

#include "CpuOnly.h"
#include "PupilCentre.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tevlib {

namespace {

// Eye centres as fractions of the face box when the eye cascade finds no pair.
constexpr float eyeRowC = 0.38f;
constexpr float leftEyeColumnC = 0.30f;
constexpr float rightEyeColumnC = 0.70f;
// The eye search reaches this fraction of the box height above and below
// the expected eye row.
constexpr float eyeRegionReachC = 0.25f;
// Merged windows a cascade candidate needs; an eye whose partner the
// cascades found is sought again with weakNeighboursC.
constexpr int eyeNeighboursC = 3;
constexpr int weakNeighboursC = 1;
// Where nothing is found upright, the image is searched again turned by this
// many degrees either way.
constexpr double rollRetryDegreesC = 10.0;
// Where the box turned by rollRetryDegreesC shows no eye pair, or the image
// turned by it no face, it is turned this far.
constexpr double furtherRollDegreesC = 15.0;

cv::CascadeClassifier loadCascade(const char* nameA) {
  useCpuOnly();
  const std::string file = std::string(TEVLIB_CASCADE_DIR) + "/" + nameA;
  cv::CascadeClassifier cascade;
  if (!cascade.load(file)) throw DetectorError("tevlib: cannot read the cascade " + file);
  return cascade;
}

// The windows of the cascade at about the face's place and size, no two
// merged; a single cascade takes patterns of clothing and background for
// faces, and a second one seldom repeats them at more than one window.
int confirmingWindows(cv::CascadeClassifier& cascadeA, const cv::Mat& imageA, const cv::Rect& faceA) {
  const int grow = faceA.width / 4;
  const cv::Rect around = cv::Rect(faceA.x - grow, faceA.y - grow, faceA.width + 2 * grow, faceA.height + 2 * grow) &
                          cv::Rect(0, 0, imageA.cols, imageA.rows);
  std::vector<cv::Rect> faces;
  cascadeA.detectMultiScale(imageA(around), faces, 1.1, 0, 0, cv::Size(faceA.width * 3 / 4, faceA.height * 3 / 4),
                            cv::Size(faceA.width * 4 / 3, faceA.height * 4 / 3));
  return int(faces.size());
}

}  // namespace

struct CRTDex::Cascades {
  cv::CascadeClassifier face = loadCascade("haarcascade_frontalface_alt2.xml");
  // Tried in this order for each eye until one finds a candidate.
  cv::CascadeClassifier eyes[4] = {loadCascade("haarcascade_eye.xml"), loadCascade("haarcascade_eye_tree_eyeglasses.xml"),
                                   loadCascade("haarcascade_lefteye_2splits.xml"),
                                   loadCascade("haarcascade_righteye_2splits.xml")};
  cv::CascadeClassifier confirmingFace = loadCascade("haarcascade_frontalface_alt.xml");
};

namespace {

// The eye in its own region of the face box: the first cascade with any
// candidate there gives the candidate nearest the expected centre.
std::optional<cv::Rect> findEye(cv::CascadeClassifier (&cascadesA)[4], const cv::Mat& imageA, const cv::Rect& regionA,
                                cv::Point2f expectedA, int minSizeA, int neighboursA = eyeNeighboursC) {
  if (regionA.empty()) return std::nullopt;
  for (cv::CascadeClassifier& cascade : cascadesA) {
    std::vector<cv::Rect> eyes;
    cascade.detectMultiScale(imageA(regionA), eyes, 1.1, neighboursA, 0, cv::Size(minSizeA, minSizeA));
    const cv::Rect* nearest = nullptr;
    float nearestDistance = 0.0f;
    for (const cv::Rect& eye : eyes) {
      const float distance = std::hypot(float(regionA.x) + float(eye.x) + float(eye.width) / 2.0f - expectedA.x,
                                        float(regionA.y) + float(eye.y) + float(eye.height) / 2.0f - expectedA.y);
      if (nearest == nullptr || distance < nearestDistance) nearest = &eye, nearestDistance = distance;
    }
    if (nearest != nullptr) return *nearest + regionA.tl();
  }
  return std::nullopt;
}

// A point moved by the affine map mapA (2 x 3).
cv::Point2f moved(const cv::Mat& mapA, cv::Point2f pA) {
  return {float(mapA.at<double>(0, 0) * pA.x + mapA.at<double>(0, 1) * pA.y + mapA.at<double>(0, 2)),
          float(mapA.at<double>(1, 0) * pA.x + mapA.at<double>(1, 1) * pA.y + mapA.at<double>(1, 2))};
}

// The pupil inside the eye box, else the box centre.
cv::Point2f eyeCentre(const cv::Mat& imageA, const cv::Rect& eyeA) {
  if (const std::optional<cv::Point2f> pupil = pupilCentre(imageA(eyeA))) return *pupil + cv::Point2f(eyeA.tl());
  return {float(eyeA.x) + float(eyeA.width) / 2.0f, float(eyeA.y) + float(eyeA.height) / 2.0f};
}

struct EyeCentres {
  cv::Point2f left, right;  // left and right of the image
};

// The two eyes of a face box, each in its own half of the box, rows around
// the expected eye line; both or none. Where only one eye is found and
// oneEyeA is given, it receives guesses: that eye, and for the other the
// cascades' candidate nearest its place at weakNeighboursC, else the box's
// proportions.
std::optional<EyeCentres> eyesInBox(cv::CascadeClassifier (&cascadesA)[4], const cv::Mat& equalisedA,
                                    const cv::Mat& imageA, const cv::Rect& boxA,
                                    std::optional<EyeCentres>* oneEyeA = nullptr) {
  const int regionTop = boxA.y + int(std::lround((eyeRowC - eyeRegionReachC) * boxA.height));
  const int regionHeight = int(std::lround(2 * eyeRegionReachC * boxA.height));
  const cv::Rect leftRegion(boxA.x, regionTop, boxA.width / 2, regionHeight);
  const cv::Rect rightRegion(boxA.x + boxA.width / 2, regionTop, boxA.width - boxA.width / 2, regionHeight);
  const cv::Rect inside(0, 0, imageA.cols, imageA.rows);
  const int minSize = std::max(1, boxA.width / 10);
  const float eyeY = float(boxA.y) + eyeRowC * float(boxA.height);
  const cv::Point2f leftGuess(float(boxA.x) + leftEyeColumnC * float(boxA.width), eyeY);
  const cv::Point2f rightGuess(float(boxA.x) + rightEyeColumnC * float(boxA.width), eyeY);
  const std::optional<cv::Rect> left = findEye(cascadesA, equalisedA, leftRegion & inside, leftGuess, minSize);
  if (!left && oneEyeA == nullptr) return std::nullopt;
  const std::optional<cv::Rect> right = findEye(cascadesA, equalisedA, rightRegion & inside, rightGuess, minSize);
  if (left && right) return EyeCentres{eyeCentre(imageA, *left), eyeCentre(imageA, *right)};
  if (oneEyeA != nullptr && (left || right)) {
    const std::optional<cv::Rect> otherLeft =
        left ? left : findEye(cascadesA, equalisedA, leftRegion & inside, leftGuess, minSize, weakNeighboursC);
    const std::optional<cv::Rect> otherRight =
        right ? right : findEye(cascadesA, equalisedA, rightRegion & inside, rightGuess, minSize, weakNeighboursC);
    *oneEyeA = EyeCentres{otherLeft ? eyeCentre(imageA, *otherLeft) : leftGuess,
                          otherRight ? eyeCentre(imageA, *otherRight) : rightGuess};
  }
  return std::nullopt;
}

// The eyes of a face box found upright without its eye pair: the face may
// lean further than the eye cascades bear while the face cascade still takes
// it. The box and its surroundings are turned upright by rollRetryDegreesC
// either way about the box's middle and searched alike, and where neither
// turn gives both eyes, by furtherRollDegreesC (a head tilted 15 to 20
// degrees); of the turns that give both eyes, the one whose eye line lies
// more level there wins, its eyes turned back onto the image.
std::optional<EyeCentres> eyesInTurnedBox(cv::CascadeClassifier (&cascadesA)[4], const cv::Mat& equalisedA,
                                          const cv::Mat& imageA, const cv::Rect& boxA) {
  // Twice the box, so that the eye regions stay inside the patch at any turn.
  const int side = 2 * std::max(boxA.width, boxA.height);
  const cv::Point2f middle(float(boxA.x) + float(boxA.width) / 2.0f, float(boxA.y) + float(boxA.height) / 2.0f);
  const cv::Rect inPatch((side - boxA.width) / 2, (side - boxA.height) / 2, boxA.width, boxA.height);
  std::optional<EyeCentres> best;
  float bestLean = 0.0f;
  for (const double degrees : {rollRetryDegreesC, -rollRetryDegreesC, furtherRollDegreesC, -furtherRollDegreesC}) {
    if (best && std::abs(degrees) > rollRetryDegreesC) break;
    cv::Mat turn = cv::getRotationMatrix2D(middle, degrees, 1.0);
    // The box's middle goes to the patch's own place of it.
    turn.at<double>(0, 2) += double(inPatch.x) + double(boxA.width) / 2.0 - double(middle.x);
    turn.at<double>(1, 2) += double(inPatch.y) + double(boxA.height) / 2.0 - double(middle.y);
    cv::Mat equalised, grey;
    cv::warpAffine(equalisedA, equalised, turn, cv::Size(side, side), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    cv::warpAffine(imageA, grey, turn, cv::Size(side, side), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    const std::optional<EyeCentres> eyes = eyesInBox(cascadesA, equalised, grey, inPatch);
    if (!eyes) continue;
    const float lean = std::abs(eyes->right.y - eyes->left.y) / std::max(1.0f, eyes->right.x - eyes->left.x);
    if (best && lean >= bestLean) continue;
    cv::Mat back;
    cv::invertAffineTransform(turn, back);
    best = EyeCentres{moved(back, eyes->left), moved(back, eyes->right)};
    bestLean = lean;
  }
  return best;
}

// A record found on a turned image moved back by the inverse turn backA
// (2 x 3): its eyes exactly, its box about its middle.
void turnRecord(const cv::Mat& backA, Detection& detectionA) {
  const cv::Point2f middle =
      moved(backA, {detectionA.boxX + detectionA.boxWidth / 2, detectionA.boxY + detectionA.boxHeight / 2});
  detectionA.boxX = middle.x - detectionA.boxWidth / 2;
  detectionA.boxY = middle.y - detectionA.boxHeight / 2;
  const cv::Point2f left = moved(backA, {detectionA.leftEyeX, detectionA.leftEyeY});
  const cv::Point2f right = moved(backA, {detectionA.rightEyeX, detectionA.rightEyeY});
  detectionA.leftEyeX = left.x, detectionA.leftEyeY = left.y;
  detectionA.rightEyeX = right.x, detectionA.rightEyeY = right.y;
}

// A record of the image mirrored left to right (widthA wide) moved onto the
// image: the box's edges and the eyes mirrored, the image's left and right
// eye swapped.
Detection mirroredRecord(Detection dA, int widthA) {
  const float w = float(widthA);
  dA.boxX = w - dA.boxX - dA.boxWidth;
  const float leftX = dA.leftEyeX, leftY = dA.leftEyeY;
  dA.leftEyeX = w - dA.rightEyeX, dA.leftEyeY = dA.rightEyeY;
  dA.rightEyeX = w - leftX, dA.rightEyeY = leftY;
  return dA;
}

float overlapArea(const Detection& aA, const Detection& bA) {
  const float w = std::min(aA.boxX + aA.boxWidth, bA.boxX + bA.boxWidth) - std::max(aA.boxX, bA.boxX);
  const float h = std::min(aA.boxY + aA.boxHeight, bA.boxY + bA.boxHeight) - std::max(aA.boxY, bA.boxY);
  return w > 0.0f && h > 0.0f ? w * h : 0.0f;
}

// One face as found on the image and on its mirror: the mean box and hits;
// the eyes both eye searches found, each the mean of the two, or the eyes
// one of them found, else the mean of the two sides' guesses. Either
// argument order gives the same record.
Detection mergedFace(const Detection& aA, const Detection& bA) {
  auto mean = [](float xA, float yA) { return (xA + yA) / 2.0f; };
  Detection merged;
  merged.boxX = mean(aA.boxX, bA.boxX);
  merged.boxY = mean(aA.boxY, bA.boxY);
  merged.boxWidth = mean(aA.boxWidth, bA.boxWidth);
  merged.boxHeight = mean(aA.boxHeight, bA.boxHeight);
  merged.confidence = mean(aA.confidence, bA.confidence);
  if (aA.eyesFromCascade != 0.0f && bA.eyesFromCascade != 0.0f) {
    merged.leftEyeX = mean(aA.leftEyeX, bA.leftEyeX), merged.leftEyeY = mean(aA.leftEyeY, bA.leftEyeY);
    merged.rightEyeX = mean(aA.rightEyeX, bA.rightEyeX), merged.rightEyeY = mean(aA.rightEyeY, bA.rightEyeY);
    merged.eyesFromCascade = 1.0f;
  } else if (aA.eyesFromCascade != 0.0f || bA.eyesFromCascade != 0.0f) {
    const Detection& found = aA.eyesFromCascade != 0.0f ? aA : bA;
    merged.leftEyeX = found.leftEyeX, merged.leftEyeY = found.leftEyeY;
    merged.rightEyeX = found.rightEyeX, merged.rightEyeY = found.rightEyeY;
    merged.eyesFromCascade = 1.0f;
  } else {
    // Each side's guesses: its box's proportions or one eye it found.
    merged.leftEyeX = mean(aA.leftEyeX, bA.leftEyeX), merged.leftEyeY = mean(aA.leftEyeY, bA.leftEyeY);
    merged.rightEyeX = mean(aA.rightEyeX, bA.rightEyeX), merged.rightEyeY = mean(aA.rightEyeY, bA.rightEyeY);
  }
  return merged;
}

// The faces of an image (directA) and of its mirror (mirroredA, moved onto
// the image), one list: a face of each that share more than a quarter of
// the smaller box are one face (the pairs sharing the most first); a face
// found on one side only stands when the eye cascade found its eyes (walls
// and clothes the face cascade takes on one side seldom show eyes). Best
// first as the detector orders them; among equals the face nearer the
// image's upright middle line, then the higher one, first. The image's
// mirror gives the same list mirrored.
std::vector<Detection> mergedWithMirror(const std::vector<Detection>& directA,
                                        const std::vector<Detection>& mirroredA, int widthA) {
  struct Pair {
    float shared;
    std::size_t a, b;
  };
  std::vector<Pair> pairs;
  for (std::size_t a = 0; a < directA.size(); ++a)
    for (std::size_t b = 0; b < mirroredA.size(); ++b) {
      const float shared = overlapArea(directA[a], mirroredA[b]);
      const float smaller = std::min(directA[a].boxWidth * directA[a].boxHeight,
                                     mirroredA[b].boxWidth * mirroredA[b].boxHeight);
      if (4.0f * shared > smaller) pairs.push_back({shared / smaller, a, b});
    }
  std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& xA, const Pair& yA) { return xA.shared > yA.shared; });
  std::vector<bool> aTaken(directA.size()), bTaken(mirroredA.size());
  std::vector<Detection> merged;
  for (const Pair& pair : pairs) {
    if (aTaken[pair.a] || bTaken[pair.b]) continue;
    aTaken[pair.a] = bTaken[pair.b] = true;
    merged.push_back(mergedFace(directA[pair.a], mirroredA[pair.b]));
  }
  for (std::size_t a = 0; a < directA.size(); ++a)
    if (!aTaken[a] && directA[a].eyesFromCascade != 0.0f) merged.push_back(directA[a]);
  for (std::size_t b = 0; b < mirroredA.size(); ++b)
    if (!bTaken[b] && mirroredA[b].eyesFromCascade != 0.0f) merged.push_back(mirroredA[b]);
  const float middle = float(widthA) / 2.0f;
  std::stable_sort(merged.begin(), merged.end(), [middle](const Detection& xA, const Detection& yA) {
    if (xA.confidence != yA.confidence) return xA.confidence > yA.confidence;
    const float xArea = xA.boxWidth * xA.boxHeight, yArea = yA.boxWidth * yA.boxHeight;
    if (xArea != yArea) return xArea > yArea;
    const float xOff = std::abs(xA.boxX + xA.boxWidth / 2.0f - middle);
    const float yOff = std::abs(yA.boxX + yA.boxWidth / 2.0f - middle);
    if (xOff != yOff) return xOff < yOff;
    return xA.boxY < yA.boxY;
  });
  if (merged.size() > std::size_t(CRTDex::maxFacesC)) merged.resize(std::size_t(CRTDex::maxFacesC));
  return merged;
}

}  // namespace

CRTDex::CRTDex() = default;
CRTDex::~CRTDex() = default;

void CRTDex::Init(int workingWidthA, int workingHeightA, int, bool findEyesA) {
  if (workingWidthA < 24 || workingHeightA < 24)
    throw DetectorError("tevlib: working size " + std::to_string(workingWidthA) + " x " +
                        std::to_string(workingHeightA) + " is below 24 x 24");
  // Detection runs on the callers' threads (one per finder); OpenCV's own
  // worker pool would hand the results across threads it does not announce.
  useCpuOnly();
  static std::once_flag serialOpenCv;
  std::call_once(serialOpenCv, [] { cv::setNumThreads(0); });
  cascadesM = std::make_unique<Cascades>();
  widthM = workingWidthA;
  heightM = workingHeightA;
  findEyesM = findEyesA;
}

void CRTDex::SetConfirmation(bool confirmA) { confirmM = confirmA; }

void CRTDex::Process(const unsigned char* pixelsA, Detection* detectionsA, int& countA) {
  useCpuOnly();
  countA = 0;
  if (!cascadesM) throw DetectorError("tevlib: Process before Init");
  const cv::Mat image(heightM, widthM, CV_8UC1, const_cast<unsigned char*>(pixelsA));
  std::vector<Detection> found = detect(image);
  // A face rolled further than the cascade bears: the image turned back
  // either way by rollRetryDegreesC and, where that shows no face either, by
  // furtherRollDegreesC (a photo turned 15 degrees whose face or eye pair the
  // cascades take only near upright, or a tilted head on a turned photo); of
  // each pair of turns the one with the surer best face is kept, its records
  // turned back onto the image.
  const cv::Point2f middle(float(widthM - 1) / 2.0f, float(heightM - 1) / 2.0f);
  for (const double magnitude : {rollRetryDegreesC, furtherRollDegreesC}) {
    if (!found.empty()) break;
    for (const double degrees : {magnitude, -magnitude}) {
      const cv::Mat turn = cv::getRotationMatrix2D(middle, degrees, 1.0);
      cv::Mat turned;
      cv::warpAffine(image, turned, turn, image.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
      std::vector<Detection> inTurned = detect(turned);
      // Its filled corners and the weaker evidence of a second look: a face
      // found only turned counts when the eye cascade finds both its eyes.
      std::erase_if(inTurned, [](const Detection& dA) { return dA.eyesFromCascade == 0.0f; });
      if (inTurned.empty() || (!found.empty() && found.front().confidence >= inTurned.front().confidence)) continue;
      cv::Mat back;
      cv::invertAffineTransform(turn, back);
      for (Detection& detection : inTurned) turnRecord(back, detection);
      found = std::move(inTurned);
    }
  }
  for (const Detection& detection : found) {
    if (countA >= maxFacesC) break;
    detectionsA[countA++] = detection;
  }
}

// The cascades are not mirror images of themselves, nor are their windows'
// places: a face and its mirror get boxes and eyes a few pixels apart, and
// where one eye search finds the eyes and the other does not, eyes a tenth
// of the face apart. Searching the image and its mirror and merging the two
// answers makes the mirror's faces the mirror of the image's.
// Without the eye search (a count of faces) the image alone is searched.
std::vector<Detection> CRTDex::detect(const cv::Mat& image) {
  if (!findEyesM) return detectOneSide(image);
  const std::vector<Detection> direct = detectOneSide(image);
  cv::Mat flipped;
  cv::flip(image, flipped, 1);
  std::vector<Detection> mirrored = detectOneSide(flipped);
  for (Detection& detection : mirrored) detection = mirroredRecord(detection, image.cols);
  return mergedWithMirror(direct, mirrored, image.cols);
}

std::vector<Detection> CRTDex::detectOneSide(const cv::Mat& image) {
  cv::Mat equalised;
  cv::equalizeHist(image, equalised);
  std::vector<cv::Rect> faces;
  std::vector<int> hits;
  cascadesM->face.detectMultiScale(equalised, faces, hits, 1.1, 1, 0, cv::Size(20, 20));
  std::vector<std::size_t> order;
  // The second cascade's windows weigh with the first one's hits.
  auto windows = [&](std::size_t iA) { return confirmingWindows(cascadesM->confirmingFace, equalised, faces[iA]); };
  for (std::size_t i = 0; i < faces.size(); ++i) {
    const float found = float(hits[i]);
    if (!confirmM) {
      if (found >= thresholdM) order.push_back(i);
    } else if (found >= thresholdM - 1.0f) {
      const int confirming = windows(i);
      if (confirming >= 2 || (confirming == 1 && found >= 2.0f * thresholdM)) order.push_back(i);
    }
  }
  if (!confirmM && order.empty()) {
    for (std::size_t i = 0; i < faces.size(); ++i)
      if (float(hits[i]) >= thresholdM - 1.0f && windows(i) >= 2) order.push_back(i);
  }
  // Best first: the most merged hits, the larger face among equals. A picture or pattern
  // beside the sitter may give a larger box than the face, seldom as many hits.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return hits[a] != hits[b] ? hits[a] > hits[b] : faces[a].area() > faces[b].area();
  });
  // Two faces do not share much of a box: a weaker one reaching over a quarter of the smaller
  // box into a better one is the same face's hair or background, shifted and grown.
  std::vector<std::size_t> kept;
  for (std::size_t i : order) {
    const bool overlaps = std::any_of(kept.begin(), kept.end(), [&](std::size_t k) {
      return 4 * (faces[i] & faces[k]).area() > std::min(faces[i].area(), faces[k].area());
    });
    if (!overlaps) kept.push_back(i);
  }
  std::vector<Detection> detections;
  for (std::size_t i : kept) {
    if (int(detections.size()) >= maxFacesC) break;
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
      // Where no turn gives the pair but the box upright shows one eye, that
      // eye and the other's weaker candidate are the guesses (not counted as
      // found): on a turned face the box's proportions lie a tenth of the
      // face or more off each eye, and from there the iris search takes a
      // brow or a lid.
      std::optional<EyeCentres> oneEye;
      std::optional<EyeCentres> eyes = eyesInBox(cascadesM->eyes, equalised, image, box, &oneEye);
      if (!eyes) eyes = eyesInTurnedBox(cascadesM->eyes, equalised, image, box);
      if (eyes || oneEye) {
        const EyeCentres& placed = eyes ? *eyes : *oneEye;
        detection.leftEyeX = placed.left.x;
        detection.leftEyeY = placed.left.y;
        detection.rightEyeX = placed.right.x;
        detection.rightEyeY = placed.right.y;
        detection.eyesFromCascade = eyes ? 1.0f : 0.0f;
      }
    }
    detections.push_back(detection);
  }
  return detections;
}

}  // namespace tevlib
