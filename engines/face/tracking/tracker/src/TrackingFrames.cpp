/*
 * Moves the face slots on by one frame and reports them to the caller. TrackFaces counts calls:
 * one that reaches the detection interval goes to DetectionFrame, which runs the finder and
 * matches its detections to the slots, and the others go to TrackingFrame, which lets followed
 * slots update themselves. Both work on the same TrackerState, where a faceID of -1 marks a free
 * slot. The caller's count goes in as the room in faces and comes back as the number reported.
 */
#include <cmath>
#include <vector>

#include "Calder/FaceTracker.h"
#include "TrackerState.h"
#include "face/tracking/TrackerHelpers.h"

namespace Calder {

namespace {

constexpr int kAssociationRadius = 30;

struct Box {
  int32_t cx, cy, w;
  CldVoltraRectangle Rect() const { return {cx - w / 2, cy - w / 2, cx + w / 2, cy + w / 2}; }
};

// The estimate is scaled by 1024: rows 0 and 1 are the centre, row 2 the scale relative to the
// template. A row 2 of 2048 with a template 24 wide gives a width of 48.
Box BoxOf(const FaceTrack& track) {
  const MatFloat& e = track.particleState.estimate;
  return {static_cast<int32_t>(e[0][0] / 1024.0f), static_cast<int32_t>(e[1][0] / 1024.0f),
          static_cast<int32_t>(e[2][0] / 1024.0f * static_cast<float>(track.templateWidth))};
}

int32_t AngleOf(const FaceTrack& track) { return static_cast<int32_t>(track.particleState.estimate[3][0] / 1024.0f); }

struct Centre {
  int32_t x, y;
};

Centre CentreOf(const CldVoltraRectangle& r) {
  const int32_t w = r.right - r.left;
  return {r.left + w / 2, r.top + w / 2};
}

// Truncates to whole pixels: offsets of 30 and 7 are 30.8 apart, give 30 and still count as within
// the association radius.
int32_t Distance(Centre a, Centre b) {
  const int32_t dx = a.x - b.x, dy = a.y - b.y;
  return static_cast<int32_t>(std::sqrt(static_cast<float>(dx * dx + dy * dy)));
}

// A detection widened by a tenth of its width on every side.
CldVoltraRectangle Widened(const CldVoltraRectangle& r) {
  const int32_t e = static_cast<int32_t>((r.right - r.left) * 0.2 * 0.5);
  return {r.left - e, r.top - e, r.right + e, r.bottom + e};
}

void Drop(FaceTrack& track) {
  track.faceID = -1;
  track.reset();
}

void StartOn(FaceTrack& track, const CldVoltraRectangle& box, int32_t roll, int32_t id) {
  track.reset();
  const int32_t w = box.right - box.left;
  track.start(box.left + w / 2, box.top + w / 2, w, static_cast<float>(roll));
  track.faceID = id;
}

void ReportFollowed(Face2D& face, const FaceTrack& track, CldVoltraCode status) {
  face.SetRectangle(BoxOf(track).Rect());
  CldFacePose pose;
  pose.roll = AngleOf(track);
  face.SetEstimatedPose(pose);
  face.SetFaceFindingScore(track.alignScore);
  face.SetFaceTrackingScore(track.residual);
  face.SetFaceID(track.faceID);
  face.SetFaceTrackerStatus(status);
}

void ReportDetection(Face2D& face, const CldVoltraRectangle& box, const CldFacePose& pose, int32_t id) {
  face.SetRectangle(box);
  face.SetEstimatedPose(pose);
  face.SetFaceID(id);
  face.SetFaceTrackerStatus(kVoltraOk);
}

bool AnyFollowed(const TrackerState& s) {
  for (const FaceTrack& track : s.tracks)
    if (track.faceID != -1) return true;
  return false;
}

// Writes reports only into the slots the caller's array holds.
class Reports {
 public:
  Reports(Face2D* faces, int capacity) : faces_(faces), capacity_(capacity < 0 ? 0 : capacity) {}
  Face2D* Next() { return count_ < capacity_ ? &faces_[count_] : nullptr; }
  // Counts faces that found no room as well: with room for one and three faces, Count is 3 and
  // Reported is 1. Run compares the full number with the detections.
  void Advance() { ++count_; }
  int Count() const { return count_; }
  int Reported() const { return count_ < capacity_ ? count_ : capacity_; }

