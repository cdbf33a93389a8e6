// The finder's detector over the internal face finder and the installed
// tables: the finder's parameters are written into the internal finder's
// members before each call and read back after a search.
#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "DornDetector.h"
#include "face/cascades/FinderTables.h"

namespace Calder {
namespace {

using Member = int32_t& (*)(CDornFinderInt&);
// One row serves both directions: the accessor returns a reference, so PushParameters assigns
// through it and PullParameters reads from it.
struct ParameterLink {
  int32_t FinderParameters::*parameter;
  Member member;
};

// The lambda captures nothing and so converts to the plain function pointer in Member. The member
// must be an int32_t itself, as the returned reference cannot bind to a converted value.
#define CALDER_LINK(parameter, member) \
  { &FinderParameters::parameter, [](CDornFinderInt& d) -> int32_t& { return d.member; } }

// This table is the only link between the two sets of names; a parameter without a row here is
// carried in neither direction.
const ParameterLink kLinks[] = {
    CALDER_LINK(maxFaces, maxFacesToFind),
    CALDER_LINK(minEyeSpacingRatio, minEyeSpacingRatio),
    CALDER_LINK(maxEyeSpacingRatio, maxEyeSpacingRatio),
    CALDER_LINK(confidenceThreshold, confidenceThreshold),
    CALDER_LINK(landmarksFindingMode, landmarksFindingMode),
    CALDER_LINK(yawSearchOff, yawDisabled),
    CALDER_LINK(minYawCoded, minYaw90),
    CALDER_LINK(maxYawCoded, maxYaw90),
    CALDER_LINK(yawConfidenceThreshold, yawConfidenceThreshold),
    CALDER_LINK(roiEnabled, allowImageRoi),
    CALDER_LINK(roiLeftRatio, roiLeftRatio),
    CALDER_LINK(roiTopRatio, roiTopRatio),
    CALDER_LINK(roiRightRatio, roiRightRatio),
    CALDER_LINK(roiBottomRatio, roiBottomRatio),
    CALDER_LINK(multipleSearchTrials, allowMultipleSearchTrials),
    CALDER_LINK(scanStepX, stepX),
    CALDER_LINK(scanStepY, stepY),
    CALDER_LINK(scaleStepFactor, scaleFactor),
    CALDER_LINK(fullImageScan, generalFaceSearch),
    CALDER_LINK(fullScanOption, usePoseFilterCandidates),
    CALDER_LINK(headCandidateLimit, maxHeads),
    CALDER_LINK(presetFlag, setting25),
    // The head locator's "size levels" are its reduction factor and its
    // "size step" is its level count: each is derived from the eye-spacing
    // bounds while its auto flag is set.
    CALDER_LINK(autoHeadSizeLevels, stepFromSize),
    CALDER_LINK(headSizeLevels, reduction),
    CALDER_LINK(autoHeadSizeStep, levelsFromSize),
    CALDER_LINK(headSizeStep, levelCount),
    CALDER_LINK(headMarginX, marginX),
    CALDER_LINK(headMarginY, marginY),
    CALDER_LINK(scaleStepCount, extraScaleSteps),
    CALDER_LINK(keepDiagnostics, drawOutlines),
    CALDER_LINK(headSizeStepOffset, baseLevels),
    CALDER_LINK(headPresetFlag, modeFlag),
    CALDER_LINK(headExtraSizeLevel, extraStep),
    CALDER_LINK(headShapeSetIndex, configIndex),
    CALDER_LINK(progressiveLevels, progressiveLevels),
};
#undef CALDER_LINK

// The overloads let CopyBoxes take lists of either element type. A plain rectangle has no score
// and gets -1 in its place.
DiagnosticBox BoxOf(const FinderRect& r) { return {r, -1}; }
DiagnosticBox BoxOf(const PositionDorn& c) { return {c.rect, c.findingScore}; }

template <typename List>
void CopyBoxes(const List& list, size_t count, std::vector<DiagnosticBox>& out) {
  // The old boxes are dropped first, and a count beyond the list is cut to its length.
  out.clear();
  count = std::min(count, list.size());
  for (size_t i = 0; i < count; ++i) out.push_back(BoxOf(list[i]));
}

// A grey copy of an image the detector made for the caller (delete[]).
std::unique_ptr<uint8_t[]> Adopt(uint8_t* pixels) { return std::unique_ptr<uint8_t[]>(pixels); }

// Adapts one internal finder to the detector interface. Images and boxes handed out for
// diagnostics are views into the finder or into buffers of this object, so they last no longer
// than the detector and can change with a later call.
class DornDetector final : public FaceDetector {
 public:
  explicit DornDetector(const FinderTableSet& tables)
      : tables_(tables), finder_(std::make_unique<CDornFinderInt>(tables_)) {}

