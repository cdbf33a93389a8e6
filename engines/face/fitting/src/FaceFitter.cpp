/*
 * Fits the 3D face model to an image by a greedy search over position, scale, pose and shape
 * weights. Hints and a found face are first resolved into regions and ranges; each candidate is
 * then deformed, posed, projected, sampled into the standard frame and scored, and replaces the
 * current one only when its cost is lower. The winner is evaluated again before the texture map
 * and the verdict are made, because both read what the last evaluation left behind. Mesh,
 * projection and grey image live in one state per fitter, while the sampling tables are
 * process-wide, so a run holds the fitting mutex.
 */
#include "Calder/FaceFitter.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "Face2DRecord.h"
#include "FittingResult.h"
#include "face/finding/GrayConversion.h"
#include "face/fitting/FitArguments.h"
#include "face/fitting/FitEvaluation.h"
#include "face/fitting/FitFaceCheck.h"
#include "face/fitting/FittingModels.h"

namespace Calder {

// A failed allocation leaves the record null instead of throwing, which is why the other methods
// test it before use.
FittingHints::FittingHints() : record_(new (std::nothrow) fittingHints) {}
// Delegating gives the copy a record of its own, so each destructor deletes a different one.
FittingHints::FittingHints(const FittingHints& other) : FittingHints() { *this = other; }
FittingHints& FittingHints::operator=(const FittingHints& other) {
  if (this != &other && record_ && other.record_) *record_ = *other.record_;
  return *this;
}
FittingHints::~FittingHints() { delete record_; }

CldVoltraCode FittingHints::Clear() {
  if (record_) *record_ = fittingHints{};
  return kVoltraOk;
}
// The limits are stored as given; ResolveScaleAndPose checks them against -90 and 90 when a
// one-pivot fit starts.
CldVoltraCode FittingHints::SetPoseRange(const CldFacePose& min, const CldFacePose& max) {
  if (record_) record_->minPose = min, record_->maxPose = max;
  return kVoltraOk;
}
CldVoltraCode FittingHints::GetPoseRange(CldFacePose& min, CldFacePose& max) const {
  if (record_) min = record_->minPose, max = record_->maxPose;
  return kVoltraOk;
}
// If either end is not above 0, the whole range counts as not given and the fit derives both ends
// from the found face.
CldVoltraCode FittingHints::SetModelScaleFactorRange(float min, float max) {
  if (record_) record_->minScale = min, record_->maxScale = max;
  return kVoltraOk;
}
CldVoltraCode FittingHints::GetModelScaleFactorRange(float& min, float& max) const {
  if (record_) min = record_->minScale, max = record_->maxScale;
  return kVoltraOk;
}
// One region selects pivot mode 0 and three select mode 1. A null array leaves the stored ids or
// regions as they were, and with one region entries 1 and 2 keep their old values.
CldVoltraCode FittingHints::SetPivotLandmarksROI(int n, const CldVoltraLandmark::Enum* ids,
                                                 const CldVoltraRectangle* regions) {
  if (n != 1 && n != 3) return kVoltraOutOfRange;
  if (!record_) return kVoltraOutOfMemory;
  record_->pivotMode = n == 1 ? 0 : 1;
  for (int i = 0; i < n; ++i) {
    if (ids) record_->pivotIds[i] = ids[i];
    if (regions) {
      record_->regionTopLeft[i] = {regions[i].left, regions[i].top};
      record_->regionBottomRight[i] = {regions[i].right, regions[i].bottom};
    }
  }
  return kVoltraOk;
}
// The count is an output, so the caller's arrays need room for three entries whatever it expects
// back.
CldVoltraCode FittingHints::GetPivotLandmarksROI(int& n, CldVoltraLandmark::Enum* ids, CldVoltraRectangle* regions) const {
  if (!record_) return kVoltraOutOfMemory;
  if (record_->pivotMode != 0 && record_->pivotMode != 1) return kVoltraNotAvailable;
  n = record_->pivotMode == 0 ? 1 : 3;
  for (int i = 0; i < n; ++i) {
    if (ids) ids[i] = record_->pivotIds[i];
    if (regions)
      regions[i] = {record_->regionTopLeft[i].x, record_->regionTopLeft[i].y, record_->regionBottomRight[i].x,
                    record_->regionBottomRight[i].y};
  }
  return kVoltraOk;
}
// Only the one-pivot search uses this count. With 0 or less it skips the scale, position and pose
// walks but still searches the shape parameters.
CldVoltraCode FittingHints::SetNumIterations(int iterations) {
  if (record_) record_->iterations = iterations;
  return kVoltraOk;
}
int FittingHints::GetNumIterations() const { return record_ ? record_->iterations : 0; }

namespace {

using Values = std::array<int32_t, kModelShapeParameters + kModelExpressionParameters>;

// One candidate of the search.
struct Candidate {
  // The 25 shape values come first, then the 6 expression values; the searches change shape values
  // only.
  Values deformation{};
  // Mode 0 takes the pose from scale, angles and the first point. Mode 1 derives it from all three
  // points and ignores scale and angles.
  int32_t mode = 0;
  std::array<int32_t, 3> ids{};
  std::array<CldVoltraPoint, 3> points{};
  float scale = 0;
  CldFacePose pose;
};

}  // namespace

// Working state that one fitter reuses from run to run. Prepare must come before the first
// Evaluate of a run, as it sets the mesh, the tables and the grey view.
struct FaceFitterState {
  FaceModel model;
  StandardFrame frame;
  FittingTableSet tables;
  GrayImageView gray;
  std::vector<uint8_t> grayBuffer;
  // The face check's finder over the installed finder tables; null without
  // them (every check then gives F = 0).
  std::unique_ptr<const FinderTableSet> checkerTables;
  // Declared after the tables it works on, so it is destroyed before them.
  std::unique_ptr<CDornFinderInt> checker;

