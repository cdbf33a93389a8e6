#include "face/fitting/FitEvaluation.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "face/finding/FixedPoint.h"
#include "face/fitting/FittingModels.h"

namespace Calder {
namespace {

// Floor square root of a 64-bit value.
int64_t ISqrt64(int64_t v) {
  if (v <= 0) return 0;
  int64_t r = static_cast<int64_t>(std::sqrt(static_cast<double>(v)));
  while (r * r > v) --r;
  while ((r + 1) * (r + 1) <= v) ++r;
  return r;
}

int32_t TruncToInt(float v) {
  if (!(v > -2147483648.0f)) return v != v ? 0 : INT32_MIN;
  if (v >= 2147483647.0f) return INT32_MAX;
  return static_cast<int32_t>(v);
}

float Deg(int32_t table) { return static_cast<float>(table) / 1024.0f; }

// Wraps an angle the way the pose decomposition does (3.1416 as written).
double Wrap(double a) {
  if (a > 1.5708) return a - 3.1416;
  if (a < -1.5708) return a + 3.1416;
  return a;
}

}  // namespace

StandardFrame ComputeStandardLandmarks(const FaceModel& model) {
  StandardFrame f;
  const FaceModelTables* t = model.Tables();
  if (!t) return f;
  const StandardSizes& sizes = t->sizes;
  Vertex low = t->neutral[0], high = t->neutral[0];
  for (const Vertex& v : t->neutral) {
    low = {std::min(low.x, v.x), std::min(low.y, v.y), 0};
    high = {std::max(high.x, v.x), std::max(high.y, v.y), 0};
  }
  const float s = static_cast<float>(sizes.width) / static_cast<float>(high.x - low.x);
  const int32_t h = sizes.width / 2;
  const int32_t yo = -((sizes.height * low.y) / (high.y - low.y));
  for (int i = 0; i < kModelLandmarks; ++i) {
    const Vertex& v = t->neutral[static_cast<size_t>(t->landmarks[static_cast<size_t>(i)])];
    f.landmarks[static_cast<size_t>(i)] = {TruncToInt(v.x * s + h), TruncToInt(v.y * s + yo)};
  }
  const int32_t dx = f.landmarks[1].x - f.landmarks[0].x, dy = f.landmarks[1].y - f.landmarks[0].y;
  f.eyeDistance = ISqrt(dx * dx + dy * dy);
  return f;
}

Matrix3 PoseMatrixFromAngles(float s, int32_t ax, int32_t ay, int32_t az) {
  const float ca = Deg(CosDeg(ax)), sa = Deg(SinDeg(ax));
  const float cb = Deg(CosDeg(ay)), sb = Deg(SinDeg(ay));
  const float cc = Deg(CosDeg(az)), sc = Deg(SinDeg(az));
  return {{{cc * cb * s, -cb * sc * s, sb * s},
           {(sc * ca + cc * sb * sa) * s, (cc * ca - sb * sa * sc) * s, -sa * cb * s},
           {(sc * sa - cc * sb * ca) * s, (sb * ca * sc + sa * cc) * s, cb * ca * s}}};
}

int32_t Invert3x3(Matrix3& a) {
  int indexRow[3], indexColumn[3];
  bool used[3] = {false, false, false};
  for (int i = 0; i < 3; ++i) {
    float biggest = 0;
    int row = -1, column = -1;
    for (int j = 0; j < 3; ++j) {
      if (used[j]) continue;
      for (int k = 0; k < 3; ++k)
        if (!used[k] && std::fabs(a[static_cast<size_t>(j)][static_cast<size_t>(k)]) >= biggest) {
          biggest = std::fabs(a[static_cast<size_t>(j)][static_cast<size_t>(k)]);
          row = j;
          column = k;
        }
    }
    if (column < 0 || used[column]) return -1;
    used[column] = true;
    if (row != column) std::swap(a[static_cast<size_t>(row)], a[static_cast<size_t>(column)]);
    indexRow[i] = row;
    indexColumn[i] = column;
    auto& pivotRow = a[static_cast<size_t>(column)];
    const float pivot = pivotRow[static_cast<size_t>(column)];
    if (pivot == 0.0f) return -1;
    const float inverse = 1.0f / pivot;
    pivotRow[static_cast<size_t>(column)] = 1.0f;
    for (float& v : pivotRow) v *= inverse;
    for (int r = 0; r < 3; ++r) {
      if (r == column) continue;
      auto& other = a[static_cast<size_t>(r)];
      const float factor = other[static_cast<size_t>(column)];
      other[static_cast<size_t>(column)] = 0.0f;
      for (int k = 0; k < 3; ++k) other[static_cast<size_t>(k)] -= pivotRow[static_cast<size_t>(k)] * factor;
    }
  }
  for (int i = 2; i >= 0; --i)
    if (indexRow[i] != indexColumn[i])
      for (auto& r : a) std::swap(r[static_cast<size_t>(indexRow[i])], r[static_cast<size_t>(indexColumn[i])]);
  return 0;
}

bool AlignThreePoints(const std::array<Vertex, 3>& P, const std::array<CldVoltraPoint, 3>& p, Matrix3& m,
                      std::array<float, 3>& t) {
  auto modelSide = [&P](int a, int b) {
    const double dx = double(P[size_t(a)].x) - P[size_t(b)].x, dy = double(P[size_t(a)].y) - P[size_t(b)].y,
                 dz = double(P[size_t(a)].z) - P[size_t(b)].z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
  };
  auto imageSide = [&p](int a, int b) {
    const double dx = double(p[size_t(a)].x) - p[size_t(b)].x, dy = double(p[size_t(a)].y) - p[size_t(b)].y;
    return std::sqrt(dx * dx + dy * dy);
  };
  const double d01 = modelSide(0, 1), d02 = modelSide(0, 2), d12 = modelSide(1, 2);
  const double e01 = imageSide(0, 1), e02 = imageSide(0, 2), e12 = imageSide(1, 2);
  const double D = (d01 + d02 - d12) * (d01 - d02 + d12) * (d02 - d01 + d12) * (d01 + d02 + d12);
  const double E = (e01 + e02 - e12) * (e01 - e02 + e12) * (e02 - e01 + e12) * (e01 + e02 + e12);
  const double B = e01 * e01 * (d02 * d02 - d01 * d01 + d12 * d12) + e02 * e02 * (d01 * d01 - d02 * d02 + d12 * d12) +
                   e12 * e12 * (d01 * d01 + d02 * d02 - d12 * d12);
  const double radicand = B * B - E * D;
  if (D == 0.0 || radicand < 0.0) return false;
  const double kk = (B + std::sqrt(radicand)) / D;
  if (!(kk > 0.0) || !std::isfinite(kk)) return false;
  const float k = static_cast<float>(std::sqrt(kk));
  const float r1 = (k * float(d01)) * (k * float(d01)) - float(e01 * e01);
  const float r2 = (k * float(d02)) * (k * float(d02)) - float(e02 * e02);
  float h1 = r1 < 0 ? 0.0f : std::sqrt(r1);
  float h2 = r2 <= 0 ? 0.0f : std::sqrt(r2);
  if (k * k * float(d01 * d01 + d02 * d02 - d12 * d12) < float(e01 * e01 + e02 * e02 - e12 * e12)) h2 = -h2;

  const float d1[3] = {float(P[1].x - P[0].x), float(P[1].y - P[0].y), float(P[1].z - P[0].z)};
  const float d2[3] = {float(P[2].x - P[0].x), float(P[2].y - P[0].y), float(P[2].z - P[0].z)};
  const float n[3] = {d1[1] * d2[2] - d1[2] * d2[1], d1[2] * d2[0] - d1[0] * d2[2], d1[0] * d2[1] - d1[1] * d2[0]};
  Matrix3 basis = {{{d1[0], d2[0], n[0]}, {d1[1], d2[1], n[1]}, {d1[2], d2[2], n[2]}}};
  if (Invert3x3(basis) != 0) return false;
  const float e1x = float(p[1].x - p[0].x), e1y = float(p[1].y - p[0].y);
  const float e2x = float(p[2].x - p[0].x), e2y = float(p[2].y - p[0].y);
  auto build = [&](float g1, float g2) {
    const float u1[3] = {e1x, e1y, g1}, u2[3] = {e2x, e2y, g2};
    const float u3[3] = {(u1[1] * u2[2] - u1[2] * u2[1]) / k, (u1[2] * u2[0] - u1[0] * u2[2]) / k,
                         (u1[0] * u2[1] - u1[1] * u2[0]) / k};
    Matrix3 out{};
    for (size_t r = 0; r < 3; ++r)
      for (size_t c = 0; c < 3; ++c) out[r][c] = u1[r] * basis[0][c] + u2[r] * basis[1][c] + u3[r] * basis[2][c];
    return out;
  };
  Matrix3 result = build(h1, h2);
  const float depth2 = result[2][0] * d2[0] + result[2][1] * d2[1] + result[2][2] * d2[2];
  if (TruncToInt(depth2) < 0) result = build(-h1, -h2);
  for (const auto& row : result)
    for (float v : row)
      if (!std::isfinite(v)) return false;
  m = result;
  t = {float(p[0].x), float(p[0].y), 0.0f};
  return true;
}

PoseAngles AnglesFromPoseMatrix(const Matrix3& m) {
  PoseAngles a;
  const double rx = Wrap(std::atan2(-double(m[1][2]), double(m[2][2])));
  a.pitch = static_cast<int32_t>(rx * 180 / 3.1416);
  double ry;
  if (std::fabs(m[2][2]) >= std::fabs(m[1][2]))
    ry = std::atan2(std::cos(rx) * m[0][2], double(m[2][2]));
  else
    ry = std::atan2(-std::sin(rx) * m[0][2], double(m[1][2]));
  ry = Wrap(ry);
  a.yaw = static_cast<int32_t>(ry * 180 / 3.1416);
  const double rz = Wrap(std::atan2(-double(m[0][1]), double(m[0][0])));
  a.roll = static_cast<int32_t>(rz * 180 / 3.1416);
  if (a.yaw != 0)
    a.scale = static_cast<float>(m[0][2] / std::sin(ry));
  else if (a.roll == 0)
    a.scale = static_cast<float>(m[0][0] / (std::cos(ry) * std::cos(rz)));
  else
    a.scale = static_cast<float>(m[0][1] / -(std::cos(ry) * std::sin(rz)));
  return a;
}

void ProjectModel(const FaceModel& model, const Vertex& p0, const Matrix3& m, const std::array<float, 3>& t,
                  std::vector<FaceVertex>& projected) {
  projected.resize(model.Vertices().size());
  for (size_t i = 0; i < projected.size(); ++i) {
    const Vertex& v = model.Vertices()[i];
    const float d[3] = {float(v.x - p0.x), float(v.y - p0.y), float(v.z - p0.z)};
    float q[3];
    for (size_t r = 0; r < 3; ++r) q[r] = m[r][0] * d[0] + m[r][1] * d[1] + m[r][2] * d[2] + t[r];
    projected[i] = {TruncToInt(q[0]), TruncToInt(q[1]), TruncToInt(q[2])};
  }
}

namespace {

int64_t Visibility(const std::vector<FaceVertex>& q, const std::array<int32_t, 3>& v) {
  const FaceVertex& a = q[static_cast<size_t>(v[0])];
  const FaceVertex& b = q[static_cast<size_t>(v[1])];
  const FaceVertex& c = q[static_cast<size_t>(v[2])];
  return (int64_t{b.y} - c.y) * a.x + (int64_t{c.y} - a.y) * b.x + (int64_t{a.y} - b.y) * c.x;
}

uint8_t Sample(const GrayImageView& image, const std::vector<FaceVertex>& q, const std::array<int32_t, 3>& v,
               const SampleEntry& e) {
  const int64_t w2 = 1024 - e.w0 - e.w1;
  const FaceVertex& a = q[static_cast<size_t>(v[0])];
  const FaceVertex& b = q[static_cast<size_t>(v[1])];
  const FaceVertex& c = q[static_cast<size_t>(v[2])];
  const int64_t x = std::clamp<int64_t>((e.w0 * int64_t{a.x} + e.w1 * int64_t{b.x} + w2 * c.x) >> 10, 0, image.width - 1);
  const int64_t y = std::clamp<int64_t>((e.w0 * int64_t{a.y} + e.w1 * int64_t{b.y} + w2 * c.y) >> 10, 0, image.height - 1);
  return image.pixels[static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)];
}

}  // namespace

