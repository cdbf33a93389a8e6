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

// A row- or column-major table of float lines.
struct LineTable {
  LineTable(int linesA, int lengthA) : length(lengthA), values(std::size_t(linesA) * std::size_t(lengthA), 0.0f) {}
  float* line(int indexA) { return values.data() + std::size_t(indexA) * std::size_t(length); }
  int length;
  std::vector<float> values;
};

// The forward map of one line: the spline through the knots at 0 .. n - 1,
// or the identity when the spline leaves its knots.
void forwardMap(const float* knotsXA, const float* knotsYA, int knotCountA, const float* abscissaeA, int nA,
                float* mapA) {
  if (catmullRom(nA, mapA, knotsXA, knotsYA, knotCountA, abscissaeA)) return;
  for (int k = 0; k < nA; ++k) mapA[k] = float(k);
}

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
    std::fputs("catmullRom: Output x-coord out of range of input\n", stdout);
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
    const int longest = std::max(widthA, heightA);
    const std::size_t lineLength = static_cast<std::size_t>(longest);
    std::vector<float> abscissae(lineLength), map(lineLength);
    std::vector<float> knotsX(static_cast<std::size_t>(std::max(columns, rows))), knotsY(knotsX.size());
    std::vector<double> scratch(lineLength);
    // Every pixel a pass leaves unwritten (the last of each line) keeps the source's value.
    const std::size_t count = std::size_t(widthA) * std::size_t(heightA);
    std::vector<uchar> intermediate(sourceA, sourceA + count);
    if (targetA != sourceA) std::copy(sourceA, sourceA + count, targetA);
    for (int k = 0; k < longest; ++k) abscissae[std::size_t(k)] = float(k);
    const auto node = [&](const ImageT<float>& imageA, int uA, int vA) { return *imageA.pixelAddress(uA, vA); };

    // Where each vertical mesh line crosses each row: XS (source) and XD (destination).
    LineTable xs(columns, heightA), xd(columns, heightA);
    for (int u = 0; u < columns; ++u)
      for (int meshIndex = 0; meshIndex < 2; ++meshIndex) {
        const WarpMesh& mesh = meshIndex == 0 ? sourceMeshA : destinationMeshA;
        for (int v = 0; v < rows; ++v) {
          knotsX[std::size_t(v)] = node(mesh.y, u, v);
          knotsY[std::size_t(v)] = node(mesh.x, u, v);
        }
        catmullRom(heightA, (meshIndex == 0 ? xs : xd).line(u), knotsX.data(), knotsY.data(), rows, abscissae.data());
      }
    // First pass: rows.
    for (int y = 0; y < heightA; ++y) {
      for (int u = 0; u < columns; ++u) {
        knotsX[std::size_t(u)] = xs.line(u)[y];
        knotsY[std::size_t(u)] = xd.line(u)[y];
      }
      forwardMap(knotsX.data(), knotsY.data(), columns, abscissae.data(), widthA, map.data());
      resampleFant(map.data(), sourceA + std::size_t(y) * widthA, widthA, 1,
                   intermediate.data() + std::size_t(y) * widthA, scratch.data());
    }
    // Where each horizontal mesh line crosses each column: YS (source) and YD (destination).
    LineTable ys(rows, widthA), yd(rows, widthA);
    for (int v = 0; v < rows; ++v)
      for (int meshIndex = 0; meshIndex < 2; ++meshIndex) {
        const ImageT<float>& heights = meshIndex == 0 ? sourceMeshA.y : destinationMeshA.y;
        for (int u = 0; u < columns; ++u) {
          knotsX[std::size_t(u)] = node(destinationMeshA.x, u, v);
          knotsY[std::size_t(u)] = node(heights, u, v);
        }
        catmullRom(widthA, (meshIndex == 0 ? ys : yd).line(v), knotsX.data(), knotsY.data(), columns, abscissae.data());
      }
    // Second pass: columns.
    for (int x = 0; x < widthA; ++x) {
      for (int v = 0; v < rows; ++v) {
        knotsX[std::size_t(v)] = ys.line(v)[x];
        knotsY[std::size_t(v)] = yd.line(v)[x];
      }
      forwardMap(knotsX.data(), knotsY.data(), rows, abscissae.data(), heightA, map.data());
      resampleFant(map.data(), intermediate.data() + x, heightA, widthA, targetA + x, scratch.data());
    }
  } catch (const std::bad_alloc&) {
    std::fputs("allocImage: Insufficient memory\n", stderr);
    return false;
  }
  return true;
}

}  // namespace Nuvx
