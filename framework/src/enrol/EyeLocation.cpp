// The eye locator's location work: preprocessing, candidates from the
// configured detector, script re-examination, object grabber, ranking and
// quality checks.
#include "framework/EyeLocator.h"

#include "../FrameworkError.h"
#include "Command/CommandData.h"
#include "Command/CommandParser.h"
#include "CvaImage/ByteImage.h"
#include "CvaImage/Geometry.h"
#include "EGM/GraphFactory.h"
#include "EGM/ImageQualityCheckBitString.h"
#include "EGM/ImageQualityCheckLogData.h"
#include "EGM/MinimalGraph.h"
#include "EGM/VultanQcheckResult.h"
#include "EyeLocatorShared.h"
#include "core/CorvanaInformation.h"
#include "core/Exception.h"
#include "core/Notification.h"
#include "core/StringUtils.h"
#include "framework/BioDescriptorList.h"
#include "framework/EyeDescriptor.h"
#include "framework/FaceDescriptor.h"
#include "framework/VoltraFaceFinder.h"
#include "tevlib/CRTDex.h"
#include "tevlib/EyeCentring.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

namespace wtcva {
namespace eyelocator {

namespace {

struct DetectorRegistry {
  std::mutex guard;  // over the map only; each entry has its own lock
  std::map<DetectorSettings, std::unique_ptr<SharedDetector>> entries;
};

DetectorRegistry& detectorRegistry() {
  static DetectorRegistry registry;
  return registry;
}

}  // namespace

SharedDetector& sharedDetector(const DetectorSettings& settingsA) {
  DetectorRegistry& registry = detectorRegistry();
  std::lock_guard<std::mutex> lock(registry.guard);
  std::unique_ptr<SharedDetector>& entry = registry.entries[settingsA];
  if (entry == nullptr) entry = std::make_unique<SharedDetector>();
  return *entry;
}

namespace {

class CrtDexDetector : public TevlibDetector {
public:
  explicit CrtDexDetector(const DetectorSettings& settingsA) {
    detectorM.Init(settingsA.workingWidth, settingsA.workingHeight, 0, true);
    detectorM.SetThreshold(settingsA.threshold);
    detectorM.SetConfirmation(settingsA.confirmFaces);
  }
  int GetMaxFaces() const override { return detectorM.GetMaxFaces(); }
  void Process(const unsigned char* pixelsA, tevlib::Detection* detectionsA, int& countA) override {
    detectorM.Process(pixelsA, detectionsA, countA);
  }
  bool centresEyesOnIrises() const override { return true; }

private:
  tevlib::CRTDex detectorM;
};

std::mutex detectorMakerGuardS;
TevlibDetectorMaker detectorMakerS;

}  // namespace

std::unique_ptr<TevlibDetector> newTevlibDetector(const DetectorSettings& settingsA) {
  TevlibDetectorMaker maker;
  {
    std::lock_guard<std::mutex> lock(detectorMakerGuardS);
    maker = detectorMakerS;
  }
  if (maker) return maker(settingsA);
  return std::make_unique<CrtDexDetector>(settingsA);
}

void setTevlibDetectorMaker(TevlibDetectorMaker makerA) {
  {
    std::lock_guard<std::mutex> lock(detectorMakerGuardS);
    detectorMakerS = std::move(makerA);
  }
  DetectorRegistry& registry = detectorRegistry();
  std::lock_guard<std::mutex> lock(registry.guard);
  for (auto& [key, shared] : registry.entries) {
    wtsys::RWLockGuard detectorLock(shared->guard);
    shared->detector.reset();
  }
}

}  // namespace eyelocator

namespace {

constexpr const char* revisionC = "$Revision: 1.0 $";
constexpr const char* inputImageIdC = "inputImage";
constexpr const char* ffpInputImageIdC = "ffpInputImage";
constexpr const char* preprocessedImageIdC = "preprocessedImage";
constexpr const char* derotatedImageIdC = "derotatedImage";
constexpr const char* improveEyePosTagC = "improveEyePos";
constexpr const char* qCheckWithGivenEyePositionsTagC = "qCheckWithGivenEyePositions";
constexpr unsigned maxTevlibHypothesesC = 100;
constexpr float objectGrabberConfidenceC = 3.0f;
constexpr float noFaceResidualC = 10000.0f;

wtimg::Image* placeholderImage() {
  return new wtimg::ByteImage(10, 10, wtimg::channelSequenceGray, 0, nullptr, wtimg::unitNone, 0, 0);
}

float readFloat(const unsigned char* recordA, unsigned offsetA) {
  float value = 0.0f;
  std::memcpy(&value, recordA + offsetA, sizeof value);
  return value;
}

float distance(float axA, float ayA, float bxA, float byA) {
  return std::sqrt((bxA - axA) * (bxA - axA) + (byA - ayA) * (byA - ayA));
}

// Eye positions a detector may report: finite and far inside the int range.
bool plausible(float axA, float ayA, float bxA, float byA) {
  for (float v : {axA, ayA, bxA, byA})
    if (!std::isfinite(v) || std::fabs(v) > 1.0e7f) return false;
  return true;
}

// pixelRound inside the int range (a NaN gives 0).
int roundClamped(double valueA) {
  if (!(valueA == valueA)) return 0;
  return kqutl::pixelRound(std::clamp(valueA, -2.0e9, 2.0e9));
}
unsigned sideClamped(double valueA) { return unsigned(std::max(0, roundClamped(valueA))); }

// Inside [minA, maxA]; a NaN distance is not.
bool within(float valueA, float minA, float maxA) { return valueA >= minA && valueA <= maxA; }

bool debugAbove(unsigned levelA) { return kqutl::CorvanaInformation::debugLevelS > levelA; }

// The middle between the eyes; returns their distance.
float eyeMiddle(const FaceDescriptor& descriptorA, float& mxA, float& myA) {
  const auto a = descriptorA.facialFeaturePoints()->point(wtimg::FacialFeaturePoints::leftEyeCenterC);
  const auto b = descriptorA.facialFeaturePoints()->point(wtimg::FacialFeaturePoints::rightEyeCenterC);
  mxA = (a.x + b.x) / 2.0f, myA = (a.y + b.y) / 2.0f;
  return distance(float(a.x), float(a.y), float(b.x), float(b.y));
}

// The grabbed face joins the ranking, or replaces the ranked face at its
// place when it passes the quality check that one failed, or both pass or
// fail and it fits the face classifier better.
void mergeGrabbedFace(std::vector<std::unique_ptr<FaceDescriptor>>& rankingA, std::unique_ptr<FaceDescriptor> grabbedA) {
  float gx = 0, gy = 0;
  const float gd = eyeMiddle(*grabbedA, gx, gy);
  auto match = rankingA.end();
  for (auto it = rankingA.begin(); it != rankingA.end(); ++it) {
    float x = 0, y = 0;
    const float d = eyeMiddle(**it, x, y);
    if (distance(gx, gy, x, y) < 1.5f * std::min(gd, d)) {
      match = it;
      break;
    }
  }
  if (match == rankingA.end()) {
    rankingA.push_back(std::move(grabbedA));
    return;
  }
  const unsigned grabbedCode = grabbedA->vultanQcheckResult()->errorCode();
  const unsigned matchCode = (*match)->vultanQcheckResult()->errorCode();
  bool replace = false;
  if (grabbedCode == 0 && matchCode != 0)
    replace = true;
  else if (grabbedCode != 0 && matchCode == 0)
    replace = false;
  else
    replace = (*match)->faceClassifierResidual() > grabbedA->faceClassifierResidual();
  if (replace) *match = std::move(grabbedA);
}

// A detection's candidate, whether its eyes were located (found by the eye
// cascade or centred on the irises) or are its box's proportions, whether
// the eye cascade found them, the box's width in the working image and the
// eye distance in the input.
struct LocatedPair {
  std::unique_ptr<EyeDescriptor> candidate;
  bool located;
  bool foundByEyeCascade;
  float workingBoxWidth;
  float eyeDistance;
};

// Mean grey of the 3 x 3 pixels about a point; -1 beyond the image.
float greyAround(const wtimg::ByteImage& greyA, float xA, float yA) {
  const int x = kqutl::pixelRound(xA), y = kqutl::pixelRound(yA);
  if (x < 1 || y < 1 || x + 1 >= int(greyA.width()) || y + 1 >= int(greyA.height())) return -1.0f;
  const std::size_t stride = std::size_t(greyA.width()) + greyA.rowPadding();
  int sum = 0;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) sum += greyA.bytePixelPtr()[std::size_t(y + dy) * stride + std::size_t(x + dx)];
  return float(sum) / 9.0f;
}

// Two irises are dark spots; centres that one straight dark line runs
// through (a wall's joint, a frame's edge) lie on a line that stays darker
// than its sides all the way between them, where a face's nose bridge is no
// darker than the brows above it or the nose below. True when, over the
// middle half of the way from eye to eye, the way is at its median at least
// this many grey levels darker than the lighter of the two points a tenth of
// the eye distance above and below it.
constexpr float darkerThanSidesC = 10.0f;
bool eyesOnOneDarkLine(const wtimg::ByteImage& greyA, float axA, float ayA, float bxA, float byA) {
  const float dx = bxA - axA, dy = byA - ayA;
  const float nx = -0.1f * dy, ny = 0.1f * dx;  // a tenth of the eye distance across the way
  std::vector<float> darker;
  for (int k = 0; k <= 20; ++k) {
    const float t = 0.25f + 0.5f * float(k) / 20.0f;
    const float x = axA + t * dx, y = ayA + t * dy;
    const float on = greyAround(greyA, x, y), above = greyAround(greyA, x + nx, y + ny),
                below = greyAround(greyA, x - nx, y - ny);
    if (on >= 0.0f && above >= 0.0f && below >= 0.0f) darker.push_back(std::min(above, below) - on);
  }
  if (darker.empty()) return false;
  std::nth_element(darker.begin(), darker.begin() + darker.size() / 2, darker.end());
  return darker[darker.size() / 2] >= darkerThanSidesC;
}

// The iris search on the photo and on its mirror: it is not a mirror image
// of itself, and where it finds rims on one side and none or fainter ones on
// the other, a photo and its mirror would get eyes a lid apart. The surer
// answer wins (clear rims over faint ones over none); answers alike give the
// mean of the two.
class MirroredIrisSearch {
public:
  explicit MirroredIrisSearch(const wtimg::ByteImage* greyA) : greyM(greyA) {}