bool TriangleVisible(const std::vector<FaceVertex>& projected, const Triangle& t) {
  return Visibility(projected, t.v) > 0;
}

void SampleStandardFrame(const GrayImageView& image, const FaceModel& model, const std::vector<FaceVertex>& q,
                         uint8_t* diagnostics) {
  const FaceModelTables* tables = model.Tables();
  const SamplingTables& sampling = CurrentSamplingTables();
  if (!tables || !sampling.frontal || q.size() != tables->neutral.size()) return;
  const StandardSizes& s = tables->sizes;
  uint8_t* face = diagnostics + kFaceImage;
  uint8_t* half = diagnostics + kHalfImage;
  std::fill(face, face + s.width * s.height, 0);
  std::fill(half, half + s.halfWidth * s.height, 0);
  std::fill(diagnostics + kProfileImage0, diagnostics + kProfileImage0 + s.profileWidth * s.height, 0);

  const std::vector<Triangle>& tri = tables->triangles;
  const std::vector<MirrorTriangle>& mirrors = *sampling.mirrors;
  const size_t r = model.Type() == 0 ? 0 : 239;
  const bool useMirror = Visibility(q, tri[r].v) < Visibility(q, tri[static_cast<size_t>(mirrors[r].triangle)].v);
  for (int32_t row = 0; row < s.height; ++row)
    for (int32_t col = 0; col < s.width; ++col) {
      const SampleEntry& e = (*sampling.frontal)[static_cast<size_t>(row * s.width + col)];
      if (e.triangle < 0) continue;
      const size_t t = static_cast<size_t>(e.triangle);
      if (Visibility(q, tri[t].v) > 0) face[row * s.width + col] = Sample(image, q, tri[t].v, e);
      if (col < s.halfWidth)
        half[row * s.halfWidth + col] = useMirror ? Sample(image, q, mirrors[t].v, e) : face[row * s.width + col];
    }
  if (model.Type() == 0) return;
  for (int p = 0; p < 2; ++p) {
    const std::vector<SampleEntry>* table = sampling.profiles[p];
    if (!table) continue;
    uint8_t* out = diagnostics + (p == 0 ? kProfileImage0 : kProfileImage1);
    for (int32_t i = 0; i < s.profileWidth * s.height; ++i) {
      const SampleEntry& e = (*table)[static_cast<size_t>(i)];
      if (e.triangle >= 0 && Visibility(q, tri[static_cast<size_t>(e.triangle)].v) > 0)
        out[i] = Sample(image, q, tri[static_cast<size_t>(e.triangle)].v, e);
    }
  }
}

