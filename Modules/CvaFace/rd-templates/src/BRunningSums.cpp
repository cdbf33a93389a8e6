#include "rd/BRunningSums.h"

#include "rd/BError.h"

#include <cmath>
#include <vector>

namespace RD {

namespace {

constexpr const char* dimensionTextC = "Wrong dimension in running sum\n";

// Integral image in single precision: S(x, y) = sum over columns 0..x, rows 0..y.
std::vector<float> integral(const float* in, int w, int h, bool squares) {
  std::vector<float> s(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    float row = 0.0f;
    for (int x = 0; x < w; ++x) {
      const float v = in[x + y * w];
      row = row + (squares ? v * v : v);
      s[x + y * w] = y == 0 ? row : s[x + (y - 1) * w] + row;
    }
  }
  return s;
}

// Sum of the m x t window whose bottom-right pixel is (x, y).
float box(const std::vector<float>& s, int w, int x, int y, int m, int t) {
  const auto at = [&](int xx, int yy) { return s[xx + yy * w]; };
  if (x == m - 1 && y == t - 1) return at(x, y);
  if (y == t - 1) return at(x, y) - at(x - m, y);
  if (x == m - 1) return at(x, y) - at(x, y - t);
  return ((at(x, y) + at(x - m, y - t)) - at(x, y - t)) - at(x - m, y);
}

// Window values placed at the window centres; meanAndVariance divides by the area.
void windowStatistics(const BImage<float>& source, BImage<float>& first, BImage<float>& second, int m, int t,
                      bool fill, bool meanAndVariance) {
  if (m % 2 == 0) ++m;
  if (t % 2 == 0) ++t;
  const int w = source.width(), h = source.height();
  if (w < m || h < t) throw dimensionTextC;
  if (first.width() != w || first.height() != h) first = BImage<float>(w, h);
  if (second.width() != w || second.height() != h) second = BImage<float>(w, h);
  const std::vector<float> s = integral(source.data(), w, h, false), q = integral(source.data(), w, h, true);
  float* a = first.data();
  float* b = second.data();
  std::fill_n(a, w * h, 0.0f);
  std::fill_n(b, w * h, 0.0f);
  const float area = static_cast<float>(m * t);
  for (int y = t - 1; y < h; ++y)
    for (int x = m - 1; x < w; ++x) {
      float sum = box(s, w, x, y, m, t), squares = box(q, w, x, y, m, t);
      if (meanAndVariance) {
        sum = sum / area;
        squares = squares / area - sum * sum;
      }
      const int at = (x - (m - 1) + m / 2) + (y - (t - 1) + t / 2) * w;
      a[at] = sum;
      b[at] = squares;
    }
  if (fill) {
    fillBorder(a, w, h, m / 2, t / 2);
    fillBorder(b, w, h, m / 2, t / 2);
  }
}

struct Stat16 {
  ushort mean;
  ushort deviation;
};

Stat16 stat16(int64_t sum, float squareSum, float area) {
  const float mean = static_cast<float>(sum) / area;
  const float variance = squareSum / area - mean * mean / 256.0f;
  const ushort deviation = variance < 256.0f ? 0 : static_cast<ushort>(static_cast<int>(std::sqrt(variance) * 16.0f));
  return {static_cast<ushort>(static_cast<int>(mean + 0.5f)), deviation};
}

void checkWindow16(const BImage<ushort>& source, int m, int t) {
  if (m < 1 || t < 1 || source.width() - m + 1 < 1 || source.height() - t + 1 < 1) throw dimensionTextC;
}

}  // namespace

void runningSums(const BImage<float>& source, BImage<float>& sums, BImage<float>& squareSums, int m, int t,
                 bool fill) {
  windowStatistics(source, sums, squareSums, m, t, fill, false);
}

void runningMeanVariance(const BImage<float>& source, BImage<float>& means, BImage<float>& variances, int m, int t,
                         bool fill) {
  windowStatistics(source, means, variances, m, t, fill, true);
}

void fillBorder(float* data, int w, int h, int a, int b) {
  const auto px = [&](int x, int y) -> float& { return data[x + y * w]; };
  for (int y = 0; y < b; ++y)
    for (int x = 0; x < a; ++x) {
      px(x, y) = px(a, b);
      px(w - a + x, y) = px(w - a - 1, b);
      px(x, h - b + y) = px(a, h - b - 1);
      px(w - a + x, h - b + y) = px(w - a - 1, h - b - 1);
    }
  for (int y = 0; y < b; ++y)
    for (int x = a; x < w - a; ++x) {
      px(x, y) = px(x, b);
      px(x, h - b + y) = px(x, h - b - 1);
    }
  for (int y = b; y < h - b; ++y)
    for (int x = 0; x < a; ++x) {
      px(x, y) = px(a, y);
      px(w - a + x, y) = px(w - a - 1, y);
    }
}

void runningMeanStd16(const BImage<ushort>& source, BImage<ushort>& means, BImage<ushort>& deviations, int m, int t) {
  checkWindow16(source, m, t);
  const int w = source.width(), h = source.height(), stride = w + 1;
  std::vector<int32_t> s(static_cast<size_t>(stride) * (h + 1), 0);
  std::vector<float> q(static_cast<size_t>(stride) * (h + 1), 0.0f);
  for (int y = 0; y < h; ++y) {
    int32_t row = 0;
    float rowSquares = 0.0f;
    for (int x = 0; x < w; ++x) {
      const int v = source.at(x, y), shifted = v >> 4;
      row += v;
      rowSquares = rowSquares + static_cast<float>(shifted * shifted);
      s[(x + 1) + (y + 1) * stride] = s[(x + 1) + y * stride] + row;
      q[(x + 1) + (y + 1) * stride] = q[(x + 1) + y * stride] + rowSquares;
    }
  }
  const int ow = w - m + 1, oh = h - t + 1;
  BImage<ushort> meanOut(ow, oh), deviationOut(ow, oh);
  ushort* mo = meanOut.data();
  ushort* dout = deviationOut.data();
  const float area = static_cast<float>(m * t);
  for (int y = 0; y < oh; ++y)
    for (int x = 0; x < ow; ++x) {
      const auto corner = [&](const auto& table, int xx, int yy) { return table[xx + yy * stride]; };
      const int64_t sum = int64_t{corner(s, x + m, y + t)} - corner(s, x, y + t) - corner(s, x + m, y) + corner(s, x, y);
      const float squares = ((corner(q, x + m, y + t) - corner(q, x, y + t)) - corner(q, x + m, y)) + corner(q, x, y);
      const Stat16 st = stat16(sum, squares, area);
      mo[x + y * ow] = st.mean;
      dout[x + y * ow] = st.deviation;
    }
  means = meanOut;
  deviations = deviationOut;
}

void windowMeanStd16(const BImage<ushort>& source, BImage<ushort>& means, BImage<ushort>& deviations, int m, int t,
                     int x, int y) {
  checkWindow16(source, m, t);
  const int ow = source.width() - m + 1, oh = source.height() - t + 1;
  if (x < 0 || y < 0 || x >= ow || y >= oh)
    throwText("Window at %d,%d outside the %dx%d positions in windowMeanStd16\n", x, y, ow, oh);
  int64_t sum = 0;
  float squares = 0.0f;
  for (int yy = y; yy < y + t; ++yy)
    for (int xx = x; xx < x + m; ++xx) {
      const int v = source.at(xx, yy), shifted = v >> 4;
      sum += v;
      squares = squares + static_cast<float>(shifted * shifted);
    }
  BImage<ushort> meanOut(ow, oh), deviationOut(ow, oh);
  meanOut.fill(0);
  deviationOut.fill(0);
  const Stat16 st = stat16(sum, squares, static_cast<float>(m * t));
  meanOut.set(x, y, st.mean);
  deviationOut.set(x, y, st.deviation);
  means = meanOut;
  deviations = deviationOut;
}

void meanVariance(const BVector<float>& values, float& mean, float& variance) {
  const int n = values.length();
  if (n == 0) {
    mean = variance = 0.0f;
    return;
  }
  float sum = 0.0f, squares = 0.0f;
  for (int i = 0; i < n; ++i) {
    sum = sum + values[i];
    squares = squares + values[i] * values[i];
  }
  mean = sum / static_cast<float>(n);
  variance = squares / static_cast<float>(n) - mean * mean;
}

}  // namespace RD