  tevlib::Centring centre(tevlib::EyePair& eyesA) const {
    const int w = int(greyM->width()), h = int(greyM->height());
    const std::size_t stride = std::size_t(greyM->width()) + greyM->rowPadding();
    if (mirroredM.empty()) {
      mirroredM.resize(std::size_t(w) * std::size_t(h));
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          mirroredM[std::size_t(y) * std::size_t(w) + std::size_t(w - 1 - x)] =
              greyM->bytePixelPtr()[std::size_t(y) * stride + std::size_t(x)];
    }
    const float last = float(w - 1);
    tevlib::EyePair direct = eyesA;
    tevlib::EyePair mirrored{last - eyesA.rightX, eyesA.rightY, last - eyesA.leftX, eyesA.leftY};
    const tevlib::Centring onPhoto = tevlib::centreEyesOnIrises(greyM->bytePixelPtr(), w, h, stride, direct);
    const tevlib::Centring onMirror =
        tevlib::centreEyesOnIrises(mirroredM.data(), w, h, std::size_t(w), mirrored);
    const tevlib::EyePair back{last - mirrored.rightX, mirrored.rightY, last - mirrored.leftX, mirrored.leftY};
    if (onPhoto != onMirror) {
      eyesA = onPhoto > onMirror ? direct : back;
      return std::max(onPhoto, onMirror);
    }
    eyesA = {(direct.leftX + back.leftX) / 2.0f, (direct.leftY + back.leftY) / 2.0f,
             (direct.rightX + back.rightX) / 2.0f, (direct.rightY + back.rightY) / 2.0f};
    return onPhoto;
  }

private:
  const wtimg::ByteImage* greyM;
  mutable std::vector<unsigned char> mirroredM;  // made at the first search
};

// The search for several faces finds faces down to 1 % of the image width,
// too small for their eyes to be located; from this box width in its working
// image (eyes about 13 pixels apart) the eye cascade and the iris search find
// the eyes of a real face. The portrait search's faces are all large enough.
constexpr float groupResolvableBoxC = 32.0f;
// A face cascade with this many times the score threshold of merged hits is
// sure of a face whose eyes are too dark or narrow to locate; patterns of
// walls and clothes reach at most twice the threshold.
constexpr float sureHitsFactorC = 4.0f;
// Faint iris rims (a dark face) move the eyes only when the pair keeps its
// distance to within this fraction: faint rims that stretch or shrink it
// more are a lid's or an eye corner's.
constexpr float faintStretchC = 0.22f;

}  // namespace