  int32_t FindCandidates(FinderParameters& p, const uint8_t* pixels, int32_t width, int32_t height,
                         const uint8_t* mask) override {
    PushParameters(p, *finder_);
    // The progressive searcher only points at the image it searched, which
    // the caller may free after this call: its diagnostic is a copy.
    if (p.progressiveLevels > 0 && p.maxFaces > 0) {
      // Copies width * height bytes, so rows must be packed. The copy stays until the next
      // progressive search replaces it; a search without progressive levels leaves it alone.
      progressiveImage_.assign(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height));
      progressiveWidth_ = width;
      progressiveHeight_ = height;
    }
    // The mask comes before the pixels here, though this method takes it last; both are byte
    // pointers, so the compiler would not notice a swap.
    const int32_t n = finder_->FindFacePositions(mask, pixels, width, height);
    // The search may change its own members, so the caller's parameters are updated from them. The
    // calls below take them as const and only write them in.
    PullParameters(*finder_, p);
    // A negative result counts as no candidates, and the number never exceeds kDetectorCandidates.
    return std::clamp(n, 0, kDetectorCandidates);
  }
  // Spans the finder's own list without a copy; the number FindCandidates returned says how many
  // entries the search reported.
  std::span<PositionDorn> Candidates() override { return finder_->candidates; }
  int32_t ClusterCandidates(const FinderParameters& p, const uint8_t* pixels, int32_t width, int32_t height,
                            PositionDorn* records, int32_t n) override {
    PushParameters(p, *finder_);
    return finder_->ClusterCandidates(pixels, width, height, records, n);
  }
  int32_t AlignCandidate(const FinderParameters& p, const uint8_t* pixels, int32_t width, int32_t height,
                         PositionDorn& record, bool evaluate) override {
    PushParameters(p, *finder_);
    return finder_->AlignCandidate(pixels, width, height, record, evaluate);
  }
  // Takes no parameters and pushes none, so the finder works with the members as the previous
  // calls left them.
  int32_t CheckCandidate(const uint8_t* pixels, int32_t width, int32_t height, const PositionDorn& record) override {
    return finder_->CheckProposedFace(record, pixels, width, height);
  }
  int32_t ScoreWindow(const uint8_t* window) override {
    // The call needs somewhere to put its leaf scores; only its return value is passed on.
    LeafScores scores{};
    return finder_->PoseFilter().WindowTestCAN(window, scores);
  }
  int32_t CompareCandidates(const ScoreTriple& a, const ScoreTriple& b) const override {
    return CompareFaceCandidates({a.scoreSum, a.eyesScore, a.checkFaceScore},
                                 {b.scoreSum, b.eyesScore, b.checkFaceScore});
  }

  // An empty image means there is nothing to show, either because the id is unknown or because no
  // search has filled that buffer. The caller must not free the pixels.
  DetectorImage DiagnosticImage(int32_t id, bool progressive) override {
    if (progressive) {
      // The searcher's own head locator keeps no diagnostics (images 0, 1).
      if (id == 2 && !progressiveImage_.empty())
        return {progressiveImage_.data(), progressiveWidth_, progressiveHeight_};
      return {};
    }
    if (id == 0) return ShapeMap(finder_->shapeFinder);
    if (id == 1) {
      CCannyInt& edges = finder_->shapeFinder.edgeDetector;
      // Negative sizes are raised to 0 before the cast, which would otherwise turn them into huge
      // counts. The buffer must then hold at least that many pixels, or no image is given.
      const size_t n = static_cast<size_t>(std::max(edges.orientationWidth, 0)) *
                       static_cast<size_t>(std::max(edges.orientationHeight, 0));
      if (n == 0 || edges.orientationImage.size() < n) return {};
      return {edges.orientationImage.data(), edges.orientationWidth, edges.orientationHeight};
    }
    if (id == 2 && !finder_->imageCopy.empty())
      return {finder_->imageCopy.data(), finder_->copyWidth, finder_->copyHeight};
    return {};
  }
  std::unique_ptr<uint8_t[]> MakeEyeImage(int32_t id, int32_t& width, int32_t& height) override {
    // Stays null if the aligner sets no image, and the caller then gets an empty pointer. Any id
    // other than 8 gives the eye image.
    uint8_t* pixels = nullptr;
    if (id == 8)
      finder_->Aligner().GetAlignDiagnostic(pixels, width, height);
    else
      finder_->Aligner().GetEyeDiagnostic(pixels, width, height);
    return Adopt(pixels);
  }
  // Every call refills the one boxes_ buffer, so a span from an earlier call must not be used
  // after the next one. An unknown id gives an empty list.
  std::span<const DiagnosticBox> DiagnosticBoxes(int32_t id, bool progressive) override {
    const ProgressiveSearcher& searcher = finder_->Searcher();
    switch (id) {
      case 3:
        if (progressive) {
          CopyBoxes(searcher.results, static_cast<size_t>(std::max(searcher.resultCount, 0)), boxes_);
        } else {
          boxes_.clear();
          const HeadBoxList& heads = finder_->heads;
          // Boxes and weights are separate lists matched by index, so the loop stops at the
          // shortest of the two and the reported head count.
          const size_t count = std::min({static_cast<size_t>(std::max(heads.headCount, 0)), heads.headBoxes.size(),
                                         heads.headWeights.size()});
          for (size_t i = 0; i < count; ++i) boxes_.push_back({heads.headBoxes[i], heads.headWeights[i]});
        }
        break;
      case 4: {
        const auto& list = progressive ? searcher.regionHistory : finder_->regionHistory;
        CopyBoxes(list, list.size(), boxes_);
        break;
      }
      case 5: {
        const auto& list = progressive ? searcher.sizeHistory : finder_->sizeHistory;
        CopyBoxes(list, list.size(), boxes_);
        break;
      }
      case 6: {
        const auto& list = progressive ? searcher.rawWindows : finder_->rawWindows;
        CopyBoxes(list, list.size(), boxes_);
        break;
      }
      default: boxes_.clear();
    }
    return boxes_;
  }

