#include "imaging-toolkit/MeshWarp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

namespace Nuvx {

namespace {

bool meshFits(const WarpMesh& meshA, int columnsA, int rowsA) {
  return meshA.x.data() != nullptr && meshA.y.data() != nullptr && meshA.x.width() == columnsA &&
         meshA.x.height() == rowsA && meshA.y.width() == columnsA && meshA.y.height() == rowsA;
}

// Both meshes columns x rows (at least 2 x 2) in x and y.
bool meshesFit(const WarpMesh& sourceMeshA, const WarpMesh& destinationMeshA) {
  const int columns = sourceMeshA.columns(), rows = sourceMeshA.rows();
  return columns >= 2 && rows >= 2 && meshFits(sourceMeshA, columns, rows) &&
         meshFits(destinationMeshA, columns, rows);
}

// A table of float lines (one per mesh line, one value per pixel row or column).
struct LineTable {
  LineTable(int linesA, int lengthA) : length(lengthA), values(std::size_t(linesA) * std::size_t(lengthA), 0.0f) {}
  float* line(int indexA) { return values.data() + std::size_t(indexA) * std::size_t(length); }
  const float* line(int indexA) const { return values.data() + std::size_t(indexA) * std::size_t(length); }
  int length;
  std::vector<float> values;
};

// The work lines of one warp: the abscissae 0, 1, 2, ..., the knots, a
// forward map and the resampler's scratch.
struct SplineWork {
  SplineWork(int longestA, int knotsA)
      : abscissae(std::size_t(longestA)), knotsX(std::size_t(knotsA)), knotsY(std::size_t(knotsA)),
        map(std::size_t(longestA)), scratch(std::size_t(longestA)) {
    for (int k = 0; k < longestA; ++k) abscissae[std::size_t(k)] = float(k);
  }
  // The spline through the count knots knotOf(k, x, y) at 0 .. n - 1 into out.
  template <class KnotOf>
  bool spline(int countA, int nA, float* outA, const KnotOf& knotOfA) {
    for (int k = 0; k < countA; ++k) knotOfA(k, knotsX[std::size_t(k)], knotsY[std::size_t(k)]);
    return catmullRom(nA, outA, knotsX.data(), knotsY.data(), countA, abscissae.data());
  }
  // Moves one line of len pixels by the spline through (from, to) of every
  // table line at index at; the identity when the spline leaves its knots.
  void moveLine(const LineTable& fromA, const LineTable& toA, int atA, int knotCountA, const uchar* inputA, int lenA,
                int stepA, uchar* outputA) {
    const bool mapped = spline(knotCountA, lenA, map.data(), [&](int kA, float& xA, float& yA) {
      xA = fromA.line(kA)[atA];
      yA = toA.line(kA)[atA];
    });
    if (!mapped) std::copy(abscissae.begin(), abscissae.begin() + lenA, map.begin());
    resampleFant(map.data(), inputA, lenA, stepA, outputA, scratch.data());
  }
  std::vector<float> abscissae, knotsX, knotsY, map;
  std::vector<double> scratch;
};

// The byte a Fant output value becomes: truncated, at most 255; a value
// below 0 or not a number (from meshes that are not monotone) gives 0.
uchar fantByte(double valueA) {
  if (!(valueA > 0.0)) return 0;
  return valueA >= 255.0 ? uchar(255) : uchar(valueA);
}

}  // namespace

TImageWarp<uchar, uchar, float>::~TImageWarp() {
  targetM.destroy();
  sourceM.destroy();
}

bool TImageWarp<uchar, uchar, float>::bindAndWarp(ImageT<uchar>& sourceA, const WarpMesh& sourceMeshA,
                                                  const WarpMesh& destinationMeshA, ImageT<uchar>& targetA) {
  if (sourceA.data() == nullptr || !meshesFit(sourceMeshA, destinationMeshA)) return false;
  sourceM.borrowBuffer(sourceA, 0.0f);
  sourceMeshM = &sourceMeshA;
  destinationMeshM = &destinationMeshA;
  targetA.reshape(sourceA.width(), sourceA.height());
  targetM.borrowBuffer(targetA, 0.0f);
  return meshWarp(sourceM.width(), sourceM.height(), sourceM.data(), sourceMeshA, destinationMeshA, targetM.data());
}

int warpByMeshes(ImageT<uchar>& sourceA, const WarpMesh& sourceMeshA, const WarpMesh& destinationMeshA,
                 ImageT<uchar>& targetA) {
  TImageWarp<uchar, uchar, float> warp;
  return warp.bindAndWarp(sourceA, sourceMeshA, destinationMeshA, targetA) ? 1 : 0;
}

bool catmullRom(int nA, float* outA, const float* xA, const float* yA, int mA, const float* xoA) {
  if (nA < 1) return true;
  if (mA < 2 || xoA[0] < xA[0] || xoA[nA - 1] > xA[mA - 1]) {
    std::fputs("catmullRom: Output x-coord out of range of input\n", stderr);
    return false;
  }
  int l = 0;
  for (int i = 0; i < nA; ++i) {
    // The largest knot at or before the abscissa, at most m - 2.
    while (l < mA - 2 && xA[l + 1] <= xoA[i]) ++l;
    const int a = std::max(l - 1, 0), b = std::min(l + 2, mA - 1);
    const double tl = (double(yA[l + 1]) - yA[a]) / (double(xA[l + 1]) - xA[a]);
    const double tr = (double(yA[b]) - yA[l]) / (double(xA[b]) - xA[l]);
    const double span = double(xA[l + 1]) - xA[l];
    const double s = (double(yA[l + 1]) - yA[l]) / span;
    const double h = 1.0 / span;
    const double c3 = (tl - 2.0 * s + tr) * h * h, c2 = (3.0 * s - 2.0 * tl - tr) * h;
    const double t = double(xoA[i]) - xA[l];
    outA[i] = float(((c3 * t + c2) * t + tl) * t + yA[l]);
  }
  return true;
}

void resampleFant(const float* forwardA, const uchar* inputA, int lenA, int stepA, uchar* outputA, double* scratchA) {
  if (lenA < 2) return;
  // Inverse map: p[j] is the input position that lands on output pixel j.
  double* p = scratchA;
  int i = 0;
  for (int j = 0; j < lenA; ++j) {
    while (i < lenA - 2 && forwardA[i + 1] <= float(j)) ++i;
    p[j] = double(i) + (double(j) - forwardA[i]) / (double(forwardA[i + 1]) - forwardA[i]);
  }
  // Area averaging; every step uses up an input pixel or finishes an output pixel.
  double inseg = 1.0, outseg = p[1], size = outseg, acc = 0.0;
  int in = 0;
  double left = inputA[0], right = inputA[stepA];
  for (int k = 0; k < lenA - 1;) {
    const double value = inseg * left + (1.0 - inseg) * right;
    if (outseg > inseg) {
      acc += value * inseg;
      outseg -= inseg;
      inseg = 1.0;
      if (++in + 1 >= lenA) break;  // the input is used up
      left = right;
      right = inputA[std::int64_t(in + 1) * stepA];
    } else {
      outputA[std::int64_t(k) * stepA] = fantByte((acc + value * outseg) / size);
      inseg -= outseg;
      if (++k >= lenA - 1) break;
      size = outseg = p[k + 1] - p[k];
      acc = 0.0;
    }
  }
}

bool meshWarp(int widthA, int heightA, const uchar* sourceA, const WarpMesh& sourceMeshA,
              const WarpMesh& destinationMeshA, uchar* targetA) {
  const int columns = sourceMeshA.columns(), rows = sourceMeshA.rows();
  if (widthA < 1 || heightA < 1 || !meshesFit(sourceMeshA, destinationMeshA)) return false;
  try {
    SplineWork work(std::max(widthA, heightA), std::max(columns, rows));
    // Every pixel a pass leaves unwritten (the last of each line) keeps the source's value.
    const std::size_t count = std::size_t(widthA) * std::size_t(heightA);
    std::vector<uchar> intermediate(sourceA, sourceA + count);
    if (targetA != sourceA) std::copy(sourceA, sourceA + count, targetA);
    const auto node = [&](const ImageT<float>& imageA, int uA, int vA) { return *imageA.pixelAddress(uA, vA); };

    // Where each vertical mesh line crosses each row: XS (source) and XD (destination).
    LineTable xs(columns, heightA), xd(columns, heightA);
    for (int u = 0; u < columns; ++u)
      for (const WarpMesh* mesh : {&sourceMeshA, &destinationMeshA})
        work.spline(rows, heightA, (mesh == &sourceMeshA ? xs : xd).line(u), [&](int vA, float& yA, float& xA) {
          yA = node(mesh->y, u, vA);
          xA = node(mesh->x, u, vA);
        });
    // First pass: rows.
    for (int y = 0; y < heightA; ++y)
      work.moveLine(xs, xd, y, columns, sourceA + std::size_t(y) * widthA, widthA, 1,
                    intermediate.data() + std::size_t(y) * widthA);
    // Where each horizontal mesh line crosses each column: YS (source) and YD (destination).
    LineTable ys(rows, widthA), yd(rows, widthA);
    for (int v = 0; v < rows; ++v)
      for (const WarpMesh* mesh : {&sourceMeshA, &destinationMeshA})
        work.spline(columns, widthA, (mesh == &sourceMeshA ? ys : yd).line(v), [&](int uA, float& xA, float& yA) {
          xA = node(destinationMeshA.x, uA, v);
          yA = node(mesh->y, uA, v);
        });
    // Second pass: columns.
    for (int x = 0; x < widthA; ++x)
      work.moveLine(ys, yd, x, rows, intermediate.data() + x, heightA, widthA, targetA + x);
  } catch (const std::bad_alloc&) {
    std::fputs("allocImage: Insufficient memory\n", stderr);
    return false;
  }
  return true;
}

}  // namespace Nuvx