  // Prepares a run: model type, tables, standard frame and a grey image.
  void Prepare(const VoltraImage& image, int32_t type) {
    model.SelectModelType(type);
    selectFittingTables(&tables, type);
    // Must run before any deformation is applied, because the standard landmarks are measured on
    // the neutral mesh that selecting the type has just restored.
    frame = ComputeStandardLandmarks(model);
    gray = {image.GetBuffer(), image.GetWidth(), image.GetHeight()};
    // A one-byte image is read in place, so its buffer has to stay alive for the run; a three-byte
    // image is converted into the fitter's own buffer.
    if (image.GetStride() == 3) {
      grayBuffer.resize(static_cast<size_t>(image.GetWidth()) * static_cast<size_t>(image.GetHeight()));
      VoltraImageRecord record;
      ConvertToGray(record, image.GetBuffer(), image.GetWidth(), image.GetHeight(), 3, grayBuffer.data());
      gray.pixels = grayBuffer.data();
    }
  }
  // Swapping with an empty vector gives the memory back, which clear() would not do. The grey view
  // must not be read again until the next Prepare.
  void EndRun() { std::vector<uint8_t>().swap(grayBuffer); }

  // Entries 0 to 3 of `face` from the check of its standard-frame render.
  void Judge(FittingResult& face) {
    // Reads the standard-frame render at the start of the diagnostic block, so the last evaluation
    // before this call has to be that of the final candidate.
    const StandardSizes& s = model.Sizes();
    JudgeFit(face, CheckStandardFrame(checker.get(), face.diagnosticImages.data(), s.width, s.height, frame));
  }

