// The engine's finger search: one chain per call, candidates to boxes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "slapsegm/ChainRecords.h"
#include "slapsegm/Codex.h"
#include "slapsegm/SlapSegmentation.h"

namespace Nuvx::Slap {

SlapDescriptor describeSlap(const SlapImage& imageA, int fingersA, int kindA, int loadOptionA) {
  SlapDescriptor d;
  d.kind = kindA;
  d.fingers = fingersA;
  d.width = imageA.width;
  d.height = imageA.height;
  d.ppi = imageA.ppi;
  d.size = d.size2 = std::int64_t(imageA.width) * imageA.height;
  d.pixels = imageA.pixels;
  d.loadOption = loadOptionA;
  return d;
}

CSlap::~CSlap() { Release(); }

void CSlap::Release() {
  codexM.reset();
  spareM.reset();
}

int CSlap::Load(LoadRecord& imageA, bool thumbsA) {
  try {
    if (!codexM) codexM = std::make_unique<Codex>();
    for (auto& c : codexM->candidates) c.angle = c.score = c.position = 0;
    if (codexM->Process(imageA, poolPreset(3), thumbsA ? 1 : 0) != 0) {
      Release();
      return -1;
    }
    codexM->mode = imageA.mode;
    return 0;
  } catch (...) {
    Release();
    return -1;
  }
}

int CSlap::FindThumbs(int fromA, int toA) {
  if (!codexM) return -7;
  return codexM->AnalyseThumbs(fromA, toA);
}

int CSlap::FindFourFingers(int fromA, int toA, int slapTypeA) {
  if (!codexM) return -7;
  Codex& chain = *codexM;
  chain.handGiven = slapTypeA == SlapType::RightFour || slapTypeA == SlapType::LeftFour;
  if (slapTypeA == SlapType::LeftFour) chain.MirrorWorkImage();
  std::vector<std::uint8_t> copy;
  if (slapTypeA == SlapType::EitherFour && chain.HasPlane(0, PlaneKey::WorkImage)) {
    const std::uint8_t* work = chain.GetPlane(0, PlaneKey::WorkImage);
    copy.assign(work, work + std::size_t(chain.levelWidth[0]) * std::size_t(chain.levelHeight[0]));
  }
  int result = chain.AnalyseFourFingers(fromA, toA);
  if (slapTypeA == SlapType::LeftFour) chain.SwapHand();
  if (slapTypeA == SlapType::EitherFour && !copy.empty() && chain.hand == 2) {
    std::memcpy(chain.GetPlane(0, PlaneKey::WorkImage), copy.data(), copy.size());
    chain.MirrorWorkImage();
    result = chain.AnalyseFourFingers(fromA, toA);
    chain.SwapHand();
  }
  return result;
}

void CSlap::FingerBox(const FingerCandidate& candidateA, int cornersA[8]) const {
  if (!codexM) return;
  int centre[2];
  codexM->FingerCorners(candidateA, centre, cornersA);
}

int slapScoreOf(double gA) {
  const double v = std::clamp(1.0 - 0.97 * std::exp(-gA / 950.0), 0.0, 1.0);
  return int(100.0 * v);
}

namespace {

// The finder's sides.
constexpr int kLeastSide = 128;
constexpr int kMostSide = 7500;

bool IsSearchableSlap(const SlapDescriptor* imageA) {
  if (imageA == nullptr || imageA->pixels == nullptr || imageA->fingers != 4 || imageA->channels != 1 ||
      imageA->width < kLeastSide || imageA->width > kMostSide || imageA->height < kLeastSide ||
      imageA->height > kMostSide)
    return false;
  // The chain works at 250 ppi; a work image above 2000 px a side (8 inches,
  // twice a slap platen) is no slap and would take tens of seconds.
  const std::int64_t ppi = imageA->ppi == 0 ? 500 : imageA->ppi;
  return !(ppi > 0 && std::int64_t(std::max(imageA->width, imageA->height)) * 250 > 2000 * ppi);
}

LoadRecord SearchLoadRecord(const SlapDescriptor& imageA) {
  LoadRecord record;
  record.kind = 'T';
  record.width = std::uint16_t(imageA.width);
  record.height = std::uint16_t(imageA.height);
  record.inputPpi = std::uint16_t(imageA.ppi == 0 ? 500 : std::clamp(imageA.ppi, 0, 65535));
  record.workPpi = 500;
  record.pixels = imageA.pixels;
  record.fillGrey = 220;
  record.param = 30;
  record.mode = imageA.loadOption == 2 ? 2 : 0;
  return record;
}

// The found fingers of the first limitA candidates, at most four: their
// codes, scores and boxes; the count taken, their mean angle and the product
// of their scores.
int TakeFoundFingers(CSlap& slapA, int limitA, bool thumbsA, int* boxesA, int* fingerCodesA, int* fingerScoresA,
                     float& angleA, double& productA) {
  Codex& chain = *slapA.chain();
  float angleSum = 0.0f;
  int taken = 0;
  for (int s = 0; s < limitA && taken < 4; ++s) {
    FingerCandidate& c = chain.candidates[s];
    if (c.position == 0) continue;
    fingerCodesA[taken] = c.position + 10;
    fingerScoresA[taken] = c.score;
    productA *= double(c.score);
    angleSum += float(c.angle);
    if (thumbsA) c.angle = 0;
    slapA.FingerBox(c, boxesA + 8 * taken);
    ++taken;
  }
  angleA = taken > 0 ? angleSum / float(taken) : 0.0f;
  return taken;
}

// The part of the image inside its uniform border: rows and columns at the
// edges whose pixels all have one grey hold nothing of a print, yet their
// area would weigh in every histogram of the search. Along an axis where
// less than an inch is left (a blank image, a speck) the whole side stays.
struct ContentRect {
  int x0 = 0, y0 = 0, width = 0, height = 0;
};

ContentRect contentRect(const std::uint8_t* pixelsA, int widthA, int heightA, int ppiA) {
  const auto at = [&](int xA, int yA) { return pixelsA[std::size_t(yA) * std::size_t(widthA) + std::size_t(xA)]; };
  const auto uniformRow = [&](int yA, int x0A, int x1A) {
    for (int x = x0A + 1; x <= x1A; ++x)
      if (at(x, yA) != at(x0A, yA)) return false;
    return true;
  };
  const auto uniformColumn = [&](int xA, int y0A, int y1A) {
    for (int y = y0A + 1; y <= y1A; ++y)
      if (at(xA, y) != at(xA, y0A)) return false;
    return true;
  };
  int x0 = 0, y0 = 0, x1 = widthA - 1, y1 = heightA - 1;
  while (y0 < y1 && uniformRow(y0, x0, x1)) ++y0;
  while (y1 > y0 && uniformRow(y1, x0, x1)) --y1;
  while (x0 < x1 && uniformColumn(x0, y0, y1)) ++x0;
  while (x1 > x0 && uniformColumn(x1, y0, y1)) --x1;
  const int least = std::max(kLeastSide, ppiA);
  if (x1 - x0 + 1 < least) x0 = 0, x1 = widthA - 1;
  if (y1 - y0 + 1 < least) y0 = 0, y1 = heightA - 1;
  return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// The descriptor of the image's part in the rectangle: the image itself
// when that is all of it, else a copy of the part into pixelsA.
SlapDescriptor innerImage(const SlapDescriptor& imageA, const ContentRect& rectA,
                          std::vector<std::uint8_t>& pixelsA) {
  if (rectA.width == imageA.width && rectA.height == imageA.height) return imageA;
  pixelsA.resize(std::size_t(rectA.width) * std::size_t(rectA.height));
  for (int y = 0; y < rectA.height; ++y)
    std::memcpy(pixelsA.data() + std::size_t(y) * std::size_t(rectA.width),
                imageA.pixels + std::size_t(rectA.y0 + y) * std::size_t(imageA.width) + std::size_t(rectA.x0),
                std::size_t(rectA.width));
  SlapDescriptor inner = imageA;
  inner.width = rectA.width;
  inner.height = rectA.height;
  inner.size = inner.size2 = std::int64_t(rectA.width) * rectA.height;
  inner.pixels = pixelsA.data();
  return inner;
}

}  // namespace

std::vector<int> BoxPrintShares(const SlapDescriptor& imageA, const int* boxesA, int countA) {
  std::vector<int> shares(std::size_t(std::max(countA, 0)), -1);
  if (!IsSearchableSlap(&imageA)) return shares;
  CSlap slap;
  LoadRecord record = SearchLoadRecord(imageA);
  if (slap.Load(record, false) != 0) return shares;
  Codex& chain = *slap.chain();
  chain.RegionMap(1, nullptr);
  // Image pixels to the work image (centre on centre, at the work resolution), then to level 2.
  const float scale = float(record.workPpi) / float(std::max<int>(record.inputPpi, 1));
  const int order[4] = {0, 1, 3, 2};  // corners 0, 1, 3, 2 go round the box
  for (int i = 0; i < countA; ++i) {
    float corners[4][2];
    for (int k = 0; k < 4; ++k)
      for (int d = 0; d < 2; ++d)
        corners[k][d] =
            ((float(boxesA[8 * i + 2 * order[k] + d]) - float(record.centreIn[d])) * scale + float(record.centreWork[d])) /
            float(chain.levelScale[2]);
    shares[std::size_t(i)] = chain.PrintShare(corners);
  }
  return shares;
}

int FindFingers(const SlapDescriptor* imageA, int maxRotationA, int slapTypeA, int /*modeA*/, int* fingerCountA,
                int* boxesA, int* fingerCodesA, int* fingerScoresA, int* searchResultA, float* angleA,
                int* slapScoreA, int* handMeasureA, int* handA) {
  *fingerCountA = 0;
  int maxRotation = std::clamp(maxRotationA, 0, 45);
  if (!IsSearchableSlap(imageA)) return -1;

  const bool thumbs = slapTypeA == SlapType::Thumbs;
  if (thumbs) maxRotation = 0;
  // The search runs on the image inside its uniform border (on all of it
  // when that part alone does not load); the boxes come back shifted.
  ContentRect content =
      contentRect(imageA->pixels, imageA->width, imageA->height, imageA->ppi == 0 ? 500 : imageA->ppi);
  std::vector<std::uint8_t> innerPixels;
  const SlapDescriptor inner = innerImage(*imageA, content, innerPixels);
  CSlap slap;
  LoadRecord record = SearchLoadRecord(inner);
  if (slap.Load(record, thumbs) != 0) {
    if (inner.pixels == imageA->pixels) return 1;
    content = ContentRect{0, 0, imageA->width, imageA->height};
    record = SearchLoadRecord(*imageA);
    if (slap.Load(record, thumbs) != 0) return 1;
  }
  Codex& chain = *slap.chain();
  int limit = 4;
  int search = 0;
  try {
    if (thumbs) {
      search = slap.FindThumbs(maxRotation, -maxRotation);
      limit = 2;
    } else {
      chain.wantHand = handMeasureA != nullptr;
      chain.rotationFixed = imageA->rotationFixed;
      const int from = imageA->rotationFixed ? std::clamp(imageA->rotation, -45, 45) : maxRotation;
      search = slap.FindFourFingers(from, imageA->rotationFixed ? from : -maxRotation, slapTypeA);
      if (handMeasureA != nullptr || slapTypeA == SlapType::EitherFour) {
        if (handA != nullptr) *handA = chain.hand;
        if (handMeasureA != nullptr) *handMeasureA = chain.handConfidence;
      }
    }
  } catch (...) {
    return 1;
  }
  if (searchResultA != nullptr) *searchResultA = search;

  double product = 1.0;
  const int taken = TakeFoundFingers(slap, limit, thumbs, boxesA, fingerCodesA, fingerScoresA, *angleA, product);
  for (int i = 0; i < 8 * taken; i += 2) {
    boxesA[i] += content.x0;
    boxesA[i + 1] += content.y0;
  }
  *fingerCountA = taken;
  slap.Release();
  if (slapScoreA != nullptr)
    *slapScoreA = taken == 0 ? 0 : slapScoreOf(std::pow(std::max(product, 0.0), 1.0 / double(limit)));
  return 0;
}

}  // namespace Nuvx::Slap
