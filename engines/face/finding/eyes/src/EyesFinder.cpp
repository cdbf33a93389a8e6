/*
 * Moves two rough eye points onto the dark blobs found near them in a face. FindEyes cuts a
 * reduced, filtered region for each eye, FindDarkBlobs marks dark pixels in both, fits one line
 * through them and ranks the blobs, and pose class 2 then weighs blob pairs before an optional
 * iris search. Regions, masks, line and candidate lists are members that outlive the call, and
 * GetEyeDiagnostic draws from them. Candidates stay in reduced coordinates until Scaled turns them
 * into image pixels.
 */
#include "face/eyes/EyesFinder.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <tuple>
#include <utility>

namespace Calder {
namespace {

int32_t RegionWidth(const EyeRegion& r) { return r.x1 - r.x0; }
int32_t RegionHeight(const EyeRegion& r) { return r.y1 - r.y0; }
// A region without pixels is skipped like one with x0 == x1.
bool Searched(const EyeRegion& r) { return RegionWidth(r) > 0 && RegionHeight(r) > 0; }
// Returning 0 for an unsearched region keeps a negative side from turning into a huge size_t, and
// leaves its work buffers empty.
size_t Area(const EyeRegion& r) {
  return Searched(r) ? static_cast<size_t>(RegionWidth(r)) * static_cast<size_t>(RegionHeight(r)) : 0;
}

FinderPoint Scaled(const EyeCandidate& c, int32_t scale) { return {c.x * scale, c.y * scale}; }

}  // namespace

CEyesFinder::CEyesFinder(EyePairCheck faceCheck) : faceCheck_(std::move(faceCheck)) {}

bool CEyesFinder::FindEyes(const uint8_t* image, int32_t width, int32_t height, SPositionDorn2& candidate,
                           int32_t& darkness) {
  // The subtraction runs in 64 bits because right - left can exceed int32_t; the upper bound then
  // makes the cast below exact. These checks come before any member or output changes.
  const int64_t faceWidth = int64_t{candidate.rect.right} - candidate.rect.left;
  if (image == nullptr || width < 1 || height < 1 || faceWidth < 45 ||
      faceWidth > std::numeric_limits<int32_t>::max())
    return false;
  // The old class goes in as the fallback: a yaw outside 0 to 180 leaves poseClass as it was.
  poseClass = PoseClassOfYaw(candidate.yaw90, poseClass);
  regions = SetEyeRegions(static_cast<int32_t>(faceWidth), poseClass, candidate.eyeA.x, candidate.eyeA.y,
                          candidate.eyeB.x, candidate.eyeB.y, width, height);
  searched_ = true;
  masked_ = false;
  for (auto [work, region] : {std::pair{&workA_, &regions.a}, std::pair{&workB_, &regions.b}}) {
    work->image.assign(Area(*region), 0);
    work->mask.assign(Area(*region), 0);
    if (!Searched(*region)) continue;
    DownsampleRegion(image, width, *region, regions.scale, work->image.data());
    BandPassRegion(work->image.data(), RegionWidth(*region), RegionHeight(*region), regions.margin);
  }
  if (!FindDarkBlobs()) return false;

  // The incoming points are the defaults, so an eye with no candidates keeps its position. Nothing
  // is written to candidate until the blob search has succeeded.
  FinderPoint eyeA = candidate.eyeA, eyeB = candidate.eyeB;
  if (candidateCountA > 0) eyeA = Scaled(candidatesA[0], regions.scale);
  if (candidateCountB > 0) eyeB = Scaled(candidatesB[0], regions.scale);
  if (poseClass == 2) darkness = ChooseEyePair(image, width, height, eyeA, eyeB);

  if (irisCheck == 1) {
    // -1 means no accepted iris; a circle centred outside the face rectangle leaves both the score
    // and the eye alone.
    irisScoreA = irisScoreB = -1;
    const FinderRect& r = candidate.rect;
    for (auto [eye, region, score] : {std::tuple{&eyeA, &regions.a, &irisScoreA}, std::tuple{&eyeB, &regions.b, &irisScoreB}}) {
      if (!Searched(*region)) continue;
      const IrisResult iris = FindIris(image, width, height, eye->x, eye->y, r);
      if (iris.found && iris.x >= r.left && iris.x <= r.right && iris.y >= r.top && iris.y <= r.bottom) {
        *eye = {iris.x, iris.y};
        *score = iris.score;
      }
    }
  }
  candidate.eyeA = eyeA;
  candidate.eyeB = eyeB;
  return true;
}

bool CEyesFinder::FindDarkBlobs() {
  candidateCountA = candidateCountB = 0;
  for (auto [work, region] : {std::pair{&workA_, &regions.a}, std::pair{&workB_, &regions.b}}) {
    if (!Searched(*region)) continue;
    if (MarkDarkPixels(work->image.data(), work->mask.data(), RegionWidth(*region), RegionHeight(*region),
                       regions.margin) < 0)
      return false;
  }
  // Set before the line fit, so the diagnostic still shows the dark pixels when the fit fails.
  masked_ = true;
  const auto dark = [](RegionWork& work, const EyeRegion& r) {
    return Searched(r) ? DarkMask{work.mask.data(), RegionWidth(r), RegionHeight(r), r.x0, r.y0} : DarkMask{};
  };
  // The fit has to precede Collect, which overwrites the dark marks with labels and needs the
  // slope and intercept taken from both regions together.
  if (!FitEyeLine(dark(workA_, regions.a), dark(workB_, regions.b), lineSlope, lineIntercept)) return false;
  candidateCountA = Collect(workA_, regions.a, candidatesA);
  candidateCountB = Collect(workB_, regions.b, candidatesB);
  return true;
}

int32_t CEyesFinder::Collect(RegionWork& work, const EyeRegion& region,
                             std::array<EyeCandidate, kMaxEyeCandidates>& out) {
  if (!Searched(region)) return 0;
  auto& mask = work.mask;
  const int32_t w = RegionWidth(region), h = RegionHeight(region);
  const int32_t count = LabelComponents(mask.data(), w, h);
  const std::vector<EyeCandidate> ranked = RankComponents(
      MeasureComponents(work.image.data(), mask.data(), w, h, region.x0, region.y0, count, lineSlope, lineIntercept));
  // RankComponents returns at most kMaxEyeCandidates entries, so the copy fits. Slots past the
  // returned count keep older values and must not be read.
  std::copy(ranked.begin(), ranked.end(), out.begin());
  return static_cast<int32_t>(ranked.size());
}

// Tries each pair of one A and one B candidate and returns the darkness score of the winner, or 0
// with both points unchanged when a list is empty.
int32_t CEyesFinder::ChooseEyePair(const uint8_t* image, int32_t width, int32_t height, FinderPoint& eyeA,
                                   FinderPoint& eyeB) {
  int32_t bestD = 0, bestF = 0;
  if (candidateCountA == 0 || candidateCountB == 0) return bestD;
  for (int32_t i = 0; i < candidateCountB; ++i)
    for (int32_t j = 0; j < candidateCountA; ++j) {
      const EyeCandidate& a = candidatesA[static_cast<size_t>(j)];
      const EyeCandidate& b = candidatesB[static_cast<size_t>(i)];
      // Darker pairs score higher: darkness 20 and 30 give 1024 - 25 = 999.
      const int32_t d = 1024 - (a.darkness + b.darkness) / 2;
      SPositionDorn2 pair;
      pair.rect = {};
      pair.yaw90 = 90;
      // The check cuts its windows from the full image: image pixels.
      pair.eyeA = Scaled(a, regions.scale);
      pair.eyeB = Scaled(b, regions.scale);
      const int32_t f = faceCheck_ ? faceCheck_(pair, image, width, height) : 0;
      if (!PairReplacesBest(d, f, bestD, bestF)) continue;
      bestD = d;
      bestF = f;
      eyeA = pair.eyeA;
      eyeB = pair.eyeB;
    }
  return bestD;
}

// The caller owns the new[] buffer, even when it has no pixels. Region B fills the left columns
// and A the right, with the filtered image above and the mask below.
void CEyesFinder::GetEyeDiagnostic(uint8_t*& pixels, int32_t& width, int32_t& height) const {
  const EyeRegion& a = regions.a;
  const EyeRegion& b = regions.b;
  const int32_t wa = Searched(a) ? RegionWidth(a) : 0, wb = Searched(b) ? RegionWidth(b) : 0;
  const int32_t half = std::max(Searched(a) ? RegionHeight(a) : 0, Searched(b) ? RegionHeight(b) : 0);
  width = wa + wb;
  height = 2 * half;
  pixels = new uint8_t[static_cast<size_t>(width) * static_cast<size_t>(height)];
  const size_t stride = static_cast<size_t>(width);
  std::fill(pixels, pixels + stride * static_cast<size_t>(half), uint8_t{128});
  std::fill(pixels + stride * static_cast<size_t>(half), pixels + stride * static_cast<size_t>(height), uint8_t{0});
  if (!searched_) return;
  struct Placed {
    const RegionWork* work;
    const EyeRegion* region;
    int32_t column;
    const std::array<EyeCandidate, kMaxEyeCandidates>* candidates;
    int32_t count;
  };
  const Placed placed[] = {{&workB_, &b, 0, &candidatesB, candidateCountB}, {&workA_, &a, wb, &candidatesA, candidateCountA}};
  for (const Placed& p : placed) {
    if (!Searched(*p.region) || p.work->image.empty()) continue;
    const int32_t w = RegionWidth(*p.region), h = RegionHeight(*p.region);
    const auto at = [&](int32_t row, int32_t x) -> uint8_t& {
      return pixels[static_cast<size_t>(row) * stride + static_cast<size_t>(p.column + x)];
    };
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        at(y, x) = static_cast<uint8_t>(std::clamp<int32_t>(p.work->image[static_cast<size_t>(y * w + x)], 0, 255));
    // Draws the fitted line in black, converting from 1/1024 units: slope 512 and intercept 4096
    // put x = 10 on row (5120 + 4096) / 1024 = 9 before y0 is subtracted.
    for (int32_t x = 0; x < w; ++x) {
      const int64_t y = ((int64_t{x} + p.region->x0) * lineSlope + lineIntercept) / 1024 - p.region->y0;
      if (y >= 0 && y < h) at(static_cast<int32_t>(y), x) = 0;
    }
    if (masked_) {
      // Labels are small numbers, so they are stretched to be visible: with labels 0 to 3, label 1
      // becomes 85. A mask of one value has range 0 and must skip the division.
      const auto [lo, hi] = std::minmax_element(p.work->mask.begin(), p.work->mask.end());
      const int32_t low = *lo, range = *hi - *lo;
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
          at(half + y, x) = static_cast<uint8_t>(
              range == 0 ? 0 : (p.work->mask[static_cast<size_t>(y * w + x)] - low) * 255 / range);
    }
    for (int32_t k = 0; k < p.count; ++k) {
      const EyeCandidate& c = (*p.candidates)[static_cast<size_t>(k)];
      const int32_t x = c.x - p.region->x0, y = c.y - p.region->y0;
      if (x >= 0 && x < w && y >= 0 && y < h) at(y, x) = 255;
    }
  }
}

}  // namespace Calder