  // Scores `c` into `results`, writing the face's projection and images.
  // False when the pose cannot be built (a degenerate alignment or a
  // non-finite scale): the try is not better.
  bool Evaluate(const Candidate& c, FittingResult& face, std::array<int32_t, kFittingResults>& results,
                Matrix3* pose = nullptr) {
    model.ApplyDeformation(c.deformation.data());
    // The pivot is read after the deformation, since shape changes move the landmark that is
    // pinned to the image.
    const Vertex p0 = model.GetLandmarkVertex(c.ids[0]);
    Matrix3 m{};
    std::array<float, 3> t{};
    if (c.mode == 0) {
      if (!std::isfinite(c.scale)) return false;
      m = PoseMatrixFromAngles(c.scale, c.pose.pitch, c.pose.yaw, c.pose.roll);
      // Projection subtracts the pivot vertex before adding T, so the pivot lands exactly on the
      // first point whatever the scale and angles.
      t = {float(c.points[0].x), float(c.points[0].y), 0.0f};
    } else if (!AlignThreePoints({p0, model.GetLandmarkVertex(c.ids[1]), model.GetLandmarkVertex(c.ids[2])}, c.points,
                                 m, t)) {
      return false;
    }
    if (pose) *pose = m;
    ProjectModel(model, p0, m, t, projected);
    // Vertices and images are overwritten by every scored try, including those that turn out
    // worse; only the results are kept apart for the caller to accept.
    face.vertices.assign(projected.begin(), projected.end());
    SampleStandardFrame(gray, model, projected, face.diagnosticImages.data());
    // Starting from the face's results carries over the entries that the cost evaluation does not
    // write.
    results = face.fittingResults;
    EvaluateCosts(face.diagnosticImages.data(), tables, model.Sizes(), results);
    return true;
  }

  std::vector<FaceVertex> projected;
};

namespace {

// Holds the best candidate so far, with its costs in the face's results. The two must belong
// together, because Try compares new costs against them.
class Search {
 public:
  Search(FaceFitterState& state, FittingResult& face, Candidate current)
      : state_(state), face_(face), current_(current) {}

  // Scores the current candidate into the face unconditionally.
  void EvaluateIntoFace() {
    // When the pose cannot be built, the face keeps its previous results and the stored pose
    // matrix becomes all zeros.
    std::array<int32_t, kFittingResults> results{};
    Matrix3 m{};
    if (state_.Evaluate(current_, face_, results, &m)) face_.fittingResults = results;
    pose_ = m;
  }
  // Scores `c`; when better, it becomes current and its results the face's.
  bool Try(const Candidate& c) {
    std::array<int32_t, kFittingResults> results{};
    if (!state_.Evaluate(c, face_, results)) return false;
    const size_t entry = c.mode == 0 ? 5 : 4;
    // The comparison is strict, so an equal cost counts as a miss and a walk over a flat stretch
    // uses up its tries.
    if (!(results[entry] < face_.fittingResults[entry])) return false;
    face_.fittingResults = results;
    current_ = c;
    return true;
  }

  void SearchParameter(int k) {
    const int32_t negative = state_.model.ShapeWeightNegative(k), positive = state_.model.ShapeWeightPositive(k);
    Candidate c = current_;
    const int32_t start = c.deformation[static_cast<size_t>(k)];
    for (int direction : {-1, 1}) {
      // Failed tries are counted in mode 1 only, where two misses in a row end a direction. In
      // mode 0 the walk goes on to the weight bound whatever the costs.
      int tries = 2;
      // Both directions begin at the original value, even if the downward walk found a better one;
      // the upward probes then have to beat that better cost.
      c.deformation[static_cast<size_t>(k)] = start;
      while ((direction < 0 ? c.deformation[static_cast<size_t>(k)] >= negative
                            : c.deformation[static_cast<size_t>(k)] <= positive) &&
             tries > 0) {
        c.deformation[static_cast<size_t>(k)] += 2 * direction;
        Candidate probe = current_;
        probe.deformation = c.deformation;
        if (Try(probe))
          tries = 2;
        else if (c.mode == 1)
          --tries;
      }
    }
  }

