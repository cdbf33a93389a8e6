#include "platform/ipp/inpaint.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>
#include <vector>

#include "loops.h"

namespace platform::ipp {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// Arrival times over a w x h grid, and the order in which pixels were settled.
struct Marching {
  int w = 0, h = 0;
  std::vector<float> time;
  std::vector<int> order;  // unknown pixels, by increasing time

  float At(int x, int y) const { return x < 0 || y < 0 || x >= w || y >= h ? kInf : time[y * w + x]; }
};

float Solve(const Marching& m, const std::vector<char>& done, int x, int y) {
  auto settled = [&](int u, int v) { return u >= 0 && v >= 0 && u < m.w && v < m.h && done[v * m.w + u] ? m.At(u, v) : kInf; };
  float a = std::min(settled(x - 1, y), settled(x + 1, y));
  float b = std::min(settled(x, y - 1), settled(x, y + 1));
  if (std::fabs(a - b) >= 1 || std::isinf(a) || std::isinf(b)) return std::min(a, b) + 1;
  return (a + b + std::sqrt(2 - (a - b) * (a - b))) / 2;
}

Marching March(const View<const std::uint8_t>& mask) {
  Marching m{mask.width(), mask.height(), {}, {}};
  m.time.assign(static_cast<std::size_t>(m.w) * m.h, kInf);
  std::vector<char> done(m.time.size(), 0);
  using Entry = std::pair<float, int>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> heap;
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x)
      if (mask.row(y)[x] == 0) m.time[y * m.w + x] = 0, done[y * m.w + x] = 1;
  auto relax = [&](int x, int y) {
    static constexpr int dx[] = {1, -1, 0, 0}, dy[] = {0, 0, 1, -1};
    for (int k = 0; k < 4; ++k) {
      int u = x + dx[k], v = y + dy[k];
      if (u < 0 || v < 0 || u >= m.w || v >= m.h || done[v * m.w + u]) continue;
      float t = Solve(m, done, u, v);
      if (t < m.time[v * m.w + u]) {
        m.time[v * m.w + u] = t;
        heap.push({t, v * m.w + u});
      }
    }
  };
  for (int i = 0; i < m.w * m.h; ++i)
    if (done[i]) relax(i % m.w, i / m.w);
  while (!heap.empty()) {
    auto [t, i] = heap.top();
    heap.pop();
    if (done[i] || t > m.time[i]) continue;
    done[i] = 1;
    m.order.push_back(i);
    relax(i % m.w, i / m.w);
  }
  return m;
}

// Navier-Stokes inpainting (Bertalmio, Bertozzi and Sapiro): in the holes the
// smoothness w = laplacian(I) is carried along the isophotes (velocity
// perpendicular to the gradient of I) with some diffusion, and I follows from
// laplacian(I) = w; the fast-marching fill is the start. Linear ramps (w = 0)
// stay as they are.
void RefineNavierStokes(std::vector<float>& image, const std::vector<int>& holes, int w, int h, int c) {
  if (holes.empty()) return;
  constexpr int kIterations = 100;
  constexpr float kDiffusion = 1;
  auto clampX = [w](int x) { return std::clamp(x, 0, w - 1); };
  auto clampY = [h](int y) { return std::clamp(y, 0, h - 1); };
  std::vector<float> omega(static_cast<std::size_t>(w) * h), next(holes.size());
  for (int k = 0; k < c; ++k) {
    auto at = [&](int x, int y) -> float& { return image[(static_cast<std::size_t>(clampY(y)) * w + clampX(x)) * c + k]; };
    auto om = [&](int x, int y) { return omega[static_cast<std::size_t>(clampY(y)) * w + clampX(x)]; };
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        omega[static_cast<std::size_t>(y) * w + x] = at(x - 1, y) + at(x + 1, y) + at(x, y - 1) + at(x, y + 1) - 4 * at(x, y);
    for (int it = 0; it < kIterations; ++it) {
      float fastest = 0;
      for (int index : holes) {
        const int x = index % w, y = index / w;
        fastest = std::max({fastest, std::fabs(at(x + 1, y) - at(x - 1, y)) / 2, std::fabs(at(x, y + 1) - at(x, y - 1)) / 2});
      }
      const float dt = std::min(0.2f, 0.5f / (fastest + 1e-6f));
      for (std::size_t j = 0; j < holes.size(); ++j) {
        const int x = holes[j] % w, y = holes[j] / w;
        const float vx = -(at(x, y + 1) - at(x, y - 1)) / 2, vy = (at(x + 1, y) - at(x - 1, y)) / 2;
        const float o = om(x, y);
        const float dx = vx > 0 ? o - om(x - 1, y) : om(x + 1, y) - o;
        const float dy = vy > 0 ? o - om(x, y - 1) : om(x, y + 1) - o;
        const float laplacian = om(x - 1, y) + om(x + 1, y) + om(x, y - 1) + om(x, y + 1) - 4 * o;
        next[j] = o - dt * (vx * dx + vy * dy) + dt * kDiffusion * laplacian;
      }
      for (std::size_t j = 0; j < holes.size(); ++j) omega[holes[j]] = next[j];
      for (int sweep = 0; sweep < 2; ++sweep)
        for (int index : holes) {
          const int x = index % w, y = index / w;
          at(x, y) = std::clamp((at(x - 1, y) + at(x + 1, y) + at(x, y - 1) + at(x, y + 1) - om(x, y)) / 4, 0.0f, 255.0f);
        }
    }
  }
}