// The detector settings of one call: the single-face search, or the search
// for several faces when the call asks for more than one.
struct EyeLocator::DetectorSearch {
  const char* workingImageSection;
  const char* workingImageId;
  const char* workingRoiId;
  int workingWidth, workingHeight;
  float minRelEyeDistance, maxRelEyeDistance;
  eyelocator::SharedDetector* detector;
  // From this box width in the working image, the eyes of a real face are
  // large enough for the eye cascade and the iris search to find.
  float resolvableBoxWidth;
};

EyeLocator::DetectorSearch EyeLocator::detectorSearch(unsigned maxFacesA) const {
  if (maxFacesA > 1 && groupSearchM)
    return {"createGroupFaceFinderWorkingImage", "groupFaceFinderWorkingImage", "groupFaceFinderWorkingImageRoi",
            groupWorkingWidthM, groupWorkingHeightM, groupMinRelEyeDistanceM, groupMaxRelEyeDistanceM,
            groupDetectorM, groupResolvableBoxC};
  return {"createFaceFinderWorkingImage", "faceFinderWorkingImage", "faceFinderWorkingImageRoi",
          fhgWorkingWidthM, fhgWorkingHeightM, minRelEyeDistanceM, maxRelEyeDistanceM, detectorM, 0.0f};
}

// The single-face search run on the group's working image and detector,
// with the portrait's eye distances and its rule that a box needs located
// eyes unless the face cascade is sure of it.
EyeLocator::DetectorSearch EyeLocator::portraitSearchAtGroupSize() const {
  DetectorSearch search = detectorSearch(2);
  const DetectorSearch portrait = detectorSearch(1);
  search.minRelEyeDistance = portrait.minRelEyeDistance;
  search.maxRelEyeDistance = portrait.maxRelEyeDistance;
  search.resolvableBoxWidth = portrait.resolvableBoxWidth;
  return search;
}

// One face finder's work for one call; written only by its worker.
struct EyeLocator::FinderWork {
  unsigned maxFaces = 0;
  float minRelEyeDistance = 0, maxRelEyeDistance = 0;
  FaceFinderStruct* finder = nullptr;
  const wtimg::Image* image = nullptr;
  const EyeLocator* locator = nullptr;
  std::vector<std::unique_ptr<EyeDescriptor>> found;
  std::exception_ptr failure;
};

std::unique_ptr<EyeDescriptor> EyeLocator::makeCandidate(float axA, float ayA, float bxA, float byA,
                                                         float confidenceA) const {
  auto candidate = std::make_unique<EyeDescriptor>();
  auto points = std::make_unique<wtimg::FacialFeaturePoints>();
  points->setPoint(wtimg::FacialFeaturePoints::leftEyeCenterC,
                   wtimg::Point2DT<int>(kqutl::pixelRound(axA), kqutl::pixelRound(ayA)));
  points->setPoint(wtimg::FacialFeaturePoints::rightEyeCenterC,
                   wtimg::Point2DT<int>(kqutl::pixelRound(bxA), kqutl::pixelRound(byA)));
  const float d = distance(axA, ayA, bxA, byA);
  const float mx = (axA + bxA) / 2.0f, my = (ayA + byA) / 2.0f;
  candidate->setRoi(new wtimg::Roi(roundClamped(mx - d * (fhgFLeftM + 0.5f)), roundClamped(my - fhgFTopM * d),
                                   sideClamped(fhgFWidthM * d), sideClamped(fhgFHeightM * d)));
  candidate->setFfp(points.release());
  candidate->setDetectionConfidence(confidenceA);
  candidate->setValid(true);
  return candidate;
}