 private:
  Face2D* faces_;
  int capacity_;
  int count_ = 0;
};

class DetectionFrame {
 public:
  DetectionFrame(TrackerState& s, const VoltraImage& frame, int& count, Face2D* faces)
      : s_(s), frame_(frame), count_(count), faces_(faces) {}

  CldVoltraCode Run() {
    std::vector<unsigned char> grayPixels(static_cast<size_t>(frame_.GetWidth()) * frame_.GetHeight());
    const VoltraImage gray = frame_.GetGrayscaleImage(grayPixels.data());
    int n = kTrackSlots;
    const CldVoltraCode found = s_.faceFinder->FindFaces(gray, n, detections_, nullptr);
    const int capacity = count_;
    for (int i = 0; i < capacity; ++i) faces_[i] = Face2D();
    if (found != kVoltraOk || n <= 0) {
      // Followed slots outlive a frame without detections, so numbering restarts only when no slot
      // is followed; otherwise an ID still in use could be given out twice.
      if (!AnyFollowed(s_)) s_.lastFaceID = -1;
      count_ = 0;
      return kVoltraNoFace;
    }
    n_ = n;
    claims_ = std::vector<int32_t>(n, -1);
    Reports reports(faces_, capacity);
    for (int t = 0; t < kTrackSlots; ++t) {
      FaceTrack& track = s_.tracks[t];
      if (track.faceID == -1) continue;
      if (!(Confident(track) ? Keep(track, reports) : Reassociate(track, reports))) continue;
      reports.Advance();
      // As many faces as detections are now accounted for, so the later slots are freed: with two
      // detections and slots 0 and 1 continued, slots 2 to 9 go.
      if (reports.Count() == n_) {
        for (int u = t + 1; u < kTrackSlots; ++u) Drop(s_.tracks[u]);
        break;
      }
    }
    AdmitNewFaces(reports);
    count_ = reports.Reported();
    return count_ > 0 ? kVoltraOk : kVoltraNoFace;
  }

 private:
  // An aligned face must keep its residual under half its limit. One without an alignment score
  // must stay under the unverified limit and have a scale above 3, so at scale 2 it has to be
  // matched to a detection again.
  bool Confident(const FaceTrack& track) const {
    if (track.lost || !track.commitEstimate) return false;
    if (track.alignScore > 0) return track.residual < track.residualLimit / 2;
    return track.residual < s_.unverifiedResidualLimit && track.particleState.estimate[2][0] / 1024.0f > 3.0f;
  }

  Centre DetectionCentre(int i) const { return CentreOf(detections_[i].GetRectangle()); }

  // Keeps the slot's own estimate and claims the first free detection near it, so that
  // AdmitNewFaces does not start a second slot on the same face. Returns true even when no
  // detection is near.
  bool Keep(FaceTrack& track, Reports& reports) {
    if (Face2D* face = reports.Next()) ReportFollowed(*face, track, kVoltraOk);
    const Box box = BoxOf(track);
    for (int i = 0; i < n_; ++i)
      if (claims_[i] == -1 && Distance(DetectionCentre(i), {box.cx, box.cy}) <= kAssociationRadius) {
        claims_[i] = track.faceID;
        break;
      }
    return true;
  }

  // Restarts the slot on the nearest detection within the radius, keeping its ID, or frees it if
  // there is none. On equal distances the lower index wins.
  bool Reassociate(FaceTrack& track, Reports& reports) {
    const Box box = BoxOf(track);
    int best = -1;
    int32_t bestDistance = frame_.GetWidth();
    for (int i = 0; i < n_; ++i) {
      const int32_t d = Distance(DetectionCentre(i), {box.cx, box.cy});
      if (d <= kAssociationRadius && (best == -1 || d < bestDistance)) {
        best = i;
        bestDistance = d;
      }
    }
    if (best == -1) {
      Drop(track);
      return false;
    }
    const int32_t id = track.faceID;
    claims_[best] = id;
    const CldVoltraRectangle widened = Widened(detections_[best].GetRectangle());
    const CldFacePose pose = detections_[best].GetEstimatedPose();
    StartOn(track, widened, pose.roll, id);
    if (Face2D* face = reports.Next()) ReportDetection(*face, widened, pose, id);
    return true;
  }

