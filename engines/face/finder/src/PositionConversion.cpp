#include "PositionConversion.h"

#include <algorithm>

namespace Calder {

SPositionVOLTRA PositionFromFace2D(const Face2DRecord& face) {
  SPositionVOLTRA record;
  record.rect = ToFinderRect(face.rectangle);
  record.pose.first = face.estimatedPose.pitch;
  record.pose.yaw = face.estimatedPose.yaw;
  record.pose.roll = face.estimatedPose.roll;
  const int32_t n = std::clamp(face.numLandmarks, 0, kFaceLandmarks);
  for (int32_t i = 0; i < n; ++i) record.landmarks[i] = {face.landmarks[i].x, face.landmarks[i].y};
  return record;
}

Face2DRecord Face2DFromPosition(const SPositionVOLTRA& record) {
  Face2DRecord face;
  face.rectangle = ToVoltraRect(record.rect);
  face.numLandmarks = kFaceLandmarks;
  for (int32_t i = 0; i < kFaceLandmarks; ++i) face.landmarks[i] = {record.landmarks[i].x, record.landmarks[i].y};
  face.estimatedPose = {record.pose.first, record.pose.yaw, record.pose.roll};
  return face;
}

void WriteCandidate(const PositionDorn& candidate, int32_t landmarks, Face2DRecord& face) {
  if (candidate.findingScore >= 0) face.faceFindingScore = candidate.findingScore;
  face.scoreSum = candidate.scoreSum;
  face.eyesScore = candidate.eyesScore;
  face.checkFaceScore = candidate.checkFaceScore;
  face.rectangle = ToVoltraRect(candidate.rect);
  face.estimatedPose = {0, 90 - candidate.pose.yaw, candidate.pose.roll};
  face.numLandmarks = landmarks;
  for (int32_t i = 0; i < landmarks && i < kFaceLandmarks; ++i) {
    face.landmarks[i] = {candidate.landmarks[i].x, candidate.landmarks[i].y};
    face.landmarkScores[i] = candidate.landmarkScores[i];
  }
}

PositionDorn CandidateFromFace(const Face2DRecord& face) {
  PositionDorn record;
  record.rect = ToFinderRect(face.rectangle);
  record.findingScore = face.faceFindingScore;
  record.scoreSum = face.scoreSum;
  record.eyesScore = face.eyesScore;
  record.checkFaceScore = face.checkFaceScore;
  record.pose.first = face.estimatedPose.pitch;
  record.pose.yaw = 90 - face.estimatedPose.yaw;
  record.pose.roll = face.estimatedPose.roll;
  const int32_t n = std::clamp(face.numLandmarks, 0, kFaceLandmarks);
  for (int32_t i = 0; i < n; ++i) {
    record.landmarks[i] = {face.landmarks[i].x, face.landmarks[i].y};
    record.landmarkScores[i] = face.landmarkScores[i];
  }
  return record;
}

bool ImageSizeAccepted(int32_t width, int32_t height) {
  constexpr int32_t kMaxSide = 32767;
  constexpr int64_t kMaxPixels = int64_t{1} << 28;
  return width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide &&
         int64_t{width} * height <= kMaxPixels;
}

bool PixelSizeAccepted(int32_t bytesPerPixel) {
  return bytesPerPixel == 1 || bytesPerPixel == 3 || bytesPerPixel == 4;
}

}  // namespace Calder