std::unique_ptr<wtimg::Image> EyeLocator::preprocess(const wtimg::Image& imageA, bool& rejectedA) {
  rejectedA = false;
  commandDataPtrM->addImage(inputImageIdC, &imageA, nullptr, nullptr, 0, 0);
  try {
    commandParserPtrM->executeTag("preprocessImage", true);
  } catch (const kqxcp::EnrollException&) {
    commandDataPtrM->destroyImage(inputImageIdC);
    rejectedA = true;
    return nullptr;
  }
  commandDataPtrM->destroyImage(inputImageIdC);
  std::unique_ptr<wtimg::Image> preprocessed(commandDataPtrM->getImageById(preprocessedImageIdC)->copy());
  commandDataPtrM->addImage(preprocessedImageIdC, placeholderImage(), nullptr, nullptr, 0, 0);
  return preprocessed;
}

// One run of the shared detector over the working image; returns the
// detections it wrote into the buffer.
int EyeLocator::runTevlibDetector(const DetectorSearch& searchA, const wtimg::Image* working, bool& centreEyesA) {
  if (searchA.detector == nullptr) kqxcp::throwError("\n\tFaceFinder not initialized.", revisionC);
  eyelocator::SharedDetector& shared = *searchA.detector;
  int count = 0;
  if (shared.guard.wrlock() != 0) kqxcp::throwError("\n\tFaceFinder not initialized.", revisionC);
  struct Unlock {
    wtsys::RWLock& lock;
    ~Unlock() { lock.unlock(); }
  } unlock{shared.guard};
  if (shared.detector == nullptr) kqxcp::throwError("\n\tFaceFinder not initialized.", revisionC);
  // The detector reads working width x height grey bytes.
  const auto* bytes = dynamic_cast<const wtimg::ByteImage*>(working);
  if (bytes == nullptr || bytes->channels() != 1 || int(bytes->width()) != shared.workingWidth ||
      int(bytes->height()) != shared.workingHeight)
    kqxcp::throwError(std::string(searchA.workingImageId) + " must be a " + std::to_string(shared.workingWidth) +
                          " x " + std::to_string(shared.workingHeight) + " grey byte image, got " +
                          std::to_string(working->width()) + " x " + std::to_string(working->height()),
                      revisionC);
  centreEyesA = shared.detector->centresEyesOnIrises();
  try {
    shared.detector->Process(bytes->bytePixelPtr(), reinterpret_cast<tevlib::Detection*>(detectionBufferM.data()),
                             count);
  } catch (...) {
    // A failed run counts what it wrote, at most the buffer.
  }
  return count;
}