  // Steps one degree at a time until three misses in a row, going on from the last probe and not
  // from the best. From 0 with -1 better and -2, -3 and -4 worse, the downward walk ends with -1
  // kept, and 1, 2 and 3 are then measured against its cost.
  void PoseWalk(int32_t CldFacePose::*field, int32_t low, int32_t high) {
    const int32_t start = current_.pose.*field;
    for (int direction : {-1, 1}) {
      int32_t probe = start;
      int tries = 3;
      while ((direction < 0 ? probe >= low : probe <= high) && tries > 0) {
        probe += direction;
        // Copying the current candidate for each probe keeps whatever the earlier walks have
        // accepted in the other fields.
        Candidate c = current_;
        c.pose.*field = probe;
        if (Try(c))
          tries = 3;
        else
          --tries;
      }
    }
  }

  // A step of 0, as equal range ends give, still terminates: repeating the same scale is never
  // better, so two misses end each direction.
  void ScaleWalk(float low, float high, float step) {
    const float s0 = current_.scale;
    for (int direction : {-1, 1}) {
      float probe = s0;
      int tries = 2;
      while ((direction < 0 ? probe >= low : probe <= high) && tries > 0) {
        probe += direction * step;
        Candidate c = current_;
        c.scale = probe;
        if (Try(c))
          tries = 2;
        else
          --tries;
      }
    }
  }

  // Writing through this reference does not rescore anything; EvaluateIntoFace has to follow
  // before the next Try.
  Candidate& Current() { return current_; }
  const Matrix3& Pose() const { return pose_; }