  void AdmitNewFaces(Reports& reports) {
    for (int i = 0; i < n_; ++i) {
      if (claims_[i] != -1) continue;
      const CldVoltraRectangle widened = Widened(detections_[i].GetRectangle());
      const CldFacePose pose = detections_[i].GetEstimatedPose();
      // The number is used up even if no slot turns out to be free.
      s_.lastFaceID += 1;
      FaceTrack* slot = nullptr;
      for (FaceTrack& track : s_.tracks)
        if (track.faceID == -1) {
          slot = &track;
          break;
        }
      if (!slot) continue;
      StartOn(*slot, widened, pose.roll, s_.lastFaceID);
      if (Face2D* face = reports.Next()) ReportDetection(*face, widened, pose, s_.lastFaceID);
      reports.Advance();
    }
  }

  TrackerState& s_;
  const VoltraImage& frame_;
  int& count_;
  Face2D* faces_;
  Face2D detections_[kTrackSlots];
  int n_ = 0;
  // The ID of the face that claimed each detection, -1 while unclaimed.
  std::vector<int32_t> claims_;
};

// Of two overlapping faces, true when the earlier slot t gives way to u.
bool EarlierLoses(const FaceTrack& t, const FaceTrack& u, int32_t wt, int32_t wu) {
  // A face with an alignment score beats one without. Between two scored faces a tie goes to the
  // later slot; between two unscored ones the wider wins and a tie keeps the earlier.
  if (t.alignScore == 0 && u.alignScore != 0) return true;
  if (t.alignScore > 0 && u.alignScore > 0) return t.alignScore <= u.alignScore;
  if (t.alignScore == 0 && u.alignScore == 0) return wt < wu;
  return false;
}

CldVoltraCode TrackingFrame(TrackerState& s, const VoltraImage& frame, int& count, Face2D* faces) {
  if (count <= 0) {
    if (!AnyFollowed(s)) s.lastFaceID = -1;
    return kVoltraNoFace;
  }
  const bool colourFrame = frame.GetStride() == 3;
  int j = 0;
  // Stops once count faces are reported; the slots after that are not updated in this frame but
  // stay followed.
  for (int t = 0; t < kTrackSlots && j < count; ++t) {
    FaceTrack& track = s.tracks[t];
    if (track.faceID == -1) continue;
    if (track.useColour && colourFrame)
      track.updateColour(frame.GetBuffer(), frame.GetWidth(), frame.GetHeight());
    else
      track.updateGray(frame.GetBuffer(), frame.GetWidth(), frame.GetHeight(), frame.GetStride());
    if (track.lost) {
      Drop(track);
      continue;
    }
    const Box mine = BoxOf(track);
    bool dropped = false;
    for (int u = t + 1; u < kTrackSlots; ++u) {
      FaceTrack& other = s.tracks[u];
      // A slot without an estimate has no box to compare.
      if (other.faceID == -1 || other.particleState.estimate.rows_ == 0) continue;
      const Box theirs = BoxOf(other);
      // The later slot has not been updated in this frame, so its box is an older one. Two boxes
      // 48 wide overlap when their centres differ by less than 24 + 24 - 3 = 45 on both axes.
      const int32_t limit = theirs.w / 2 + mine.w / 2 - 3;
      if (!(std::abs(mine.cx - theirs.cx) < limit && std::abs(mine.cy - theirs.cy) < limit)) continue;
      if (EarlierLoses(track, other, mine.w, theirs.w)) {
        Drop(track);
        dropped = true;
      } else {
        Drop(other);
      }
      break;
    }
    if (dropped) continue;
    ReportFollowed(faces[j], track, track.commitEstimate ? kVoltraOk : kVoltraFaceNotLearned);
    ++j;
  }
  count = j;
  if (j == 0) {
    if (!AnyFollowed(s)) s.lastFaceID = -1;
    return kVoltraNoFace;
  }
  return kVoltraOk;
}

}  // namespace

CldVoltraCode FaceTracker::TrackFaces(const VoltraImage& frame, int& count, Face2D* faces) {
  TrackerState& s = *state_;
  if (!s.faceFinder) return kVoltraInvalidArgument;
  s.frameCounter += 1;
  // With an interval of 10, calls 1 to 9 track and the tenth detects. The >= also covers an
  // interval that was lowered below the current counter.
  if (s.frameCounter >= s.detectionInterval) {
    s.frameCounter = 0;
    return DetectionFrame(s, frame, count, faces).Run();
  }
  return TrackingFrame(s, frame, count, faces);
}

}  // namespace Calder