void EyeLocator::internalLocateEyesFast(const wtimg::Image& imageA,
                                        std::vector<std::unique_ptr<EyeDescriptor>>& candidatesA, unsigned maxA,
                                        const DetectorSearch& searchA) {
  candidatesA.clear();
  commandDataPtrM->addImage(inputImageIdC, &imageA, nullptr, nullptr, 0, 0);
  commandParserPtrM->executeTag(searchA.workingImageSection, true);
  commandDataPtrM->destroyImage(inputImageIdC);
  const wtimg::Image* working = commandDataPtrM->getImageById(searchA.workingImageId);
  const wtimg::Roi region = *commandDataPtrM->getRoiById(searchA.workingRoiId);

  bool centreEyes = false;
  int count = runTevlibDetector(searchA, working, centreEyes);
  const int records = int(detectionBufferM.size() / sizeof(tevlib::Detection));
  count = std::clamp(count, 0, records);
  if (count == 0) return;

  const float scale = std::max(float(imageA.width()) / float(searchA.workingWidth),
                               float(imageA.height()) / float(searchA.workingHeight));
  const float minDistance = float(imageA.width()) * searchA.minRelEyeDistance;
  const float maxDistance = float(imageA.width()) * searchA.maxRelEyeDistance;
  const float lowestEyeLine = float(imageA.height()) * fhgMaxEyeYFactorM;
  // The detector's coordinates run along pixel edges; the input's eyes are
  // pixel centres, half a pixel back (pixelRound would otherwise move every
  // eye right and down, and a photo's mirror its eyes the other way).
  auto toInputX = [&](float xA) { return scale * xA + float(region.left()) - 0.5f; };
  auto toInputY = [&](float yA) { return scale * yA + float(region.top()) - 0.5f; };
  // The eyes are centred on the input itself where it is a grey byte image.
  const auto* grey = centreEyes ? dynamic_cast<const wtimg::ByteImage*>(&imageA) : nullptr;
  if (grey != nullptr && grey->channels() != 1) grey = nullptr;
  const MirroredIrisSearch irises(grey);
  std::vector<LocatedPair> pairs;
  for (int i = 0; i < std::min(count, int(maxA)); ++i) {
    const unsigned char* record = detectionBufferM.data() + std::size_t(i) * sizeof(tevlib::Detection);
    const float boxX = readFloat(record, 0), boxY = readFloat(record, 4);
    const float boxW = readFloat(record, 8), boxH = readFloat(record, 12);
    float bx = readFloat(record, 16), by = readFloat(record, 20);
    float ax = readFloat(record, 24), ay = readFloat(record, 28);
    if (ax == 0.0f && ay == 0.0f) ax = boxX + 0.25f * boxW, ay = boxY + 0.291667f * boxH;
    if (bx == 0.0f && by == 0.0f) bx = boxX + 0.70833f * boxW, by = boxY + 0.291667f * boxH;
    if (!plausible(ax, ay, bx, by)) continue;
    const float d = scale * distance(ax, ay, bx, by);
    if (!within(d, minDistance, maxDistance)) continue;
    ax = toInputX(ax), ay = toInputY(ay), bx = toInputX(bx), by = toInputY(by);
    tevlib::EyePair eyes{ax, ay, bx, by};
    // Only clear iris rims count as located eyes; faint ones on a dark face move the eyes all the same.
    const tevlib::Centring centring = grey == nullptr ? tevlib::Centring::none : irises.centre(eyes);
    const float stretch =
        distance(eyes.leftX, eyes.leftY, eyes.rightX, eyes.rightY) / std::max(1.0f, distance(ax, ay, bx, by));
    const bool faintTooFar = centring == tevlib::Centring::faint && std::abs(stretch - 1.0f) > faintStretchC;
    if (centring != tevlib::Centring::none && !faintTooFar)
      ax = eyes.leftX, ay = eyes.leftY, bx = eyes.rightX, by = eyes.rightY;
    const bool centred = centring == tevlib::Centring::clear && !eyesOnOneDarkLine(*grey, ax, ay, bx, by);
    if (debugAbove(4))
      kqntc::log << "Detection: " << i << "\t" << "eyes: " << ax << "," << ay << "," << bx << "," << by
                 << kqntc::notify;
    if ((ay + by) / 2.0f > lowestEyeLine) continue;
    const bool foundByEyeCascade = readFloat(record, 32) != 0.0f;
    pairs.push_back({makeCandidate(ax, ay, bx, by, readFloat(record, 36)), foundByEyeCascade || centred,
                     foundByEyeCascade, boxW, distance(ax, ay, bx, by)});
  }
  // Where the detector locates eyes, a box whose eyes it could not find is
  // no face when they were large enough to find (unless the face cascade is
  // sure of it): its eyes are the box's proportions, not eyes. Beside a face
  // with located eyes twice as far apart, a box needs eyes the eye cascade
  // found: dark spots of a badge or a frame's corner near the box's
  // proportions pass for irises. Centres on one dark line are not irises.
  float largestLocated = 0.0f;
  for (const LocatedPair& pair : pairs)
    if (pair.located) largestLocated = std::max(largestLocated, pair.eyeDistance);
  for (LocatedPair& pair : pairs) {
    const bool sure = pair.candidate->detectionConfidence() >= sureHitsFactorC * fhgScoreThresholdM;
    const bool noEyes = grey != nullptr &&
                        ((!pair.located && pair.workingBoxWidth >= searchA.resolvableBoxWidth && !sure) ||
                         (!pair.foundByEyeCascade && largestLocated >= 2.0f * pair.eyeDistance));
    if (!noEyes) candidatesA.push_back(std::move(pair.candidate));
  }
}

void EyeLocator::internalLocateEyesFastVOLTRA(const wtimg::Image& imageA,
                                              std::vector<std::unique_ptr<EyeDescriptor>>& candidatesA, unsigned maxA,
                                              const DetectorSearch& searchA) {
  candidatesA.clear();
  const auto* bytes = dynamic_cast<const wtimg::ByteImage*>(&imageA);
  if (bytes == nullptr || bytes->channels() != 1)
    kqxcp::throwError("the face finders need a grey byte image", revisionC);
  std::vector<FinderWork> works(faceFinderVecM.size());
  for (std::size_t i = 0; i < works.size(); ++i) {
    works[i].maxFaces = maxA;
    works[i].minRelEyeDistance = searchA.minRelEyeDistance;
    works[i].maxRelEyeDistance = searchA.maxRelEyeDistance;
    works[i].finder = &faceFinderVecM[i];
    works[i].image = &imageA;
    works[i].locator = this;
  }
  std::vector<std::thread> workers;
  workers.reserve(works.size());
  for (FinderWork& work : works) workers.emplace_back(&EyeLocator::VoltraMultiFcn_Face, std::ref(work));
  for (std::thread& worker : workers) worker.join();
  // The first failing finder decides; the others' results are discarded.
  for (FinderWork& work : works)
    if (work.failure) std::rethrow_exception(work.failure);
  for (FinderWork& work : works)
    for (auto& found : work.found) candidatesA.push_back(std::move(found));
}

