// Triangles and shape sets: reading, affine warps and image sampling.
#include <cmath>
#include <istream>
#include <span>
#include <sstream>
#include <algorithm>

#include "CvaImage/ByteImage.h"
#include "ILM/ILMatch"
#include "IlmSupport.h"
#include "core/Exception.h"

namespace wtilm {

using detail::raise;
using wtmtx::Matrix;

namespace {

// A pixel record is three 32-bit integers (x, y, index), so 3 * 4 bytes; the constructor uses this
// to bound the pixel count before it allocates.
constexpr std::int64_t pixelBytesC = 12;

// Vertex i of a shape row.
float coord(const Matrix& shapeA, unsigned iA) { return shapeA.dataPtr()[iA]; }

}  // namespace

// Reads one record in stream order: magic, vertex numbers, reference corners, pixels and, if
// flagged, two Hessian blocks. withBlocksA has to match how the data was written, because nothing
// read here tells whether blocks follow; a wrong flag leaves the stream misplaced for the next
// record.
Triangle::Triangle(std::istream& inA, bool withBlocksA) {
  char magic[3] = {0, 0, 0};
  inA.read(magic, 3);
  // After a short read the message may quote only the bytes that arrived, so the count is kept for
  // both the test and the text.
  const auto got = std::size_t(inA.gcount());
  if (got != 3 || magic[0] != 'V' || magic[1] != 'T' || magic[2] != 'D')
    raise(std::string("not a valid triangle data file (magic number 'VTD' not found): ") + std::string(magic, got));
  // Vertex numbers are not range checked here, as the record does not know how many vertices the
  // shape has; readTriangles and updateWarp do that.
  for (int& v : vertexM) v = detail::readInt32(inA, "triangle vertex numbers");
  for (float& r : referenceM) r = detail::readFloat(inA, "triangle reference positions");
  const std::int32_t count = detail::readInt32(inA, "triangle pixel count");
  const std::int64_t left = detail::bytesLeft(inA);
  // The count is tested before the resize, so a corrupt one cannot demand a huge allocation: 1000
  // pixels need 12000 bytes left. The product is 64-bit because 12 times a large count overflows
  // 32 bits. A negative left skips the size test.
  if (count < 0 || (left >= 0 && std::int64_t(count) * pixelBytesC > left))
    raise("triangle pixel count " + std::to_string(count) + " exceeds the data left");
  pixelsM.resize(std::size_t(count));
  for (IndexPoint& p : pixelsM) {
    p.xM = detail::readInt32(inA, "triangle pixels");
    p.yM = detail::readInt32(inA, "triangle pixels");
    p.index = detail::readInt32(inA, "triangle pixels");
  }
  if (withBlocksA) {
    shapeHessianBlockM.read(inA);
    appearanceHessianBlockM.read(inA);
  }
  // The rest prepares the reference side of the affine warp once, so that updateWarp needs only
  // products and sums for each new shape.
  const float x0 = referenceM[0], y0 = referenceM[1], x1 = referenceM[2], y1 = referenceM[3], x2 = referenceM[4],
              y2 = referenceM[5];
  // This is twice the signed area of the reference triangle; corners (0,0), (10,0), (0,10) give
  // 100. It is the divisor below, so collinear corners are refused, and the negated comparison
  // refuses NaN too.
  const float d = (y2 - y0) * (x1 - x0) - (y1 - y0) * (x2 - x0);
  if (!(std::fabs(d) >= 0.00001f)) raise("Triangle ( istream&, KQbool ):divL is 0.");
  // For a point (x, y) the weight of corner 1 is b0 + b2 x - b4 y and that of corner 2 is b1 + b5
  // y - b3 x, with b for baryM. Corner 0 takes what is left to 1.
  baryM[0] = ((x2 - x0) * y0 - (y2 - y0) * x0) / d;
  baryM[1] = ((y1 - y0) * x0 - (x1 - x0) * y0) / d;
  baryM[2] = (y2 - y0) / d;
  baryM[3] = (y1 - y0) / d;
  baryM[4] = (x2 - x0) / d;
  baryM[5] = (x1 - x0) / d;
}

// Recomputes the affine map from the reference triangle to the same triangle in shapeA, whose row
// holds x of vertex v at 2v and y at 2v + 1. It has to run before warpPoint or warpPixel can give
// positions for that shape.
void Triangle::updateWarp(const Matrix& shapeA) {
  const unsigned n = shapeA.numberOfCols();
  // Both coordinates of a vertex must exist: a row of 10 values allows vertices 0 to 4, since 2 *
  // 4 + 1 = 9. coord itself checks nothing.
  for (int v : vertexM)
    if (v < 0 || unsigned(2 * v + 1) >= n)
      raise("triangle vertex " + std::to_string(v) + " outside a shape of " + std::to_string(n / 2) + " vertices");
  const float X0 = coord(shapeA, 2 * vertexM[0]), Y0 = coord(shapeA, 2 * vertexM[0] + 1);
  const float dX1 = coord(shapeA, 2 * vertexM[1]) - X0, dY1 = coord(shapeA, 2 * vertexM[1] + 1) - Y0;
  const float dX2 = coord(shapeA, 2 * vertexM[2]) - X0, dY2 = coord(shapeA, 2 * vertexM[2] + 1) - Y0;
  // Entries 0 to 2 give x as constant, x factor and y factor; 3 to 5 do the same for y. With the
  // reference (0,0), (10,0), (0,10) and the shape (5,5), (25,5), (5,15) they become 5, 2, 0 and 5,
  // 0, 1, so (5,5) maps to (15,10), the middle of the edge between corners 1 and 2.
  paramsM[0] = X0 + dX1 * baryM[0] + dX2 * baryM[1];
  paramsM[1] = dX1 * baryM[2] - dX2 * baryM[3];
  paramsM[2] = dX2 * baryM[5] - dX1 * baryM[4];
  paramsM[3] = Y0 + dY1 * baryM[0] + dY2 * baryM[1];
  paramsM[4] = dY1 * baryM[2] - dY2 * baryM[3];
  paramsM[5] = dY2 * baryM[5] - dY1 * baryM[4];
}

void Triangle::warpPoint(float xA, float yA, float& xOutA, float& yOutA) const {
  xOutA = paramsM[1] * xA + paramsM[0] + paramsM[2] * yA;
  yOutA = paramsM[4] * xA + paramsM[3] + paramsM[5] * yA;
}

// Samples the image where the pixel's reference position lands under the current warp. outsideA
// applies to bilinear sampling only; nearest-neighbour sampling returns 254 outside the image.
float Triangle::warpPixel(const wtimg::ByteImage& imageA, const IndexPoint& pA, bool bilinearA,
                          float outsideA) const {
  float x = 0, y = 0;
  warpPoint(pA, x, y);
  // Signed sizes keep the comparisons with negative positions, and w - 1 for an empty image, from
  // wrapping around.
  const long w = long(imageA.width()), h = long(imageA.height());
  const std::uint8_t* img = imageA.pixelPtr();
  // Far outside positions (NaN and huge values included) never reach the
  // casts; the lookups below decide the border cases.
  if (!(x > -1.5f && y > -1.5f && x < float(w) && y < float(h))) return bilinearA ? outsideA : 254.0f;
  if (bilinearA) {
    const long ix = long(x), iy = long(y);
    // The interpolation also reads the right and lower neighbours, so in an image 100 wide the
    // last usable column is 98.
    if (ix < 0 || iy < 0 || ix >= w - 1 || iy >= h - 1) return outsideA;
    const float fx = x - float(ix), fy = y - float(iy);
    const float i00 = img[iy * w + ix], i10 = img[iy * w + ix + 1], i01 = img[(iy + 1) * w + ix],
                i11 = img[(iy + 1) * w + ix + 1];
    // Bilinear blend with the products regrouped. For i00 = 10, i10 = 20, i01 = 30, i11 = 60 and
    // both fractions 0.5 it is 10 + 10 + 5 + 5 = 30, the mean of the four.
    return (i01 - i00) * fy + i00 + (i10 - i00) * fx + (i11 + i00 - i10 - i01) * fy * fx;
  }
  // Adding one half before truncation picks the nearest pixel. In a width of 100, x = 99.4 gives
  // column 99, while 99.6 gives 100 and is caught by the next test.
  const long ix = long(x + 0.5f), iy = long(y + 0.5f);
  if (ix < 0 || iy < 0 || ix >= w || iy >= h) return 254.0f;
  return img[iy * w + ix];
}

// Writes each sample to the column named by the pixel's index; columns that belong to no pixel of
// this triangle keep their values.
void Triangle::warpToMatrix(const wtimg::ByteImage& imageA, Matrix& warpedA, bool bilinearA, float outsideA) const {
  detail::wrapped("Triangle::warpToMatrix(inputImageA,warpedImageA,bilinearA) : ",
                  true, false, [&] {
                    const std::int64_t n = warpedA.numberOfCols();
                    // All indices are checked before the first write, so a refused triangle leaves
                    // the row untouched.
                    for (const IndexPoint& p : pixelsM)
                      if (p.index < 0 || p.index >= n)
                        raise("pixel index " + std::to_string(p.index) + " outside a row of " + std::to_string(n));
                    float* out = warpedA.dataPtr();
                    for (const IndexPoint& p : pixelsM) out[p.index] = warpPixel(imageA, p, bilinearA, outsideA);
                  });
}

// Unlike warpToMatrix, this checks each index just before its write, so a throw can leave dstA
// partly filled.
void Triangle::warpToImage(const wtimg::ByteImage& srcA, wtimg::ByteImage& dstA, bool bilinearA,
                           float outsideA) const {
  const std::int64_t n = std::int64_t(dstA.width()) * dstA.height();
  std::uint8_t* out = dstA.pixelPtr();
  for (const IndexPoint& p : pixelsM) {
    if (p.index < 0 || p.index >= n)
      raise("pixel index " + std::to_string(p.index) + " outside an image of " + std::to_string(n) + " pixels");
    // Rounds to the nearest grey level and clamps, because outsideA may lie outside 0 to 255 and
    // such a float must not be cast to a byte. A sample of 127.6 becomes 128.
    const float v = warpPixel(srcA, p, bilinearA, outsideA) + 0.5f;
    out[p.index] = std::uint8_t(v <= 0.0f ? 0 : v >= 255.0f ? 255 : int(v));
  }
}

// Averages the per-pixel weights over the triangle, using the same indices as the warped row. The
// result is the single factor by which the add functions scale the triangle's Hessian block.
void Triangle::calcMeanWeight(const Matrix& weightsA) {
  // A triangle without pixels gets weight 0, which avoids a division by zero and lets it add
  // nothing.
  if (pixelsM.empty()) {
    meanWeightM = 0.0f;
    return;
  }
  const std::int64_t n = weightsA.numberOfCols();
  float sum = 0.0f;
  for (const IndexPoint& p : pixelsM) {
    if (p.index < 0 || p.index >= n)
      raise("pixel index " + std::to_string(p.index) + " outside a weight row of " + std::to_string(n));
    sum += weightsA.dataPtr()[p.index];
  }
  meanWeightM = sum / float(pixelsM.size());
}

// Weights the precomputed block by the triangle's mean weight instead of summing over pixels
// again. The result is added to what hessianA already holds, so a caller summing over triangles
// starts from a cleared matrix.
void Triangle::addAppearanceHessian(const Matrix& weightsA, Matrix& hessianA, Matrix& workA) {
  calcMeanWeight(weightsA);
  // The block's region is cut to the size of hessianA, so fewer active parameters use only the
  // matching part of the stored block.
  appearanceHessianBlockM.setRoi(int(hessianA.width()), int(hessianA.height()));
  detail::addScaled(hessianA, appearanceHessianBlockM, meanWeightM, &workA);
}

void Triangle::addShapeHessian(const Matrix& weightsA, Matrix& hessianA) {
  calcMeanWeight(weightsA);
  shapeHessianBlockM.setRoi(int(hessianA.width()), int(hessianA.height()));
  detail::addScaled(hessianA, shapeHessianBlockM, meanWeightM);
}

void ShapeSet::read(std::istream& inA, unsigned nA, bool withBlocksA) { read(inA, nA, withBlocksA, {}, {}); }

namespace {

// The four matrices of a shape set must agree in their vertex count.
void checkShapeMatrices(const Matrix& meanA, const Matrix& globalA, const Matrix& localA,
                        const Matrix& vertexTrianglesA,
                        std::source_location whereA = std::source_location::current()) {
  // With 68 vertices the mean must be one row of 136 values, the global modes 4 rows of 136, and
  // the vertex triangle table must have 68 rows. Local modes may be absent, but if present they
  // need the same 136 columns.
  const unsigned cols = meanA.numberOfCols();
  if (meanA.numberOfRows() != 1 || cols == 0 || cols % 2 != 0 || globalA.numberOfRows() != 4 ||
      globalA.numberOfCols() != cols || (localA.numberOfRows() > 0 && localA.numberOfCols() != cols) ||
      vertexTrianglesA.numberOfRows() != cols / 2 || vertexTrianglesA.numberOfCols() == 0)
    raise("shape set matrices do not fit: mean " + std::to_string(cols) + " x " + std::to_string(meanA.numberOfRows()) +
              ", global modes " + std::to_string(globalA.numberOfCols()) + " x " +
              std::to_string(globalA.numberOfRows()) + ", local modes " + std::to_string(localA.numberOfCols()) +
              " x " + std::to_string(localA.numberOfRows()) + ", vertex triangles " +
              std::to_string(vertexTrianglesA.numberOfCols()) + " x " + std::to_string(vertexTrianglesA.numberOfRows()),
          detail::sourceC, whereA);
}

// The triangle records; their vertices and pixels must lie in the set.
std::vector<Triangle> readTriangles(std::istream& inA, bool withBlocksA, unsigned verticesA, std::int32_t widthA,
                                    std::int32_t heightA,
                                    std::source_location whereA = std::source_location::current()) {
  const std::int32_t count = detail::readInt32(inA, "shape set triangle count");
  // A triangle record takes at least 55 bytes.
  const std::int64_t left = detail::bytesLeft(inA);
  if (count < 0 || (left >= 0 && std::int64_t(count) * 55 > left))
    raise("triangle count " + std::to_string(count) + " exceeds the data left", detail::sourceC, whereA);
  std::vector<Triangle> triangles;
  triangles.reserve(std::size_t(count));
  const std::int64_t pixels = std::int64_t(widthA) * heightA;
  for (std::int32_t t = 0; t < count; ++t) {
    // Each constructor call consumes exactly one record and leaves the stream at the start of the
    // next, so the loop needs no record lengths.
    triangles.emplace_back(inA, withBlocksA);
    for (int v : std::span<const int>(triangles.back().vertices(), 3))
      if (v < 0 || unsigned(v) >= verticesA)
        raise("triangle " + std::to_string(t) + " names vertex " + std::to_string(v) + " outside the " +
                  std::to_string(verticesA) + " vertices",
              detail::sourceC, whereA);
    for (const IndexPoint& p : triangles.back().pixels())
      if (p.index < 0 || p.index >= pixels)
        raise("triangle " + std::to_string(t) + " has pixel index " + std::to_string(p.index) + " outside the " +
                  std::to_string(widthA) + " x " + std::to_string(heightA) + " frame",
              detail::sourceC, whereA);
  }
  return triangles;
}

// Row v of the vertex triangle table: a count, then that many triangles.
void checkVertexTriangles(const Matrix& vertexTrianglesA, unsigned verticesA, std::size_t trianglesA,
                          std::source_location whereA = std::source_location::current()) {
  for (unsigned v = 0; v < verticesA; ++v) {
    const float k = vertexTrianglesA.value(0, v);
    // Column 0 holds the count itself, so at most columns - 1 triangles fit: a row 2, 5, 9 means
    // two triangles, 5 and 9. warpVertices later casts these floats to unsigned, which needs them
    // non-negative and not NaN.
    if (!(k >= 0.0f && k < float(vertexTrianglesA.numberOfCols())))
      raise("vertex " + std::to_string(v) + " lists " + std::to_string(k) + " triangles in a table of " +
                std::to_string(vertexTrianglesA.numberOfCols()) + " columns",
            detail::sourceC, whereA);
    for (unsigned j = 1; j <= unsigned(k); ++j) {
      const float t = vertexTrianglesA.value(j, v);
      if (!(t >= 0.0f && t < float(trianglesA)))
        raise("vertex " + std::to_string(v) + " names triangle " + std::to_string(t) + " outside the " +
                  std::to_string(trianglesA) + " triangles",
              detail::sourceC, whereA);
    }
  }
}

}  // namespace

// The refusals of the parts name read, where they are called.
void ShapeSet::read(std::istream& inA, unsigned nA, bool withBlocksA,
                    const std::function<void(std::istream&, unsigned)>& afterModesA,
                    const std::function<void(std::istream&, unsigned)>& afterTrianglesA) {
  // Stream order is magic, frame size, mean, global and local modes, first hook, vertex triangle
  // table, triangles, second hook. The hooks let a derived format insert its own data at those two
  // places.
  char magic[2] = {0, 0};
  inA.read(magic, 2);
  if (inA.gcount() != 2 || magic[0] != 'S' || magic[1] != 'M')
    raise("not a valid shape model (magic number 'SM' not found.");
  const std::int32_t width = detail::readInt32(inA, "shape set frame width");
  const std::int32_t height = detail::readInt32(inA, "shape set frame height");
  // The pixel count must fit a signed 32-bit integer, the type in which pixel indices are stored.
  if (width < 0 || height < 0 || std::int64_t(width) * height > 0x7FFFFFFF)
    raise("shape set frame of " + std::to_string(width) + " x " + std::to_string(height) + " pixels refused");
  // Everything is read into locals and checked first, so refused input throws before a member of
  // the set changes.
  Matrix mean, global, local, vertexTriangles;
  mean.read(inA);
  global.read(inA);
  local.read(inA);
  // This hook runs before checkShapeMatrices, so the vertex count it receives is still unchecked;
  // the second hook gets a checked one.
  if (afterModesA) afterModesA(inA, mean.numberOfCols() / 2);
  vertexTriangles.read(inA);
  checkShapeMatrices(mean, global, local, vertexTriangles);
  const unsigned vertices = mean.numberOfCols() / 2;
  std::vector<Triangle> triangles = readTriangles(inA, withBlocksA, vertices, width, height);
  checkVertexTriangles(vertexTriangles, vertices, triangles.size());
  if (afterTrianglesA) afterTrianglesA(inA, vertices);
  frameSizeM = {width, height};
  meanShapeM = std::move(mean);
  globalModesM = std::move(global);
  localModesM = std::move(local);
  // nA counts the four global parameters too: 10 activates 6 local modes, anything below 4
  // activates none, and a larger number is capped at the modes present.
  const unsigned active = nA >= 4 ? nA - 4 : 0;
  localModesM.setRoi(0, 0, int(localModesM.numberOfCols()), int(std::min(active, localModesM.numberOfRows())));
  vertexTrianglesM = std::move(vertexTriangles);
  trianglesM = std::move(triangles);
  // Reads trianglesM, so it has to follow the assignment above.
  buildTriangleTable();
}

void ShapeSet::buildTriangleTable() {
  triangleTableM.resetDimension(3, unsigned(trianglesM.size()));
  for (unsigned t = 0; t < trianglesM.size(); ++t)
    for (unsigned i = 0; i < 3; ++i) triangleTableM.setValue(i, t, float(trianglesM[t].vertices()[i]));
}

void ShapeSet::updateTriangles(const Matrix& shapeA) {
  for (Triangle& t : trianglesM) t.updateWarp(shapeA);
}

// Uses the warps of the last updateTriangles call. Where triangles share a pixel index, the later
// one overwrites the earlier.
void ShapeSet::warpToMatrix(const wtimg::ByteImage& imageA, Matrix& warpedA, bool bilinearA) const {
  detail::wrapped("ShapeSet::warpToMatrix(inputImageA,warpedImageA,bilinearA) : ",
                  true, false, [&] {
                    for (const Triangle& t : trianglesM) t.warpToMatrix(imageA, warpedA, bilinearA);
                  });
}

// Moves each vertex of shapeA, given in reference coordinates, by the mean of the warps of its
// adjoining triangles. It leaves every triangle's warp aimed at targetA.
void ShapeSet::warpVertices(Matrix& shapeA, const Matrix& targetA) {
  updateTriangles(targetA);
  const unsigned vertices = std::min(shapeA.numberOfCols() / 2, vertexTrianglesM.numberOfRows());
  float* s = shapeA.dataPtr();
  for (unsigned i = 0; i < vertices; ++i) {
    const unsigned k = unsigned(vertexTrianglesM.value(0, i));
    // A vertex in no triangle has no warp to follow and keeps its place; dividing by k would fail
    // here.
    if (k == 0) continue;
    float sx = 0.0f, sy = 0.0f;
    for (unsigned j = 1; j <= k; ++j) {
      const unsigned t = unsigned(vertexTrianglesM.value(j, i));
      float x = 0, y = 0;
      // Working in place is fine, as the warps come from targetA and each pass reads only its own
      // vertex.
      trianglesM.at(t).warpPoint(s[2 * i], s[2 * i + 1], x, y);
      sx += x;
      sy += y;
    }
    // Two triangles that send a vertex to x = 10 and x = 12 put it at 11.
    s[2 * i] = sx / float(k);
    s[2 * i + 1] = sy / float(k);
  }
}

// With local parameters, the locally deformed mean is carried through the warp from the reference
// to the globally moved mean g. Without them, the global modes alone give the shape.
void ShapeSet::computeShape(ParameterSet& setA) {
  const unsigned local = setA.localShapeParamsM.width();
  if (local > 0) {
    Matrix g;
    detail::combineRows(setA.globalShapeParamsM, 4, globalModesM, &meanShapeM, g);
    detail::combineRows(setA.localShapeParamsM, local, localModesM, &meanShapeM, setA.shapeM);
    warpVertices(setA.shapeM, g);
  } else {
    detail::combineRows(setA.globalShapeParamsM, 4, globalModesM, &meanShapeM, setA.shapeM);
  }
  // warpVertices left the triangles aimed at g, so they must be updated again before images are
  // sampled with the final shape.
  updateTriangles(setA.shapeM);
}

}  // namespace wtilm