 private:
  FaceFitterState& state_;
  FittingResult& face_;
  Candidate current_;
  Matrix3 pose_{};
};

// Stores what FitFaceStep needs to rebuild the candidate later without a search.
void StoreCandidate(const Candidate& c, FittingResult& face) {
  Deformation d;
  for (int i = 0; i < kModelShapeParameters; ++i) d.SetShapeParameter(i, c.deformation[static_cast<size_t>(i)]);
  for (int j = 0; j < kModelExpressionParameters; ++j)
    d.SetExpressionParameter(j, c.deformation[static_cast<size_t>(kModelShapeParameters + j)]);
  face.deformation = d;
  face.pivotLandmarks = c.points;
  face.modelScaleFactor = c.scale;
  face.pose = c.pose;
}

// A square reaching r pixels to each side of the landmark, clipped to the image: (100, 80) with r
// = 6 gives 94..106 by 74..86. The id indexes the landmarks directly, so callers check it first.
FitRegion BuildRegion(const Face2DRecord& found, int32_t id, int32_t r, int32_t width, int32_t height) {
  const CldVoltraPoint q = found.landmarks[id];
  return {std::max(0, q.x - r), std::max(0, q.y - r), std::min(width - 1, q.x + r), std::min(height - 1, q.y + r)};
}

// One pivot: centre, scale and pose walks over the first region, then the
// shape parameters.
void SearchOnePivot(Search& search, const fittingHints& h, const FitRegion& g) {
  // A step of at least 1 keeps the loops moving in regions narrower than 5 pixels. A region
  // 94..106 gets step 2 and thus 7 positions per axis.
  const int32_t stepY = std::max(1, (g.bottom - g.top) / 5), stepX = std::max(1, (g.right - g.left) / 5);
  float scaleStep = (h.maxScale - h.minScale) / 10.0f;
  Candidate& c = search.Current();
  c.scale = (h.minScale + h.maxScale) * 0.5f;
  // The shift rounds down for negative sums too: -15 and 10 give -3.
  c.pose = {(h.minPose.pitch + h.maxPose.pitch) >> 1, (h.minPose.yaw + h.maxPose.yaw) >> 1,
            (h.minPose.roll + h.maxPose.roll) >> 1};
  c.points[0] = g.Centre();
  // Sets the cost that the first Try has to beat.
  search.EvaluateIntoFace();
  for (int32_t it = 0; it < h.iterations; ++it) {
    search.ScaleWalk(h.minScale, h.maxScale, scaleStep);
    // Halving refines the scale around the best one so far: a range 0.8..1.2 is walked in steps of
    // 0.04, then 0.02.
    scaleStep *= 0.5f;
    // The 64-bit counters keep the last increment from overflowing when a region from the hints
    // ends near the int32 limit.
    for (int64_t y = g.top; y <= g.bottom; y += stepY)
      for (int64_t x = g.left; x <= g.right; x += stepX) {
        Candidate probe = search.Current();
        probe.points[0] = {static_cast<int32_t>(x), static_cast<int32_t>(y)};
        search.Try(probe);
      }
    search.PoseWalk(&CldFacePose::roll, h.minPose.roll, h.maxPose.roll);
    search.PoseWalk(&CldFacePose::yaw, h.minPose.yaw, h.maxPose.yaw);
    search.PoseWalk(&CldFacePose::pitch, h.minPose.pitch, h.maxPose.pitch);
  }
  for (int k : {5, 8, 10, 0, 12, 17}) search.SearchParameter(k);
  // Rejected tries have overwritten the vertices and images, so the winner is drawn once more.
  search.EvaluateIntoFace();
}

// Three pivots: the third pivot over its region with the two main shape
// weights on a grid, then the other shape parameters; the pose from the fit.
void SearchThreePivots(Search& search, const FaceModel& model, const std::array<FitRegion, 3>& regions) {
  const FitRegion& g = regions[2];
  // A quarter of the region per step gives 5 positions per axis for a 12-pixel region, so each
  // pair of weights costs 25 evaluations.
  const int32_t stepY = std::max(1, (g.bottom - g.top) / 4), stepX = std::max(1, (g.right - g.left) / 4);
  Candidate& c = search.Current();
  for (int i = 0; i < 3; ++i) c.points[static_cast<size_t>(i)] = regions[static_cast<size_t>(i)].Centre();
  search.EvaluateIntoFace();
  Candidate grid = search.Current();
  // Both weights move in steps of 2 from their negative bound, so the positive bound itself is
  // tried only when the distance between the bounds is even.
  for (int32_t a = model.ShapeWeightNegative(5); a <= model.ShapeWeightPositive(5); a += 2)
    for (int32_t b = model.ShapeWeightNegative(8); b <= model.ShapeWeightPositive(8); b += 2)
      for (int64_t y = g.top; y <= g.bottom; y += stepY)
        for (int64_t x = g.left; x <= g.right; x += stepX) {
          Candidate probe = search.Current();
          probe.deformation = grid.deformation;
          probe.deformation[5] = a;
          probe.deformation[8] = b;
          probe.points[2] = {static_cast<int32_t>(x), static_cast<int32_t>(y)};
          search.Try(probe);
        }
  // Weights 5 and 8 are left out because the grid has already covered them.
  for (int k : {10, 0, 12, 17}) search.SearchParameter(k);
  search.EvaluateIntoFace();
  // Try does not keep its matrix, so the pose is valid only after the evaluation above. Converting
  // it to angles and scale lets FitFaceStep, which works in mode 0, start from a three-pivot fit.
  const PoseAngles angles = AnglesFromPoseMatrix(search.Pose());
  search.Current().pose = {angles.pitch, angles.yaw, angles.roll};
  search.Current().scale = angles.scale;
}

// The stride is used as bytes per pixel here and in the texture map call, hence the values 1 and
// 3.
bool ValidImage(const VoltraImage& image) {
  return image.GetBuffer() && image.GetWidth() > 0 && image.GetHeight() > 0 &&
         (image.GetStride() == 1 || image.GetStride() == 3);
}

bool ValidLandmarkId(int32_t id) { return id >= 0 && id < kModelLandmarks; }

// A landmark coordinate of 0 or less counts as not found.
bool HasEyes(const Face2DRecord* f) {
  return f && f->landmarks[0].x > 0 && f->landmarks[0].y > 0 && f->landmarks[1].x > 0 && f->landmarks[1].y > 0;
}

// The size unit of the built search regions: a tenth of the eye distance,
// else a twentieth of the face width; 1 without a face.
int32_t RegionUnit(const Face2DRecord* f) {
  int32_t r = 1;
  if (f) {
    const CldVoltraPoint e0 = f->landmarks[0], e1 = f->landmarks[1];
    if (e0.x > 0 && e0.y > 0 && e1.x > 0 && e1.y > 0)
      r = (e1.x - e0.x) / 10;
    else
      r = (f->rectangle.right - f->rectangle.left) / 20;
    // Covers tiny faces as well as eyes in reversed order, whose difference is negative. Eyes 60
    // pixels apart give 6; without eyes a 200-pixel face gives 10.
    r = std::max(r, 1);
  }
  return r;
}

// The second and third pivots' regions, built from the face where not given.
CldVoltraCode ResolvePivotRegions(const Face2DRecord* f, const std::array<int32_t, 3>& ids, int32_t r, int32_t width,
                                  int32_t height, std::array<FitRegion, 3>& regions) {
  // Both ids are checked even when the hints give the regions, as the search uses them to pick
  // model landmarks.
  if (!ValidLandmarkId(ids[1]) || !ValidLandmarkId(ids[2])) return kVoltraInvalidArgument;
  for (int i = 1; i < 3; ++i)
    if (!regions[static_cast<size_t>(i)].Given()) {
      if (!f) return kVoltraInvalidArgument;
      regions[static_cast<size_t>(i)] = BuildRegion(*f, ids[static_cast<size_t>(i)], r, width, height);
    }
  return kVoltraOk;
}

// The scale range from the eye distance or the face width where not given,
// the roll range around the eye line where left at its default, and the
// pose limits checked.
CldVoltraCode ResolveScaleAndPose(const Face2DRecord* f, int32_t modelType, fittingHints& h) {
  const bool eyes = HasEyes(f);
  // Written as negated comparisons so that NaN also counts as not given.
  if (!(h.minScale > 0) || !(h.maxScale > 0)) {
    if (!f) return kVoltraInvalidArgument;
    const float e = modelType == 0 ? 628.0f : 588.0f;
    float s;
    if (eyes) {
      const float dx = float(f->landmarks[1].x - f->landmarks[0].x), dy = float(f->landmarks[1].y - f->landmarks[0].y);
      // Eyes 60 pixels apart on type 1 give 60 / 588 = 0.102, and so a range of about 0.082 to
      // 0.122.
      s = std::sqrt(dx * dx + dy * dy) / e;
    } else {
      // Takes the face width as 7/4 of the eye distance: 105 pixels give the same scale as eyes 60
      // apart.
      s = float(f->rectangle.right - f->rectangle.left) * 4.0f / (e * 7.0f);
    }
    h.minScale = 0.8f * s;
    h.maxScale = 1.2f * s;
  }
  // A caller who sets exactly -30 and 30 gets the derived range too, since that cannot be told
  // from the default.
  if (h.minPose.roll == -30 && h.maxPose.roll == 30 && eyes) {
    const double dx = f->landmarks[1].x - f->landmarks[0].x, dy = f->landmarks[1].y - f->landmarks[0].y;
    int32_t a = static_cast<int32_t>(std::lround(std::atan2(dy, dx) * 180.0 / M_PI));
    // Brings small negative angles through the positive range and back: -10 becomes 350, then -10
    // again. An eye line at 10 degrees ends as a roll range of -5..25.
    a = (a % 360 + 360) % 360;
    if (a > 90) a -= 360;
    if (a < -90) a += 360;
    h.minPose.roll = std::max(-90, a - 15);
    h.maxPose.roll = std::min(90, a + 15);
  }
  for (int32_t v : {h.minPose.pitch, h.minPose.yaw, h.minPose.roll})
    if (v < -90) return kVoltraInvalidArgument;
  for (int32_t v : {h.maxPose.pitch, h.maxPose.yaw, h.maxPose.roll})
    if (v > 90) return kVoltraInvalidArgument;
  return kVoltraOk;
}

}  // namespace

// The first region is needed in both modes. Mode 1 then needs only the other two regions, since
// its pose comes from the point pairs; mode 0 needs the scale and pose ranges instead. On a
// failure code the output may be partly filled.
CldVoltraCode ResolveFitArguments(const fittingHints* hints, const Face2DRecord* f, const std::array<int32_t, 3>& ids,
                                  int32_t modelType, int32_t width, int32_t height, FitArguments& out) {
  if (!f && !hints) return kVoltraInvalidArgument;
  fittingHints& h = out.hints;
  h = fittingHints{};
  if (hints) {
    // The ids in the hints are not taken over; the pivots searched are those passed in `ids`.
    const CldVoltraLandmark::Enum keep[3] = {h.pivotIds[0], h.pivotIds[1], h.pivotIds[2]};
    h = *hints;
    std::copy(keep, keep + 3, h.pivotIds);
  }
  if (!ValidLandmarkId(ids[0])) return kVoltraInvalidArgument;

  std::array<FitRegion, 3>& regions = out.regions;
  for (int i = 0; i < 3; ++i)
    regions[static_cast<size_t>(i)] = {h.regionTopLeft[i].x, h.regionTopLeft[i].y, h.regionBottomRight[i].x, h.regionBottomRight[i].y};
  const int32_t r = RegionUnit(f);
  if (!regions[0].Given()) {
    if (!f) return kVoltraInvalidArgument;
    regions[0] = BuildRegion(*f, ids[0], r, width, height);
  }
  if (h.pivotMode == 1) return ResolvePivotRegions(f, ids, r, width, height, regions);
  if (h.pivotMode != 0) return kVoltraOutOfRange;
  return ResolveScaleAndPose(f, modelType, h);
}

// Selecting a model type changes the process-wide sampling tables, so New holds the fitting mutex
// while constructing.
FaceFitter::FaceFitter() : state_(new (std::nothrow) FaceFitterState) {
  if (state_) {
    state_->model.SelectModelType(0);
    state_->frame = ComputeStandardLandmarks(state_->model);
  }
}

FaceFitter::~FaceFitter() { delete state_; }

void* FaceFitter::operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return ::operator new(size, std::nothrow);
}
void FaceFitter::operator delete(void* fitter) { ::operator delete(fitter); }