void EyeLocator::VoltraMultiFcn_Face(FinderWork& workA) {
  try {
    const auto& image = static_cast<const wtimg::ByteImage&>(*workA.image);
    VoltraFaceFinder& finder = *workA.finder->faceFinderPtrM;
    int count = 0;
    const int code = finder.FindFaces(image.bytePixelPtr(), int(image.width()), int(image.height()),
                                      int(std::min(workA.maxFaces, 1000u)), count);
    if (code != 0) kqxcp::throwError("VOLTRA error: Error during face detection: " + voltraCodeText(code), revisionC);
    if (count <= 0) return;
    const EyeLocator& locator = *workA.locator;
    const float minDistance = float(image.width()) * workA.minRelEyeDistance;
    const float maxDistance = float(image.width()) * workA.maxRelEyeDistance;
    const int faces = std::min({count, int(workA.maxFaces), 1000});
    for (int i = 0; i < faces; ++i) {
      VoltraPoint a, b;
      int landmarkCode = finder.GetLandmark(i, 0, a);
      if (landmarkCode != 0)
        kqxcp::throwError("VOLTRA error: Error getting LeftEye from face2D: " + voltraCodeText(landmarkCode),
                          revisionC);
      landmarkCode = finder.GetLandmark(i, 1, b);
      if (landmarkCode != 0)
        kqxcp::throwError("VOLTRA error: Error getting RightEye from face2D: " + voltraCodeText(landmarkCode),
                          revisionC);
      if (!plausible(a.x, a.y, b.x, b.y)) continue;
      const float d = distance(a.x, a.y, b.x, b.y);
      if (!within(d, minDistance, maxDistance)) continue;
      workA.found.push_back(locator.makeCandidate(a.x, a.y, b.x, b.y, finder.GetFaceFindingScore(i) / 100.0f));
    }
  } catch (...) {
    workA.failure = std::current_exception();
  }
}

void EyeLocator::internalLocateEyesFastCld() {
  kqxcp::throwError("This build doesn't support the Calder Engine!", revisionC);
}

std::unique_ptr<FaceDescriptor> EyeLocator::examinedDescriptor(float confidenceA, bool withConfidenceA) {
  auto descriptor = std::make_unique<FaceDescriptor>();
  descriptor->setInstance(wtidy::faceFrontal);
  descriptor->setFfp(new wtimg::FacialFeaturePoints(*commandDataPtrM->getFacialFeaturePointsById(ffpInputImageIdC)));
  descriptor->setRoi(new wtimg::Roi(*commandDataPtrM->getRoiById("inputRoi")));
  descriptor->setDerotationInfoGraph(kqegm::GraphFactory::createGraph(*commandDataPtrM->getMinimalGraphById("qCheckGraph")));
  descriptor->setQualityImage(commandDataPtrM->getImageById("workingImage128")->copy());
  descriptor->setDerotatedImage(commandDataPtrM->getImageById(derotatedImageIdC)->copy());
  commandDataPtrM->addImage(derotatedImageIdC, placeholderImage(), nullptr, nullptr, 0, 0);
  descriptor->setDerotatedFfp(
      new wtimg::FacialFeaturePoints(*commandDataPtrM->getFacialFeaturePointsById("ffpDerotatedImage")));
  const kqegm::VultanQcheckResult* current = commandDataPtrM->getVultanQcheckResult();
  auto quality = current != nullptr ? std::make_unique<kqegm::VultanQcheckResult>(*current)
                                    : std::make_unique<kqegm::VultanQcheckResult>();
  if (withConfidenceA) {
    quality->setDetectionConfidence(confidenceA);
    quality->setMinDetectionConfidence(minDetectionConfidenceThresholdM);
    descriptor->setDetectionConfidence(confidenceA);
  }
  descriptor->setFaceClassifierResidual(quality->faceClassifierResidual());
  descriptor->setVultanQcheckResult(quality.release());
  descriptor->setValid(true);
  return descriptor;
}

void EyeLocator::runQualityProfile(FaceDescriptor& descriptorA, const wtimg::Image& imageA, QualityProfile profileA,
                                   bool profileOneRunsA) {
  if (profileA < qualityProfileMinChecks || profileA > qualityProfileNuvxB) return;
  commandDataPtrM->addFacialFeaturePoints(ffpInputImageIdC,
                                          new wtimg::FacialFeaturePoints(*descriptorA.facialFeaturePoints()));
  commandDataPtrM->addImage(inputImageIdC, &imageA, nullptr, nullptr, 0, 0);
  auto applied = std::make_unique<kqegm::ImageQualityCheckBitString>(kqegm::fullFrontalC);
  auto passed = std::make_unique<kqegm::ImageQualityCheckBitString>(kqegm::fullFrontalC);
  auto log = std::make_unique<kqegm::ImageQualityCheckLogData>(kqegm::fullFrontalC);
  commandDataPtrM->setFullFrontalImageQualityChecksAppliedBitString(applied.get());
  commandDataPtrM->setFullFrontalImageQualityChecksPassedBitString(passed.get());
  commandDataPtrM->setFullFrontalImageQualityCheckLogData(log.get());
  struct ClearHolders {
    kqcmd::CommandData* data;
    ~ClearHolders() {
      data->setFullFrontalImageQualityChecksAppliedBitString(nullptr);
      data->setFullFrontalImageQualityChecksPassedBitString(nullptr);
      data->setFullFrontalImageQualityCheckLogData(nullptr);
    }
  } clear{commandDataPtrM};
  if (profileA == qualityProfileNuvxB)
    commandParserPtrM->executeTag("qualityProfileNuvxB", true);
  else if (profileA != qualityProfileMinChecks || profileOneRunsA)
    commandParserPtrM->executeTag("qualityProfileNuvxA", true);
  descriptorA.setImageQualityCheckAppliedBitString(applied.release());
  descriptorA.setImageQualityCheckPassedBitString(passed.release());
  descriptorA.setImageQualityCheckLogData(log.release());
  commandDataPtrM->destroyImage(inputImageIdC);
}