void EqualizeMasked(int32_t count, const uint8_t* sample, const uint8_t* mask, uint8_t* out) {
  int64_t histogram[256] = {};
  int64_t n = 0;
  for (int32_t i = 0; i < count; ++i)
    if (mask[i] && sample[i]) ++histogram[sample[i]], ++n;
  if (n == 0) {  // nothing counted: no lookup exists
    std::fill(out, out + count, 0);
    return;
  }
  uint8_t lookup[256] = {};
  int64_t sum = 0;
  for (int v = 1; v < 256; ++v) {
    sum += histogram[v];
    lookup[v] = static_cast<uint8_t>(std::min<int64_t>(255, sum * 255 / n));
  }
  for (int32_t i = 0; i < count; ++i) out[i] = mask[i] && sample[i] ? lookup[sample[i]] : 0;
}

namespace {

// Centred values and their reconstruction from the modes.
struct Reconstruction {
  std::vector<int64_t> x, r;
  std::vector<uint8_t> equalised;
  int64_t masked = 0;
};

Reconstruction Reconstruct(const uint8_t* sample, int32_t length, const uint8_t* mask, const int16_t* mean,
                           const int16_t* modes, int32_t modeCount, int32_t shift) {
  Reconstruction out;
  out.equalised.resize(static_cast<size_t>(length));
  EqualizeMasked(length, sample, mask, out.equalised.data());
  out.x.assign(static_cast<size_t>(length), 0);
  out.r.assign(static_cast<size_t>(length), 0);
  for (int32_t i = 0; i < length; ++i) {
    out.x[static_cast<size_t>(i)] = 2 * int64_t{out.equalised[static_cast<size_t>(i)]} - mean[i];
    if (mask[i]) ++out.masked;
  }
  for (int32_t k = 0; k < modeCount; ++k) {
    const int16_t* mode = modes + static_cast<size_t>(k) * static_cast<size_t>(length);
    int64_t c = 0;
    for (int32_t i = 0; i < length; ++i)
      if (mask[i]) c += mode[i] * out.x[static_cast<size_t>(i)];
    c >>= shift;
    for (int32_t i = 0; i < length; ++i) out.r[static_cast<size_t>(i)] += mode[i] * c;
  }
  for (int64_t& v : out.r) v >>= shift;
  return out;
}

int64_t TrimmedSum(std::vector<int64_t>& errors, size_t from, size_t to) {
  std::sort(errors.begin(), errors.end(), std::greater<>());
  int64_t q = 0;
  for (size_t i = from; i < to && i < errors.size(); ++i) q += errors[i];
  return q;
}

}  // namespace

