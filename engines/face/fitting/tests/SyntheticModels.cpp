#include "SyntheticModels.h"

#include "face/fitting/FitEvaluation.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <stdexcept>

namespace Calder::synthetic {
namespace {

struct Grid {
  int32_t rows, cols;
  Vertex low, high;
};

int32_t Round(double v) { return static_cast<int32_t>(std::lround(v)); }

// Landmark positions the grid face is built around (type 0's given values).
constexpr Vertex kLandmarkTargets[8] = {{-314, -161, -31}, {314, -161, -31}, {-179, 250, 37}, {0, 272, 126},
                                        {178, 250, 37},    {-205, 473, -25}, {0, 428, 145},  {204, 473, -25}};
constexpr int32_t kType0Landmarks[8] = {112, 113, 59, 6, 26, 88, 7, 87};
constexpr int32_t kType1Landmarks[8] = {318, 316, 348, 85, 347, 49, 349, 55};

}  // namespace

FaceModelTables ModelTables(int32_t type) {
  const ModelTypeShape& shape = ModelTypeShapeOf(type);
  const Grid g = type == 0 ? Grid{23, 5, {-625, -1086, -380}, {624, 873, 215}}
                           : Grid{50, 7, {-630, -1035, -355}, {630, 788, 566}};
  const int32_t nodes = g.rows * g.cols;
  auto node = [&g](int32_t r, int32_t c) { return r * g.cols + c; };
  auto mirrorNode = [&](int32_t n) { return node(n / g.cols, g.cols - 1 - n % g.cols); };

  // Node positions: an oval outline, depth highest on the midline.
  std::vector<Vertex> pos(static_cast<size_t>(nodes));
  std::vector<double> depth(pos.size());
  const double yc = (g.low.y + g.high.y) / 2.0, half = (g.high.y - g.low.y) / 2.0;
  double widest = 0;
  for (int32_t r = 0; r < g.rows; ++r) {
    const double y = g.low.y + double(g.high.y - g.low.y) * r / (g.rows - 1);
    const double t = (y - yc) / half;
    const double w = std::max(0.35, std::sqrt(std::max(0.0, 1 - t * t)));
    widest = std::max(widest, w);
    for (int32_t c = 0; c < g.cols; ++c) {
      const double u = (2.0 * c - (g.cols - 1)) / (g.cols - 1);
      pos[static_cast<size_t>(node(r, c))] = {0, Round(y), 0};
      depth[static_cast<size_t>(node(r, c))] = (1 - 0.8 * u * u) * w;
    }
  }
  const double dmin = *std::min_element(depth.begin(), depth.end());
  const double dmax = *std::max_element(depth.begin(), depth.end());
  for (int32_t r = 0; r < g.rows; ++r) {
    const double y = g.low.y + double(g.high.y - g.low.y) * r / (g.rows - 1);
    const double t = (y - yc) / half;
    const double w = std::max(0.35, std::sqrt(std::max(0.0, 1 - t * t))) / widest;
    for (int32_t c = 0; c < g.cols; ++c) {
      const double u = (2.0 * c - (g.cols - 1)) / (g.cols - 1);
      Vertex& v = pos[static_cast<size_t>(node(r, c))];
      v.x = Round(-g.low.x * u * w);
      v.z = Round(g.low.z + (g.high.z - g.low.z) * (depth[static_cast<size_t>(node(r, c))] - dmin) / (dmax - dmin));
    }
  }
  for (Vertex& v : pos) v.x = std::min(v.x, g.high.x);

  // Landmarks on the nodes nearest their targets (type 1 scaled to its height).
  const double yscale = double(g.high.y - g.low.y) / (873 + 1086);
  int32_t landmarkNode[8];
  for (int i = 0; i < 8; ++i) {
    const Vertex target{kLandmarkTargets[i].x, Round(kLandmarkTargets[i].y * yscale), kLandmarkTargets[i].z};
    int64_t best = INT64_MAX;
    for (int32_t n = 0; n < nodes; ++n) {
      const int64_t dx = pos[static_cast<size_t>(n)].x - target.x, dy = pos[static_cast<size_t>(n)].y - target.y;
      if (dx * dx + dy * dy < best) best = dx * dx + dy * dy, landmarkNode[i] = n;
    }
    for (int j = 0; j < i; ++j)
      if (landmarkNode[j] == landmarkNode[i]) throw std::logic_error("synthetic model: landmarks share a node");
    if (type == 0) pos[static_cast<size_t>(landmarkNode[i])] = kLandmarkTargets[i];
  }

  // Triangles: left cells split along one diagonal, right cells mirrored
  // (same winding); each left triangle's mirror is its right twin.
  std::vector<Triangle> nodeTriangles;
  std::vector<int32_t> mirrorOf;
  for (int32_t r = 0; r + 1 < g.rows; ++r)
    for (int32_t c = 0; 2 * c + 2 <= g.cols - 1; ++c) {
      const int32_t a = node(r, c), b = node(r, c + 1), d = node(r + 1, c), e = node(r + 1, c + 1);
      for (Triangle t : {Triangle{{a, b, e}}, Triangle{{a, e, d}}}) {
        const int32_t left = static_cast<int32_t>(nodeTriangles.size());
        nodeTriangles.push_back(t);
        nodeTriangles.push_back(Triangle{{mirrorNode(t.v[2]), mirrorNode(t.v[1]), mirrorNode(t.v[0])}});
        mirrorOf.push_back(left + 1);
        mirrorOf.push_back(left);
      }
    }
  for (int32_t i = 0; static_cast<int32_t>(nodeTriangles.size()) < shape.triangles; i += 2) {
    const int32_t base = static_cast<int32_t>(nodeTriangles.size());
    nodeTriangles.push_back(nodeTriangles[static_cast<size_t>(i)]);
    nodeTriangles.push_back(nodeTriangles[static_cast<size_t>(i + 1)]);
    mirrorOf.push_back(base + 1);
    mirrorOf.push_back(base);
  }

  // Node -> vertex index: landmarks, triangle 0 (45, 46, 47) and its mirror
  // (12, 13, 14) for type 0; the rest in order. Type 1 keeps extra vertices
  // beyond the grid, outside every triangle.
  std::vector<int32_t> index(static_cast<size_t>(nodes), -1);
  std::vector<bool> used(static_cast<size_t>(shape.vertices), false);
  auto assign = [&](int32_t n, int32_t v) {
    if (index[static_cast<size_t>(n)] != -1 || used[static_cast<size_t>(v)])
      throw std::logic_error("synthetic model: vertex assigned twice");
    index[static_cast<size_t>(n)] = v;
    used[static_cast<size_t>(v)] = true;
  };
  const int32_t* landmarkIndex = type == 0 ? kType0Landmarks : kType1Landmarks;
  for (int i = 0; i < 8; ++i) assign(landmarkNode[i], landmarkIndex[i]);
  int32_t first = 0;  // the triangle that becomes triangle 0
  if (type == 0) {
    first = 2 * (2 * 5 * 2);  // cell (5, 0): row 5's first left triangle (a, b, e)
    for (int c = 0; c < 3; ++c) {
      assign(nodeTriangles[static_cast<size_t>(first)].v[static_cast<size_t>(c)], 45 + c);
      assign(mirrorNode(nodeTriangles[static_cast<size_t>(first)].v[static_cast<size_t>(c)]), 12 + c);
    }
  }
  int32_t next = 0;
  for (int32_t n = 0; n < nodes; ++n) {
    if (index[static_cast<size_t>(n)] != -1) continue;
    while (used[static_cast<size_t>(next)]) ++next;
    assign(n, next);
  }

  FaceModelTables t;
  t.type = type;
  t.neutral.resize(static_cast<size_t>(shape.vertices));
  for (int32_t n = 0; n < nodes; ++n) t.neutral[static_cast<size_t>(index[static_cast<size_t>(n)])] = pos[static_cast<size_t>(n)];
  for (int32_t v = 0; v < shape.vertices; ++v)
    if (!used[static_cast<size_t>(v)]) t.neutral[static_cast<size_t>(v)] = pos[static_cast<size_t>(nodes / 2)];
  for (int i = 0; i < 8; ++i) t.landmarks[static_cast<size_t>(i)] = landmarkIndex[i];

  // Triangle order: `first` at 0 and its mirror at 184 (type 0).
  std::vector<int32_t> order(nodeTriangles.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int32_t>(i);
  if (type == 0) {
    std::swap(order[0], order[static_cast<size_t>(first)]);
    const auto at = std::find(order.begin(), order.end(), mirrorOf[static_cast<size_t>(first)]);
    std::iter_swap(at, order.begin() + 184);
  }
  std::vector<int32_t> position(order.size());
  for (size_t i = 0; i < order.size(); ++i) position[static_cast<size_t>(order[i])] = static_cast<int32_t>(i);
  for (int32_t old : order) {
    Triangle tri;
    for (int c = 0; c < 3; ++c)
      tri.v[static_cast<size_t>(c)] = index[static_cast<size_t>(nodeTriangles[static_cast<size_t>(old)].v[static_cast<size_t>(c)])];
    t.triangles.push_back(tri);
  }
  for (int32_t old : order) {
    const int32_t twin = mirrorOf[static_cast<size_t>(old)];
    MirrorTriangle m;
    m.triangle = position[static_cast<size_t>(twin)];
    std::array<int32_t, 3> corners{};
    for (int c = 0; c < 3; ++c) {
      const int32_t mirrored = index[static_cast<size_t>(mirrorNode(nodeTriangles[static_cast<size_t>(old)].v[static_cast<size_t>(c)]))];
      m.v[static_cast<size_t>(c)] = mirrored;
      const Triangle& twinTri = t.triangles[static_cast<size_t>(m.triangle)];
      corners[static_cast<size_t>(c)] =
          static_cast<int32_t>(std::find(twinTri.v.begin(), twinTri.v.end(), mirrored) - twinTri.v.begin());
    }
    t.mirrors.push_back(m);
    t.mirrorCorners.push_back(corners);
  }
  for (const Triangle& tri : t.triangles) {
    int64_t sum = 0;
    for (int32_t v : tri.v) sum += t.neutral[static_cast<size_t>(v)].x;
    t.sides.push_back(Round(double(sum) / 3));
  }

  // Displacements: contiguous ranges over the parameters that have them;
  // parameter 0's first record moves vertex 0 by (0, -204, 0).
  auto records = [&](std::vector<Displacement>& out, std::span<IndexRange> ranges, int32_t params, int32_t total,
                     int32_t salt) {
    for (int32_t p = 0; p < params; ++p) {
      const int32_t count = total / params + (p < total % params ? 1 : 0);
      ranges[static_cast<size_t>(p)] = {static_cast<int32_t>(out.size()), static_cast<int32_t>(out.size()) + count};
      for (int32_t j = 0; j < count; ++j) {
        const int32_t v = (p * 17 + j * 7 + salt) % shape.vertices;
        out.push_back({v, (v * 37 + p * 11) % 81 - 40, (v * 13 + p * 29) % 61 - 30, (v * 7 + p * 3) % 41 - 20});
      }
    }
    for (size_t p = static_cast<size_t>(params); p < ranges.size(); ++p) ranges[p] = {total, total};
  };
  records(t.shapeRecords, t.shapeRanges, type == 0 ? 15 : 25, shape.shapeRecords, 0);
  records(t.expressionRecords, t.expressionRanges, type == 0 ? 6 : 1, shape.expressionRecords, 5);
  t.shapeRecords[0] = {0, 0, -204, 0};

  static constexpr WeightBounds kType1Bounds[25] = {
      {-24, 16}, {-12, 12}, {-16, 16}, {-12, 12}, {-12, 12}, {-12, 12}, {-16, 16}, {-20, 20}, {-16, 34},
      {-16, 16}, {-16, 34}, {-16, 16}, {-16, 16}, {-8, 20},  {-8, 20},  {-16, 16}, {0, 32},   {-12, 20},
      {-24, 24}, {-12, 12}, {-16, 16}, {-16, 16}, {-8, 20},  {-16, 16}, {-8, 16}};
  for (size_t i = 0; i < 25; ++i) t.shapeWeights[i] = type == 0 ? WeightBounds{-8, 8} : kType1Bounds[i];
  t.sizes = shape.sizes;

  // Sampling tables: the neutral mesh projected with the eyes 41 pixels
  // apart around the frame's centre column, rasterised at pixel centres.
  auto rasterise = [&](int32_t width, double yaw) {
    std::vector<SampleEntry> table(static_cast<size_t>(width) * t.sizes.height);
    const Vertex eye = t.neutral[static_cast<size_t>(t.landmarks[0])];
    const double s = 41.0 / (2.0 * std::abs(eye.x)), cy = std::cos(yaw), sy = std::sin(yaw);
    std::vector<double> px(t.neutral.size()), py(t.neutral.size());
    for (size_t v = 0; v < t.neutral.size(); ++v) {
      px[v] = (width - 1) / 2.0 + s * (t.neutral[v].x * cy + t.neutral[v].z * sy);
      py[v] = 58 + s * (t.neutral[v].y - eye.y);
    }
    for (size_t i = 0; i < t.triangles.size(); ++i) {
      const auto& v = t.triangles[i].v;
      const double x0 = px[static_cast<size_t>(v[0])], y0 = py[static_cast<size_t>(v[0])];
      const double x1 = px[static_cast<size_t>(v[1])], y1 = py[static_cast<size_t>(v[1])];
      const double x2 = px[static_cast<size_t>(v[2])], y2 = py[static_cast<size_t>(v[2])];
      const double det = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
      if (det <= 0) continue;
      for (int32_t y = 0; y < t.sizes.height; ++y)
        for (int32_t x = 0; x < width; ++x) {
          const double b1 = ((x - x0) * (y2 - y0) - (x2 - x0) * (y - y0)) / det;
          const double b2 = ((x1 - x0) * (y - y0) - (x - x0) * (y1 - y0)) / det;
          const double b0 = 1 - b1 - b2;
          if (b0 < 0 || b1 < 0 || b2 < 0) continue;
          SampleEntry& e = table[static_cast<size_t>(y * width + x)];
          e.triangle = static_cast<int32_t>(i);
          e.w0 = static_cast<int16_t>(std::clamp(Round(b0 * 1024), 0, 1024));
          e.w1 = static_cast<int16_t>(std::clamp(Round(b1 * 1024), 0, 1024 - e.w0));
        }
    }
    return table;
  };
  t.frontal = rasterise(t.sizes.width, 0);
  if (type != 0) {
    t.profiles.push_back(rasterise(t.sizes.profileWidth, -0.8));
    t.profiles.push_back(rasterise(t.sizes.profileWidth, 0.8));
  }
  return t;
}

CldVoltraPoint TexturePoint(const Vertex& v) { return {(v.x + 625) * 127 / 1249, (v.y + 1086) * 127 / 1959}; }

uint8_t TexturePixel(int32_t x, int32_t y) {
  return static_cast<uint8_t>(60 + 60 * std::sin(x * 0.2) * std::cos(y * 0.15) + y / 2);
}

AppearanceTables Appearance(int32_t type) {
  const AppearanceShape& s = AppearanceShapeOf(type);
  AppearanceTables t = EmptyAppearanceTables(type);
  auto fill = [](AppearanceModel& m, int32_t width, int32_t modes, int32_t bits) {
    std::vector<int32_t> inside;
    for (size_t i = 0; i < m.mask.size(); ++i)
      if (m.mask[i]) inside.push_back(static_cast<int32_t>(i));
    for (int32_t i : inside)
      m.mean[static_cast<size_t>(i)] = static_cast<int16_t>(250 + Round(120 * std::sin(i % width * 0.15) * std::cos(i / width * 0.07)));
    for (int32_t k = 0; k < modes; ++k) {
      std::vector<int32_t> support;
      for (size_t j = static_cast<size_t>(k); j < inside.size(); j += static_cast<size_t>(modes)) support.push_back(inside[j]);
      const int32_t value = Round(std::ldexp(1.0, bits) / std::sqrt(double(support.size())));
      for (size_t j = 0; j < support.size(); ++j)
        m.modes[static_cast<size_t>(k) * m.mask.size() + static_cast<size_t>(support[j])] =
            static_cast<int16_t>(j % 2 ? -value : value);
    }
  };
  fill(t.face, 80, s.modeCount, s.faceFractionBits);
  // The face mean is what the standard frame samples of a face drawn with
  // the test texture: x = 2 * equalised - mean is 0 at the true pose.
  const FaceModelTables model = ModelTables(type);
  std::vector<uint8_t> sample(t.face.mask.size()), equalised(sample.size());
  for (size_t i = 0; i < sample.size() && i < model.frontal.size(); ++i) {
    const SampleEntry& e = model.frontal[i];
    if (e.triangle < 0) continue;
    const auto& v = model.triangles[static_cast<size_t>(e.triangle)].v;
    const int32_t w[3] = {e.w0, e.w1, 1024 - e.w0 - e.w1};
    int64_t x = 0, y = 0;
    for (size_t c = 0; c < 3; ++c) {
      const CldVoltraPoint p = TexturePoint(model.neutral[static_cast<size_t>(v[c])]);
      x += int64_t{w[c]} * p.x;
      y += int64_t{w[c]} * p.y;
    }
    sample[i] = TexturePixel(static_cast<int32_t>(x >> 10), static_cast<int32_t>(y >> 10));
  }
  EqualizeMasked(static_cast<int32_t>(sample.size()), sample.data(), t.face.mask.data(), equalised.data());
  for (size_t i = 0; i < sample.size(); ++i)
    if (t.face.mask[i]) t.face.mean[i] = static_cast<int16_t>(std::clamp(2 * int32_t{equalised[i]}, 16, 482));
  fill(t.eye, 40, s.regionModeCount, 12);
  fill(t.mouth, 40, s.regionModeCount, s.mouthFractionBits);
  fill(t.nose, 40, s.regionModeCount, 12);
  return t;
}

void WriteModelSet(const std::string& directory) {
  auto write = [&directory](const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(directory + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + name);
  };
  for (int32_t type = 0; type < 2; ++type) {
    write(FaceModelFileName(type), WriteFaceModelTable(ModelTables(type)));
    write(AppearanceFileName(type), WriteAppearanceTable(Appearance(type)));
  }
}

}  // namespace Calder::synthetic