void EyeLocator::findCandidates(const wtimg::Image& imageA, std::vector<std::unique_ptr<EyeDescriptor>>& candidatesA,
                                unsigned maxFacesA) {
  const DetectorSearch search = detectorSearch(maxFacesA);
  const unsigned hypotheses = std::min(3 * maxFacesA, maxTevlibHypothesesC);
  switch (faceDetectorTypeM) {
    case 1:
      internalLocateEyesFast(imageA, candidatesA, hypotheses, search);
      // A portrait whose one face the group's working size misses is searched at the portrait's.
      if (candidatesA.empty() && search.detector != detectorM)
        internalLocateEyesFast(imageA, candidatesA, hypotheses, detectorSearch(1));
      // One the portrait's working size misses is searched once at the group's, held to the portrait's limits.
      else if (candidatesA.empty() && groupSearchM && groupDetectorM != detectorM)
        internalLocateEyesFast(imageA, candidatesA, hypotheses, portraitSearchAtGroupSize());
      break;
    case 2: internalLocateEyesFastVOLTRA(imageA, candidatesA, maxFacesA, search); break;
    case 3: internalLocateEyesFastCld();
    default:
      kqxcp::throwError("unknown faceDetectorType: " + std::to_string(faceDetectorTypeM), revisionC);
  }
}

// Each candidate's eye positions improved and checked by the script; true
// when one of them is a confident face.
bool EyeLocator::examineCandidates(const std::vector<std::unique_ptr<EyeDescriptor>>& candidatesA,
                                   std::vector<std::unique_ptr<FaceDescriptor>>& rankingA, std::string& stepA) {
  bool confidentFace = false;
  for (const auto& candidate : candidatesA) {
    stepA = "improve eye pos";
    commandDataPtrM->addFacialFeaturePoints(ffpInputImageIdC,
                                            new wtimg::FacialFeaturePoints(*candidate->facialFeaturePoints()));
    commandDataPtrM->addRoi("inputRoi", new wtimg::Roi(*candidate->roi()));
    try {
      commandParserPtrM->executeTag(improveEyePosM ? improveEyePosTagC : qCheckWithGivenEyePositionsTagC, true);
    } catch (const kqxcp::EnrollException&) {
      continue;
    }
    stepA = "getEyeDescriptor() roi";
    std::unique_ptr<FaceDescriptor> descriptor = examinedDescriptor(candidate->detectionConfidence(), true);
    if (useDetectionConfidenceM ? descriptor->detectionConfidence() > tryOgDetectionConfidenceThresholdM
                                : descriptor->faceClassifierResidual() < tryOgFaceClassThresholdM)
      confidentFace = true;
    rankingA.push_back(std::move(descriptor));
  }
  return confidentFace;
}

// The object grabber's face, when the script finds one, merged into the ranking.
void EyeLocator::grabObject(std::vector<std::unique_ptr<FaceDescriptor>>& rankingA) {
  if (debugAbove(4)) kqntc::debug << "perform OG\n" << kqntc::notify;
  try {
    commandParserPtrM->executeTag("objectGrabber", true);
    commandParserPtrM->executeTag(improveEyePosTagC, true);
    mergeGrabbedFace(rankingA, examinedDescriptor(objectGrabberConfidenceC, true));
  } catch (const kqxcp::EnrollException&) {
  }
}

// The best maxFacesA faces, quality checked, into the list.
void EyeLocator::finaliseRanking(std::vector<std::unique_ptr<FaceDescriptor>>& rankingA, const wtimg::Image& imageA,
                                 QualityProfile profileA, const kqegm::DepthImage* depthA, unsigned maxFacesA,
                                 BioDescriptorList& listA) {
  for (auto& descriptor : rankingA) {
    if (listA.size() >= maxFacesA) break;
    runQualityProfile(*descriptor, imageA, profileA, false);
    descriptor->setShapeImage(depthA);
    descriptor->setTextureImage(&imageA);
    descriptor->setValid(true);
    listA.append(descriptor.release());
  }
}

void EyeLocator::locateEyes(const wtimg::Image& imageA, BioDescriptorList& listA, QualityProfile profileA,
                            const kqegm::DepthImage* depthA, unsigned maxFacesA) {
  std::string step = "addInputImage";
  try {
    if (commandDataPtrM == nullptr) kqxcp::throwError("eye locator not initialised", revisionC);
    const unsigned maxFaces = std::max(1u, maxFacesA);
    listA.clear();
    step = "preprocessImage";
    bool rejected = false;
    std::unique_ptr<wtimg::Image> preprocessed = preprocess(imageA, rejected);
    if (rejected) return;

    step = faceDetectorTypeM == 1 ? "tevlib" : faceDetectorTypeM == 2 ? "voltra" : "dorn";
    std::vector<std::unique_ptr<EyeDescriptor>> candidates;
    findCandidates(*preprocessed, candidates, maxFaces);

    commandDataPtrM->addImage(inputImageIdC, preprocessed.release(), nullptr, nullptr, 0, 0);
    std::vector<std::unique_ptr<FaceDescriptor>> ranking;
    const bool confidentFace = examineCandidates(candidates, ranking, step);
    if (!confidentFace && useObjectGrabberM) {
      step = "OG";
      grabObject(ranking);
    }

    step = "sort";
    std::stable_sort(ranking.begin(), ranking.end(), [](const auto& aA, const auto& bA) {
      return aA->faceClassifierResidual() < bA->faceClassifierResidual();
    });

    step = "finalizeEyePos";
    finaliseRanking(ranking, imageA, profileA, depthA, maxFaces, listA);
    notifyObservers();
    step = "destroy input image";
    commandDataPtrM->destroyImage(inputImageIdC);
    if (listA.size() == 0) {
      auto none = std::make_unique<FaceDescriptor>();
      none->setFaceClassifierResidual(noFaceResidualC);
      none->setValid(false);
      listA.append(none.release());
    }
  } catch (...) {
    wtidy::detail::rethrowCaughtWithLineBreak(revisionC, step);
  }
}

