#pragma once
// Scoring of one fit candidate: standard landmark frame, pose from angles or
// three point pairs, projection, sampling into the standard frame,
// appearance residuals, the quality verdict and the texture map.
#include <array>
#include <cstdint>
#include <vector>

#include "Calder/VoltraTypes.h"
#include "FittingResult.h"
#include "face/fitting/FaceModel.h"
#include "face/fitting/FittingTableSet.h"
#include "platform/common/GreyView.h"

namespace Calder {

using Matrix3 = std::array<std::array<float, 3>, 3>;

struct StandardFrame {
  std::array<CldVoltraPoint, kModelLandmarks> landmarks{};
  int32_t eyeDistance = 0;
};
// On the neutral mesh of `model`'s type.
StandardFrame ComputeStandardLandmarks(const FaceModel& model);

// s Rx(ax) Ry(ay) Rz(az) from the degree tables.
Matrix3 PoseMatrixFromAngles(float scale, int32_t ax, int32_t ay, int32_t az);
// Gauss-Jordan with full pivoting in place; -1 for a singular matrix.
int32_t Invert3x3(Matrix3& a);
// Weak-perspective alignment of model points to image points: M and T.
// False for a degenerate configuration (D = 0, a negative radicand, a
// singular basis or a non-finite result); M and T are then unchanged.
bool AlignThreePoints(const std::array<Vertex, 3>& model, const std::array<CldVoltraPoint, 3>& image, Matrix3& m,
                      std::array<float, 3>& t);
struct PoseAngles {
  int32_t pitch = 0, yaw = 0, roll = 0;
  float scale = 0;
};
PoseAngles AnglesFromPoseMatrix(const Matrix3& m);

// q = M (v - p0) + T per current vertex, truncated.
void ProjectModel(const FaceModel& model, const Vertex& p0, const Matrix3& m, const std::array<float, 3>& t,
                  std::vector<FaceVertex>& projected);

// A grey image with packed rows.
using GrayImageView = platform::GreyView;
// Offsets of images 0, 1, 4 and 5 in the diagnostic block.
inline constexpr size_t kFaceImage = 0, kHalfImage = 10080, kProfileImage0 = 15120, kProfileImage1 = 25200;
bool TriangleVisible(const std::vector<FaceVertex>& projected, const Triangle& t);
void SampleStandardFrame(const GrayImageView& image, const FaceModel& model, const std::vector<FaceVertex>& projected,
                         uint8_t* diagnostics);

// Histogram equalisation over masked non-zero pixels; zeros when none counts.
void EqualizeMasked(int32_t count, const uint8_t* sample, const uint8_t* mask, uint8_t* out);
// Trimmed residual of the masked pixels against a linear appearance model.
int32_t MaskedResidual(const uint8_t* sample, int32_t length, const uint8_t* mask, const int16_t* mean,
                       const int16_t* modes, int32_t modeCount, int32_t shift);
struct FullResidual {
  int32_t scaled = 0, unscaled = 0, asymmetry = 0;
};
FullResidual FullFaceResidual(const uint8_t* sample, const FittingTableSet& set, int32_t width, int32_t height);
int32_t RowAsymmetry(const uint8_t* pixels, int32_t width, int32_t height);

// Entries 5 to 10 and S (entry 4) of the diagnostic images.
void EvaluateCosts(const uint8_t* diagnostics, const FittingTableSet& set, const StandardSizes& sizes,
                   std::array<int32_t, kFittingResults>& results);

// The quality code from the score S, face check F, deviation D and smallest
// landmark score M.
int32_t QualityCode(int32_t score, int32_t check, int32_t deviation, int32_t landmarkScore);

// Texture of the projected face: its bounding box of `image` (bpp 1 or 3),
// pixel (0, 0) 128, hidden triangles at texture point (0, 0).
void BuildTextureMap(const uint8_t* image, int32_t width, int32_t height, int32_t bytesPerPixel,
                     const FaceModel& model, const std::vector<FaceVertex>& projected, Texturemap& map);

}  // namespace Calder
