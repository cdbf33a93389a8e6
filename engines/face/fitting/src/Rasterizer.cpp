/*
 * Draws a rotated face model into a pixel buffer and reports where its landmarks fall.
 * RasterizeModel paints the background, keeps the triangles that face the viewer, finds the
 * nearest one for each output pixel and copies the texture pixel that its corner weights select.
 * Model units and pixels are tied by a scale in 1/1024 model units per pixel, which RenderScale
 * derives from the settings. Feathering runs after all drawing, because it recognises the face as
 * whatever differs from the background colour. Mirrored texturing reads the current sampling
 * tables, so these must suit the model being drawn.
 */
#include "face/fitting/Rasterizer.h"

#include <algorithm>
#include <cmath>

#include "face/finding/FixedPoint.h"
#include "face/finding/GrayConversion.h"
#include "face/fitting/FittingModels.h"

namespace Calder {

void RendererSettings::Set(int32_t id, int32_t value) {
  switch (id) {
    case 0: bytesPerPixel = value; break;
    // The value is cut to its low byte, so 256 becomes 0 and -1 becomes 255.
    case 1: case 2: case 3: background[id - 1] = static_cast<uint8_t>(value); break;
    case 4: feather = value; break;
    case 5: mirror = value != 0; break;
    case 6: mirrorThreshold = value; break;
    case 7: mirrorDirection = value; break;
    case 8: centre = value != 0; break;
    case 9: landmarkX = value; break;
    case 10: landmarkY = value; break;
    case 11: eyeDistance = value; break;
    case 12: yaw = value; break;
    case 13: pitch = value; break;
    case 14: roll = value; break;
    default: break;  // negative ids and ids above 14
  }
}

// An unknown id returns false and leaves value as it was. Settings held as fractions are cut
// toward zero, so a yaw of 15.7 reads as 15.
bool RendererSettings::Get(int32_t id, int32_t& value) const {
  switch (id) {
    case 0: value = bytesPerPixel; return true;
    case 1: case 2: case 3: value = background[id - 1]; return true;
    case 4: value = feather; return true;
    case 5: value = mirror; return true;
    case 6: value = mirrorThreshold; return true;
    case 7: value = mirrorDirection; return true;
    case 8: value = centre; return true;
    case 9: value = static_cast<int32_t>(landmarkX); return true;
    case 10: value = static_cast<int32_t>(landmarkY); return true;
    case 11: value = eyeDistance; return true;
    case 12: value = static_cast<int32_t>(yaw); return true;
    case 13: value = static_cast<int32_t>(pitch); return true;
    case 14: value = static_cast<int32_t>(roll); return true;
    default: return false;
  }
}

// Resets only what is listed here. Pixel size, landmark position, eye distance, mirror threshold
// and mirror direction keep their earlier values.
void RendererSettings::ApplyDefaults() {
  background[0] = background[1] = background[2] = 128;
  feather = 0;
  mirror = false;
  centre = true;
  yaw = pitch = roll = 0;
}

// Returns model units per pixel times 1024. With an eye distance set, the model's eye distance is
// divided by it: 628 units drawn 63 pixels apart give 628 * 1024 / 63 = 10207, nearly 10 units per
// pixel. Without one, the scale is chosen so that the whole model fits the picture.
int32_t RenderScale(const FaceModel& deformed, const RendererSettings& s) {
  if (s.eyeDistance == 0) {
    Vertex low, high;
    deformed.Extents(low, high);
    // The farther side from the origin counts on each axis, since the origin is drawn at the
    // picture's centre. Widening comes before the negation, so the lowest int32 does not overflow.
    const int64_t hx = std::max<int64_t>(high.x, -int64_t{low.x}), hy = std::max<int64_t>(high.y, -int64_t{low.y});
    // A shift by 11 is the factor 1024 times 2, for the half on the other side of the centre: a
    // reach of 400 in a width of 320 gives 2560, or 2.5 units per pixel. The larger scale wins so
    // that both axes fit.
    return static_cast<int32_t>(std::max((hx << 11) / s.width, (hy << 11) / s.height));
  }
  const Vertex a = deformed.GetLandmarkVertex(0), b = deformed.GetLandmarkVertex(1);
  const int64_t dx = int64_t{a.x} - b.x, dy = int64_t{a.y} - b.y;
  // ISqrt takes an int32, so the sum is capped first; eye distances above about 46340 units all
  // count as that.
  const int64_t squared = std::min<int64_t>(dx * dx + dy * dy, INT32_MAX);
  return static_cast<int32_t>((int64_t{ISqrt(static_cast<int32_t>(squared))} << 10) / s.eyeDistance);
}

namespace {

// Truncated double as int, saturated.
int32_t Trunc(double v) {
  // The comparison is negated so that NaN, for which every ordering test is false, lands here too
  // and becomes 0. Casting an out-of-range double to int would be undefined.
  if (!(v > -2147483648.0)) return v != v ? 0 : INT32_MIN;
  if (v >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(v);
}

void FillBackground(const RendererSettings& s, const RenderOutput& out) {
  const size_t pixels = static_cast<size_t>(out.width) * static_cast<size_t>(out.height);
  if (out.bytesPerPixel == 1) {
    const uint8_t grey = GrayOf(s.background[0], s.background[1], s.background[2]);
    std::fill(out.pixels, out.pixels + pixels, grey);
  } else {
    // Three bytes are written at each pixel step; with four bytes per pixel the fourth keeps its
    // content.
    for (size_t p = 0; p < pixels; ++p)
      std::copy(s.background, s.background + 3, out.pixels + p * static_cast<size_t>(out.bytesPerPixel));
  }
}

// Plane and area terms of a triangle, in 64 bits (products of model
// coordinates reach 2^31 for large deformations).
struct RasterFace {
  // The depth at (mx, my) is (pc - pa * mx - pb * my) / area. For a flat triangle at z = k, pa and
  // pb are 0 and pc is k * area, which gives k.
  int64_t x[3], y[3], area, pa, pb, pc;
};

// The triangles facing the viewer (positive area); faceTriangle gets their
// model indices.
std::vector<RasterFace> VisibleFaces(const FaceModel& rotated, std::vector<int32_t>& faceTriangle) {
  const std::vector<Vertex>& v = rotated.Vertices();
  const FaceModelTables& tables = *rotated.Tables();
  std::vector<RasterFace> faces;
  for (size_t t = 0; t < tables.triangles.size(); ++t) {
    RasterFace f;
    int64_t z[3];
    for (int c = 0; c < 3; ++c) {
      const Vertex& p = v[static_cast<size_t>(tables.triangles[t].v[static_cast<size_t>(c)])];
      f.x[c] = p.x, f.y[c] = p.y, z[c] = p.z;
    }
    // Twice the signed area. Corners (0, 0), (10, 0), (0, 10) give 100, and the same corners in
    // reverse order give -100.
    f.area = (f.y[0] - f.y[1]) * f.x[2] + (f.y[2] - f.y[0]) * f.x[1] + (f.y[1] - f.y[2]) * f.x[0];
    // Triangles seen edge-on have area 0 and go too, which keeps FrontFace from dividing by zero.
    if (f.area <= 0) continue;  // hidden
    f.pa = (z[2] - z[0]) * f.y[1] + (z[1] - z[2]) * f.y[0] + (z[0] - z[1]) * f.y[2];
    f.pb = (f.x[0] - f.x[1]) * z[2] + (f.x[1] - f.x[2]) * z[0] + (f.x[2] - f.x[0]) * z[1];
    f.pc = f.x[1] * (f.y[2] * z[0] - f.y[0] * z[2]) + f.x[2] * (f.y[0] * z[1] - f.y[1] * z[0]) +
           f.x[0] * (f.y[1] * z[2] - f.y[2] * z[1]);
    faces.push_back(f);
    // Grows in step with faces, so one index serves both; the caller has to pass it in empty.
    faceTriangle.push_back(static_cast<int32_t>(t));
  }
  return faces;
}

// The nearest face covering the model point (mx, my), -1 for none, with the
// point's weights of its first two corners (1024 in all).
int32_t FrontFace(const std::vector<RasterFace>& faces, int64_t mx, int64_t my, int64_t& l0w, int64_t& l1w) {
  // Larger depth is nearer. A face at this depth or farther is never chosen.
  int64_t best = -1000000;
  int32_t winner = -1;
  for (size_t i = 0; i < faces.size(); ++i) {
    const RasterFace& f = faces[i];
    // Each term is twice the area between the point and the edge opposite corner 0, 1 or 2. For
    // corners (0, 0), (10, 0), (0, 10) and the point (2, 3) they are 50, 20 and 30, which add up
    // to the area term 100. A zero counts as inside, so edges shared by two triangles leave no
    // gaps.
    const int64_t e0 = (f.x[1] - mx) * (f.y[2] - my) - (f.x[2] - mx) * (f.y[1] - my);
    const int64_t e1 = (f.y[0] - my) * (f.x[2] - mx) - (f.x[0] - mx) * (f.y[2] - my);
    const int64_t e2 = (f.x[0] - mx) * (f.y[1] - my) - (f.y[0] - my) * (f.x[1] - mx);
    // Dt equals the area term, which is positive here.
    if (e0 < 0 || e1 < 0 || e2 < 0) continue;
    const int64_t depth = -((f.pa * mx + f.pb * my - f.pc) / f.area);
    // On equal depth the face that comes first in the list stays.
    if (depth <= best) continue;
    best = depth;
    winner = static_cast<int32_t>(i);
    // In the example above this gives 512 and 204; the caller takes the third weight as the rest.
    l0w = (e0 << 10) / f.area;
    l1w = (e1 << 10) / f.area;
  }
  return winner;
}

// The triangle whose texture fills triangle t, and its corners in t's order:
// the mirror triangle when mirroring applies to t's side.
int32_t TextureSource(const RendererSettings& s, const SamplingTables& sampling, int32_t t,
                      std::array<int32_t, 3>& corners) {
  // Mirroring needs a side value and a direction of the same sign, and a direction larger than the
  // threshold. With threshold 15 and direction 20, triangles of side 1 are mirrored and those of
  // side -1 or 0 keep their own texture.
  corners = {0, 1, 2};
  if (s.mirror && sampling.sides && sampling.mirrors && static_cast<size_t>(t) < sampling.sides->size() &&
      int64_t{(*sampling.sides)[static_cast<size_t>(t)]} * s.mirrorDirection > 0 &&
      std::abs(int64_t{s.mirrorDirection}) > s.mirrorThreshold) {
    corners = (*sampling.mirrorCorners)[static_cast<size_t>(t)];
    return (*sampling.mirrors)[static_cast<size_t>(t)].triangle;
  }
  return t;
}

void TexturePoint(const RenderTexture& texture, int32_t t, int32_t corner, int32_t& u, int32_t& w) {
  if (t < 0 || t >= texture.triangles) {  // texture of fewer triangles: its pixel (0, 0)
    u = w = 0;
    return;
  }
  // Points lie as x, y pairs, three to a triangle: corner 2 of triangle 5 is pair 17, at indices
  // 34 and 35.
  u = texture.points[(static_cast<size_t>(t) * 3 + static_cast<size_t>(corner)) * 2];
  w = texture.points[(static_cast<size_t>(t) * 3 + static_cast<size_t>(corner)) * 2 + 1];
}

}  // namespace

// The scale must not be 0, as positions are divided by it. The pixel loop tests every visible face
// for every pixel, so time grows with picture size times face count.
void RasterizeModel(const FaceModel& rotated, const RendererSettings& s, const RenderTexture& texture,
                    const RenderOutput& out, SPositionVOLTRA& record, int32_t scale) {
  FillBackground(s, out);
  std::vector<int32_t> faceTriangle;
  const std::vector<RasterFace> faces = VisibleFaces(rotated, faceTriangle);

  // Half the picture in model units, which puts the model's origin at the centre: width 320 at
  // scale 10207 gives 1594.
  const int64_t hW = (int64_t{out.width / 2} * scale) >> 10, hH = (int64_t{out.height / 2} * scale) >> 10;
  // Trunc comes before the clamp so that NaN or a huge setting still ends up as a column inside
  // the picture.
  const int32_t ox = std::min(std::max(Trunc(s.landmarkX), 0), out.width - 1);
  const int32_t oy = std::min(std::max(Trunc(s.landmarkY), 0), out.height - 1);
  const Vertex l0 = rotated.GetLandmarkVertex(0);
  // The pixel offset that brings landmark 0 to (ox, oy); it is applied only when centring is off.
  const int64_t shiftX = ((-hW - l0.x) * 1024) / scale + ox, shiftY = ((-hH - l0.y) * 1024) / scale + oy;
  const SamplingTables& sampling = CurrentSamplingTables();
  const size_t bpp = static_cast<size_t>(texture.bytesPerPixel);

  for (int32_t y = 0; y < out.height; ++y)
    for (int32_t x = 0; x < out.width; ++x) {
      const int64_t mx = ((int64_t{x} * scale) >> 10) - hW, my = ((int64_t{y} * scale) >> 10) - hH;
      int64_t l0w = 0, l1w = 0;
      const int32_t winner = FrontFace(faces, mx, my, l0w, l1w);
      if (winner < 0) continue;
      std::array<int32_t, 3> corners{0, 1, 2};
      const int32_t source = TextureSource(s, sampling, faceTriangle[static_cast<size_t>(winner)], corners);
      // Taking the rest makes the weights add up to exactly 1024 despite the truncation: 1024 -
      // 512 - 204 = 308.
      const int64_t l2w = 1024 - l0w - l1w;
      int32_t u[3], w[3];
      for (int c = 0; c < 3; ++c) TexturePoint(texture, source, corners[static_cast<size_t>(c)], u[c], w[c]);
      const int64_t tu = std::clamp<int64_t>((l0w * u[0] + l1w * u[1] + l2w * u[2]) >> 10, 0, texture.width - 1);
      const int64_t tv = std::clamp<int64_t>((l0w * w[0] + l1w * w[1] + l2w * w[2]) >> 10, 0, texture.height - 1);
      int64_t tx = x, ty = y;
      if (!s.centre) {
        tx = shiftX + x;
        ty = shiftY + y;
        if (tx < 0 || ty < 0 || tx >= out.width || ty >= out.height) continue;
      }
      // Whole texture pixels are copied at the output's pixel step, so the texture must not have
      // more bytes per pixel than the output.
      const uint8_t* from = texture.pixels + (static_cast<size_t>(tv) * static_cast<size_t>(texture.width) + static_cast<size_t>(tu)) * bpp;
      std::copy(from, from + bpp, out.pixels + (static_cast<size_t>(ty) * static_cast<size_t>(out.width) + static_cast<size_t>(tx)) * static_cast<size_t>(out.bytesPerPixel));
    }

  if (s.feather > 0) {
    uint8_t background[3] = {s.background[0], s.background[1], s.background[2]};
    // Has to be the same grey that FillBackground wrote, or FeatherEdges would take the whole
    // picture for face.
    if (out.bytesPerPixel == 1) background[0] = GrayOf(s.background[0], s.background[1], s.background[2]);
    FeatherEdges(out, s.feather, background);
  }
  for (int i = 0; i < kLandmarkCount; ++i) {
    const Vertex l = rotated.GetLandmarkVertex(i);
    // Inverts the loop's step from x to mx: l.x = -314 with hW = 1594 and scale 10207 gives pixel
    // 128.
    record.landmarks[i].x = static_cast<int32_t>(((l.x + hW) * 1024) / scale);
    record.landmarks[i].y = static_cast<int32_t>(((l.y + hH) * 1024) / scale);
  }
}

// Softens the left and right outline of each row. Outside the outline the edge colour fades into
// the background, inside it runs into the face colour found a few pixels further in. The
// background passed in must match the painted one byte for byte.
void FeatherEdges(const RenderOutput& out, int32_t amount, const uint8_t* background) {
  const int32_t width = out.width, bpp = out.bytesPerPixel == 1 ? 1 : 3, stride = out.bytesPerPixel;
  auto at = [&](int32_t y, int32_t x) { return out.pixels + (static_cast<size_t>(y) * width + x) * stride; };
  auto isBackground = [&](const uint8_t* p) {
    for (int b = 0; b < bpp; ++b)
      if (p[b] != background[b]) return false;
    return true;
  };
  // A left value of -1 marks a row without face pixels.
  std::vector<int32_t> left(static_cast<size_t>(out.height), -1), right(static_cast<size_t>(out.height), -1);
  int32_t minL = INT32_MAX, maxR = -1;
  for (int32_t y = 0; y < out.height; ++y) {
    for (int32_t x = 0; x < width; ++x)
      if (!isBackground(at(y, x))) {
        if (left[static_cast<size_t>(y)] < 0) left[static_cast<size_t>(y)] = x;
        right[static_cast<size_t>(y)] = x;
      }
    if (left[static_cast<size_t>(y)] >= 0) {
      minL = std::min(minL, left[static_cast<size_t>(y)]);
      maxR = std::max(maxR, right[static_cast<size_t>(y)]);
    }
  }
  // Nothing was drawn, and minL still holds INT32_MAX.
  if (maxR < 0) return;
  // One outer width for all rows, taken from the widest extent of the face: amount 50 over 100
  // columns gives F = 25 and w0 = 12.
  const int32_t F = static_cast<int32_t>(amount / 200.0 * (maxR - minL));
  const int32_t w0 = F / 2;
  for (int32_t y = 0; y < out.height; ++y) {
    const int32_t L = left[static_cast<size_t>(y)], R = right[static_cast<size_t>(y)];
    if (L < 0) continue;
    // At most half the row's own span, so the inner ramps of the two sides do not cross in narrow
    // rows.
    const int32_t w = std::min((R - L) / 2, w0);
    uint8_t cL[3] = {}, cR[3] = {};
    if (w > 0) {
      // Both inner colours are saved before the ramps below overwrite these pixels. With w = 0 the
      // column would lie outside the face, hence the test.
      std::copy(at(y, L + w - 1), at(y, L + w - 1) + bpp, cL);
      std::copy(at(y, R - w + 1), at(y, R - w + 1) + bpp, cR);
    }
    for (int b = 0; b < bpp; ++b) {
      auto p = [&](int32_t col) -> uint8_t& { return at(y, col)[b]; };
      // Step 0 rewrites p(L), and the later steps start from the new value. With p(L) = 100, cL =
      // 200 and w = 4 the row becomes 125, 162, 181, 200.
      for (int32_t i = 0; i < w; ++i)
        if (L + i < R && L + i < width - 1) p(L + i) = static_cast<uint8_t>(p(L) + (cL[b] - p(L)) * (i + 1) / w);
      // The last step, i = F - 1, lands exactly on the background colour. With F = 0 the loop does
      // not run, so nothing is divided by zero.
      for (int32_t i = 0; i < F; ++i)
        if (L - i >= 0) p(L - i) = static_cast<uint8_t>(p(L) + (background[b] - p(L)) * (i + 1) / F);
      // Stops short of L, so the left edge pixel keeps the colour its own ramps gave it.
      for (int32_t i = 0; i < w; ++i)
        if (R - i > L) p(R - i) = static_cast<uint8_t>(p(R) + (cR[b] - p(R)) * (i + 1) / w);
      for (int32_t i = 0; i < F; ++i)
        if (R + i <= width - 1) p(R + i) = static_cast<uint8_t>(p(R) + (background[b] - p(R)) * (i + 1) / F);
    }
  }
}

}  // namespace Calder