void EyeLocator::locateEyesFast(const wtimg::Image& imageA, BioDescriptorList& listA, unsigned maxFacesA) {
  try {
    if (commandDataPtrM == nullptr) kqxcp::throwError("eye locator not initialised", revisionC);
    const unsigned maxFaces = std::max(1u, maxFacesA);
    listA.clear();
    bool rejected = false;
    std::unique_ptr<wtimg::Image> preprocessed = preprocess(imageA, rejected);
    if (rejected) return;
    if (faceDetectorTypeM != 1 && faceDetectorTypeM != 2)
      kqxcp::throwError("unknown faceDetectorType: " + std::to_string(faceDetectorTypeM), revisionC);
    std::vector<std::unique_ptr<EyeDescriptor>> candidates;
    findCandidates(*preprocessed, candidates, maxFaces);
    for (auto& candidate : candidates) listA.append(candidate.release());
  } catch (...) {
    wtidy::detail::rethrowCaughtWithLineBreak(revisionC, "");
  }
}

void EyeLocator::predefineEyes(const wtimg::Image& imageA, const wtimg::FacialFeaturePoints& eyesA,
                               BioDescriptorList& listA, QualityProfile profileA, bool improveA,
                               const kqegm::DepthImage* depthA) {
  try {
    if (commandDataPtrM == nullptr) kqxcp::throwError("eye locator not initialised", revisionC);
    wtimg::FacialFeaturePoints eyes(eyesA);
    const int left = wtimg::FacialFeaturePoints::leftEyeCenterC, right = wtimg::FacialFeaturePoints::rightEyeCenterC;
    if (eyes.point(right).x < eyes.point(left).x) {
      const auto a = eyes.point(left), b = eyes.point(right);
      eyes.setPoint(left, b);
      eyes.setPoint(right, a);
    }
    listA.clear();
    bool rejected = false;
    std::unique_ptr<wtimg::Image> preprocessed = preprocess(imageA, rejected);
    if (rejected) return;
    commandDataPtrM->addImage(inputImageIdC, preprocessed.release(), nullptr, nullptr, 0, 0);
    commandDataPtrM->addFacialFeaturePoints(ffpInputImageIdC, new wtimg::FacialFeaturePoints(eyes));

    std::unique_ptr<FaceDescriptor> descriptor;
    try {
      const bool improve = improveA && improveEyePosM;
      if (improve) {
        const auto a = eyes.point(left), b = eyes.point(right);
        const float d = distance(float(a.x), float(a.y), float(b.x), float(b.y));
        commandDataPtrM->addRoi("inputRoi", new wtimg::Roi(roundClamped(a.x - fhgFLeftM * d),
                                                           roundClamped(a.y - fhgFTopM * d),
                                                           sideClamped(fhgFWidthM * d), sideClamped(fhgFHeightM * d)));
        try {
          commandParserPtrM->executeTag(improveEyePosTagC, true);
        } catch (const kqxcp::EnrollException&) {
        }
      } else {
        commandParserPtrM->executeTag(qCheckWithGivenEyePositionsTagC, true);
      }
      descriptor = examinedDescriptor(0.0f, false);
      if (!improve) descriptor->setFfp(new wtimg::FacialFeaturePoints(eyes));
    } catch (const kqxcp::EnrollException&) {
      auto invalid = std::make_unique<FaceDescriptor>();
      invalid->setInstance(wtidy::faceFrontal);
      invalid->setValid(false);
      listA.append(invalid.release());
      return;
    }
    commandDataPtrM->destroyImage(inputImageIdC);
    runQualityProfile(*descriptor, imageA, profileA, true);
    descriptor->setShapeImage(depthA);
    descriptor->setTextureImage(&imageA);
    listA.append(descriptor.release());
    notifyObservers();
  } catch (...) {
    wtidy::detail::rethrowCaughtWithLineBreak(revisionC, "");
  }
}

wtimg::Image* EyeLocator::createLandMarkImage() {
  try {
    return commandDataPtrM->getImageById("workingImage256")->copy();
  } catch (...) {
    wtidy::detail::rethrowCaughtWithLineBreak(revisionC, "");
  }
}

const kqegm::VultanQcheckResult* EyeLocator::vultanQcheckResults() {
  try {
    if (commandDataPtrM == nullptr) kqxcp::throwError("command data is null", revisionC);
    return commandDataPtrM->getVultanQcheckResult();
  } catch (...) {
    wtidy::detail::rethrowCaughtWithLineBreak(revisionC, "");
  }
}

}  // namespace wtcva