FaceFitter* FaceFitter::New(CldVoltraCode& code) {
  // Both model types must be complete, because a face may carry either one when it is fitted
  // later.
  if (!SharedFittingModels().Complete()) {
    code = kVoltraNotAvailable;
    return nullptr;
  }
  std::lock_guard lock(FittingMutex());
  auto* fitter = new (std::nothrow) FaceFitter;
  if (!fitter || !fitter->state_) {
    // Covers both failures: deleting null does nothing, and a fitter without state is released
    // here.
    delete fitter;
    code = kVoltraOutOfMemory;
    return nullptr;
  }
  try {
    FaceFitterState& state = *fitter->state_;
    state.checkerTables = std::make_unique<const FinderTableSet>(RequireFinderTables(SharedFinderTables()));
    state.checker = NewCheckFinder(*state.checkerTables);
  } catch (const std::bad_alloc&) {
    delete fitter;
    code = kVoltraOutOfMemory;
    return nullptr;
  } catch (const std::runtime_error&) {
    // No installed finder tables: fits are judged without the face check.
  }
  code = kVoltraOk;
  return fitter;
}

// All arguments are checked before the face is reset, so a refused call leaves its earlier fit in
// place.
CldVoltraCode FaceFitter::FitFace(const VoltraImage& image, Face3D& face3d, const Face2D* found,
                                  const FittingHints* hints) {
  FittingResult* face = face3d.getVoltraFittingResult();
  if (!state_ || !face) return kVoltraOutOfMemory;
  if (!found && !hints) return kVoltraInvalidArgument;
  if (!ValidImage(image)) return kVoltraInvalidArgument;
  const Face2DRecord* f = found ? found->Record() : nullptr;
  if (found && !f) return kVoltraInvalidArgument;
  const std::array<int32_t, 3>& ids = face->pivotLandmarkIds;
  const int32_t width = image.GetWidth(), height = image.GetHeight();
  FitArguments arguments;
  const CldVoltraCode code = ResolveFitArguments(hints ? hints->getVoltrafittingHints() : nullptr, f, ids,
                                                 face->modelType, width, height, arguments);
  if (code != kVoltraOk) return code;
  const fittingHints& h = arguments.hints;
  const std::array<FitRegion, 3>& regions = arguments.regions;

  std::lock_guard lock(FittingMutex());
  // Reset the fit state of the face.
  const int32_t type = face->modelType;
  // Going through the other type first makes each of the two calls a real change of type.
  face3d.SetModelType(static_cast<CldFace3DModelType::Enum>(type == 0 ? 1 : 0));
  face3d.SetModelType(static_cast<CldFace3DModelType::Enum>(type));
  face->pivotLandmarkIds = ids;
  face->pivotArrangement = h.pivotMode;
  state_->Prepare(image, type);

  Candidate start;
  // The deformation starts at zero, so every fit begins from the neutral face and not from the
  // face's previous shape.
  start.mode = h.pivotMode;
  start.ids = ids;
  Search search(*state_, *face, start);
  if (h.pivotMode == 0)
    SearchOnePivot(search, h, regions[0]);
  else
    SearchThreePivots(search, state_->model, regions);
  StoreCandidate(search.Current(), *face);
  // Reads the mesh and projection that the search's closing evaluation left in the state, so
  // nothing may be evaluated in between.
  BuildTextureMap(image.GetBuffer(), width, height, image.GetStride(), state_->model, state_->projected, face->textureMap);
  state_->Judge(*face);
  state_->EndRun();
  return kVoltraOk;
}