int32_t MaskedResidual(const uint8_t* sample, int32_t length, const uint8_t* mask, const int16_t* mean,
                       const int16_t* modes, int32_t modeCount, int32_t shift) {
  Reconstruction rec = Reconstruct(sample, length, mask, mean, modes, modeCount, shift);
  if (rec.masked == 0) return 0;
  std::vector<int64_t> errors(static_cast<size_t>(length), 0);
  for (int32_t i = 0; i < length; ++i)
    if (mask[i]) {
      const int64_t d = rec.r[static_cast<size_t>(i)] - rec.x[static_cast<size_t>(i)];
      errors[static_cast<size_t>(i)] = d * d;
    }
  const size_t n = static_cast<size_t>(rec.masked);
  const int64_t q = TrimmedSum(errors, n / 5, n);
  return static_cast<int32_t>(ISqrt64(q >> 2) * 10240 / (9 * rec.masked));
}

int32_t RowAsymmetry(const uint8_t* p, int32_t width, int32_t height) {
  int64_t sum = 0;
  for (int32_t row = 0; row < height; ++row)
    for (int32_t i = 0; i < width / 2; ++i) sum += std::abs(p[row * width + i] - p[row * width + width - 1 - i]);
  return static_cast<int32_t>(sum / width);
}

FullResidual FullFaceResidual(const uint8_t* sample, const FittingTableSet& set, int32_t width, int32_t height) {
  Reconstruction rec = Reconstruct(sample, set.faceLength, set.faceMask, set.faceMean, set.faceModes, set.modeCount, 13);
  std::vector<int64_t> errors(static_cast<size_t>(set.faceLength));
  for (size_t i = 0; i < errors.size(); ++i) {
    const int64_t d = rec.r[i] - rec.x[i];
    errors[i] = d * d;
  }
  const int64_t q = TrimmedSum(errors, static_cast<size_t>(set.faceLength / 5), errors.size());
  FullResidual f;
  f.unscaled = static_cast<int32_t>(std::min<int64_t>(ISqrt64(q >> 2), INT32_MAX));
  f.scaled = static_cast<int32_t>(int64_t{f.unscaled} * 1024 / 4000);
  f.asymmetry = RowAsymmetry(rec.equalised.data(), width, height);
  return f;
}