 private:
  // The head shape finder's vote map scaled from its minimum and maximum to
  // 0..255; null while there is none.
  DetectorImage ShapeMap(const CHoughInt& hough) {
    const size_t n = static_cast<size_t>(std::max(hough.accWidth, 0)) * static_cast<size_t>(std::max(hough.accHeight, 0));
    if (n == 0 || hough.votes.size() < n) return {};
    // Only the first n votes belong to the map; the vector may be longer.
    const auto [lo, hi] = std::minmax_element(hough.votes.begin(), hough.votes.begin() + static_cast<ptrdiff_t>(n));
    const int64_t low = *lo;
    // Kept in 64 bits so that neither the difference of two extreme votes nor its product with 255
    // overflows.
    const int64_t range = int64_t{*hi} - low;
    shapeMap_.resize(n);
    // With votes from 10 to 60, a vote of 35 becomes 25 * 255 / 50 = 127, rounded down. A map
    // whose votes are all equal has range 0 and turns out black instead of dividing by 0.
    for (size_t i = 0; i < n; ++i)
      shapeMap_[i] = range > 0 ? static_cast<uint8_t>((hough.votes[i] - low) * 255 / range) : 0;
    return {shapeMap_.data(), hough.accWidth, hough.accHeight};
  }

  // Must stay declared before finder_: members are built in this order, and the finder is
  // constructed from this copy of the tables.
  FinderTableSet tables_;
  std::unique_ptr<CDornFinderInt> finder_;
  std::vector<DiagnosticBox> boxes_;
  std::vector<uint8_t> shapeMap_;
  std::vector<uint8_t> progressiveImage_;
  int32_t progressiveWidth_ = 0;
  int32_t progressiveHeight_ = 0;
};

}  // namespace

// Overwrites every linked member, so a value the finder changed itself survives only if
// PullParameters has brought it back into the parameters.
void PushParameters(const FinderParameters& p, CDornFinderInt& finder) {
  for (const ParameterLink& link : kLinks) link.member(finder) = p.*link.parameter;
}

void PullParameters(CDornFinderInt& finder, FinderParameters& p) {
  for (const ParameterLink& link : kLinks) p.*link.parameter = link.member(finder);
}

std::unique_ptr<FaceDetector> MakeDornDetector(const FinderTableSet& tables) {
  return std::make_unique<DornDetector>(tables);
}

// Returns null exactly when code is not kVoltraOk. Other kinds of exception are not caught here
// and reach the caller.
std::unique_ptr<FaceDetector> MakeFaceDetector(CldVoltraCode& code) {
  try {
    const FinderTableSet tables = RequireFinderTables(SharedFinderTables());
    // Set before the detector is built; if building it throws, the handlers below replace the
    // code.
    code = kVoltraOk;
    return MakeDornDetector(tables);
  } catch (const std::bad_alloc&) {
    code = kVoltraOutOfMemory;
  } catch (const std::runtime_error&) {
    code = kVoltraNotAvailable;
  }
  return nullptr;
}

}  // namespace Calder