IppStatus CheckOne(const View<const std::uint8_t>& mask) {
  if (IppStatus s = Check(mask); s != kOk) return s;
  return mask.image.channels == 1 ? kOk : kErrBadArgument;
}

}  // namespace

IppStatus FastMarchingDistance(View<const std::uint8_t> mask, View<float> dst) {
  if (IppStatus s = CheckOne(mask); s != kOk) return s;
  if (IppStatus s = Check(dst); s != kOk) return s;
  if (!detail::SameSize(mask.rect, dst.rect) || dst.image.channels != 1) return kErrSizeMismatch;
  Marching m = March(mask);
  for (int y = 0; y < m.h; ++y) std::copy(m.time.begin() + y * m.w, m.time.begin() + (y + 1) * m.w, dst.row(y));
  return kOk;
}

IppStatus Inpaint(View<const std::uint8_t> src, View<const std::uint8_t> mask, View<std::uint8_t> dst, float radius,
                  IppiInpaintFlag method) {
  if (IppStatus s = CheckOne(mask); s != kOk) return s;
  if (IppStatus s = detail::CheckAll(src, dst); s != kOk) return s;
  if (!detail::SameSize(src.rect, mask.rect) || !detail::SameSize(src.rect, dst.rect) ||
      src.image.channels != dst.image.channels)
    return kErrSizeMismatch;
  if ((src.image.channels != 1 && src.image.channels != 3) || !(radius >= 1 && radius <= 64) ||
      (method != kInpaintTelea && method != kInpaintNavierStokes))
    return kErrBadArgument;
  const int w = src.width(), h = src.height(), c = src.image.channels, r = static_cast<int>(std::ceil(radius));
  Marching m = March(mask);
  std::vector<float> image(static_cast<std::size_t>(w) * h * c);
  std::vector<char> known(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      known[y * w + x] = mask.row(y)[x] == 0;
      for (int k = 0; k < c; ++k) image[(y * w + x) * c + k] = src.row(y)[x * c + k];
    }
  auto isKnown = [&](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h && known[y * w + x]; };
  // The gradient of channel k at a known pixel from its known neighbours.
  auto gradient = [&](int x, int y, int k, int axis) {
    int dx = axis == 0, dy = axis == 1;
    bool before = isKnown(x - dx, y - dy), after = isKnown(x + dx, y + dy);
    auto v = [&](int u, int t) { return image[(t * w + u) * c + k]; };
    if (before && after) return (v(x + dx, y + dy) - v(x - dx, y - dy)) / 2;
    if (after) return v(x + dx, y + dy) - v(x, y);
    if (before) return v(x, y) - v(x - dx, y - dy);
    return 0.0f;
  };
  for (int index : m.order) {
    int px = index % w, py = index / w;
    double nx = (m.At(px + 1, py) - m.At(px - 1, py)), ny = (m.At(px, py + 1) - m.At(px, py - 1));
    if (!std::isfinite(nx)) nx = 0;
    if (!std::isfinite(ny)) ny = 0;
    double nlen = std::hypot(nx, ny);
    double sum[3] = {0, 0, 0}, total = 0;
    for (int qy = std::max(0, py - r); qy <= std::min(h - 1, py + r); ++qy) {
      for (int qx = std::max(0, px - r); qx <= std::min(w - 1, px + r); ++qx) {
        if (!known[qy * w + qx]) continue;
        double rx = px - qx, ry = py - qy, d2 = rx * rx + ry * ry;
        if (d2 > double(radius) * radius || d2 == 0) continue;
        double dir = nlen > 0 ? std::fabs(rx * nx + ry * ny) / (std::sqrt(d2) * nlen) : 1;
        double weight = std::max(dir, 1e-6) / d2 / (1 + std::fabs(m.At(px, py) - m.At(qx, qy)));
        for (int k = 0; k < c; ++k)
          sum[k] += weight * (image[(qy * w + qx) * c + k] + gradient(qx, qy, k, 0) * rx + gradient(qx, qy, k, 1) * ry);
        total += weight;
      }
    }
    if (total > 0)
      for (int k = 0; k < c; ++k) image[index * c + k] = static_cast<float>(std::clamp(sum[k] / total, 0.0, 255.0));
    known[index] = 1;
  }
  if (method == kInpaintNavierStokes) RefineNavierStokes(image, m.order, w, h, c);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w * c; ++x) dst.row(y)[x] = static_cast<std::uint8_t>(std::lround(image[y * w * c + x]));
  return kOk;
}

}  // namespace platform::ipp