void EvaluateCosts(const uint8_t* diagnostics, const FittingTableSet& set, const StandardSizes& sizes,
                   std::array<int32_t, kFittingResults>& results) {
  const uint8_t* face = diagnostics + kFaceImage;
  const uint8_t* half = diagnostics + kHalfImage;
  const FullResidual full = FullFaceResidual(face, set, sizes.width, sizes.height);
  results[6] = full.scaled;
  results[10] = full.unscaled;
  const bool typeZero = set.faceLength == 10080;
  results[7] = MaskedResidual(half, set.regionLength, set.eyeRegionMask, set.eyeRegionMean, set.eyeRegionModes,
                              set.regionModeCount, 12);
  results[8] = MaskedResidual(half, set.regionLength, set.noseRegionMask, set.noseRegionMean, set.noseRegionModes,
                              set.regionModeCount, 12);
  results[9] = MaskedResidual(half, set.regionLength, set.mouthRegionMask, set.mouthRegionMean,
                              set.mouthRegionModes, set.regionModeCount, typeZero ? 13 : 12);
  results[5] = MaskedResidual(face, set.faceLength, set.faceMask, set.faceMean, set.faceModes, set.modeCount, 13);
  results[4] = full.asymmetry + 2 * (results[7] + results[8] + results[9]) + results[5];
}