// Scores and redraws the parameters stored in the face without searching, in mode 0 with only the
// first pivot. It suits a face just fitted or one whose values were changed by hand.
CldVoltraCode FaceFitter::FitFaceStep(const VoltraImage& image, Face3D& face3d) {
  FittingResult* face = face3d.getVoltraFittingResult();
  if (!state_ || !face) return kVoltraOutOfMemory;
  const int32_t id = face->pivotLandmarkIds[0];
  // The first pivot and the scale must be set already; the negated comparison refuses a NaN scale
  // as well.
  if (id < 0 || id >= kModelLandmarks || face->pivotLandmarks[0].x < 1 || face->pivotLandmarks[0].y < 1 ||
      !(face->modelScaleFactor > 0) || !ValidImage(image))
    return kVoltraInvalidArgument;
  std::lock_guard lock(FittingMutex());
  state_->Prepare(image, face->modelType);
  Candidate c;
  const int32_t* values = face->deformation.Values();
  // Without stored values the deformation stays at zero, the neutral shape.
  if (values) std::copy(values, values + c.deformation.size(), c.deformation.begin());
  c.ids = face->pivotLandmarkIds;
  c.points = face->pivotLandmarks;
  c.scale = face->modelScaleFactor;
  c.pose = face->pose;
  Search search(*state_, *face, c);
  search.EvaluateIntoFace();
  BuildTextureMap(image.GetBuffer(), image.GetWidth(), image.GetHeight(), image.GetStride(), state_->model, state_->projected,
                  face->textureMap);
  state_->Judge(*face);
  state_->EndRun();
  return kVoltraOk;
}

}  // namespace Calder