int32_t QualityCode(int32_t S, int32_t F, int32_t D, int32_t M) {
  if (S < 6400) return 2;
  if (S < 7900 && F == 1 && D < 102 && M >= 700) return 2;
  if (S < 7600) return 1;
  if (S < 9000 && F == 1) return 1;
  if (S < 9000 && F == 0) return -1;
  if (S >= 11900) return -2;
  if (F == 1 && D < 102) return 1;
  if (F == 1) return -1;
  if (F == 0) return -2;
  return 0;
}

void BuildTextureMap(const uint8_t* image, int32_t width, int32_t height, int32_t bpp, const FaceModel& model,
                     const std::vector<FaceVertex>& q, Texturemap& map) {
  const FaceModelTables* tables = model.Tables();
  if (!tables || q.empty() || width <= 0 || height <= 0) return;
  int32_t minX = q[0].x, maxX = q[0].x, minY = q[0].y, maxY = q[0].y;
  for (const FaceVertex& v : q) {
    minX = std::min(minX, v.x), maxX = std::max(maxX, v.x);
    minY = std::min(minY, v.y), maxY = std::max(maxY, v.y);
  }
  // Bounded by the image: a box beyond it only repeats clamped edge pixels.
  minX = std::clamp(minX, -width, 2 * width), maxX = std::clamp(maxX, minX, 2 * width);
  minY = std::clamp(minY, -height, 2 * height), maxY = std::clamp(maxY, minY, 2 * height);
  const int32_t w = maxX - minX + 1, h = maxY - minY + 1;
  if (w != map.width || h != map.height || bpp != map.bytesPerPixel) {
    map.width = w, map.height = h, map.bytesPerPixel = bpp;
    map.pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * static_cast<size_t>(bpp), 0);
  }
  for (int32_t y = 0; y < h; ++y) {
    const int32_t sy = std::clamp(minY + y, 0, height - 1);
    for (int32_t x = 0; x < w; ++x) {
      const int32_t sx = std::clamp(minX + x, 0, width - 1);
      std::copy_n(image + (static_cast<size_t>(sy) * width + sx) * bpp, bpp,
                  map.pixels.data() + (static_cast<size_t>(y) * w + x) * bpp);
    }
  }
  std::fill_n(map.pixels.data(), bpp, 128);
  map.triangleCount = static_cast<int32_t>(tables->triangles.size());
  map.points.assign(tables->triangles.size() * 3, CldVoltraPoint{});
  for (size_t t = 0; t < tables->triangles.size(); ++t) {
    if (!TriangleVisible(q, tables->triangles[t])) continue;
    for (size_t c = 0; c < 3; ++c) {
      const FaceVertex& v = q[static_cast<size_t>(tables->triangles[t].v[c])];
      map.points[t * 3 + c] = {v.x - minX, v.y - minY};
    }
  }
}

}  // namespace Calder
