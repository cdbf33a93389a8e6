/*
 * Writes a model type's mesh, deformation records, sample tables and mirror tables as one wrapped
 * binary table, and reads such a table back with strict checks. The reader and the writer share no
 * layout description, so a field added or moved in one must change at the same place in the other.
 * Reading fixes the model type first, takes the required counts from that type's constants, and
 * then fills the sections in file order. Later sections are checked against earlier ones, such as
 * landmarks against vertices and mirrors against triangles. The writer checks nothing itself.
 */
#include "face/fitting/FaceModelTables.h"

#include <algorithm>
#include <limits>

namespace Calder {
namespace {

// The counts a file of each type must carry. They are compared for equality, so a mesh with one
// vertex more or less is refused until these constants change too.
constexpr ModelTypeShape kModelType0{115, 188, 231, 76, 0, {126, 80, 40, 40}};
constexpr ModelTypeShape kModelType1{354, 670, 1012, 52, 2, {116, 80, 40, 80}};

constexpr std::array<WeightBounds, kModelShapeParameters> kType1Bounds{{
    {-24, 16}, {-12, 12}, {-16, 16}, {-12, 12}, {-12, 12}, {-12, 12}, {-16, 16}, {-20, 20}, {-16, 34},
    {-16, 16}, {-16, 34}, {-16, 16}, {-16, 16}, {-8, 20},  {-8, 20},  {-16, 16}, {0, 32},   {-12, 20},
    {-24, 24}, {-12, 12}, {-16, 16}, {-16, 16}, {-8, 20},  {-16, 16}, {-8, 16},
}};
// These are positions, not vertex indices. The file supplies the indices, and the neutral vertex
// each one names must lie exactly here.
constexpr std::array<Vertex, kModelLandmarks> kType0Landmarks{{
    {-314, -161, -31}, {314, -161, -31}, {-179, 250, 37}, {0, 272, 126},
    {178, 250, 37}, {-205, 473, -25}, {0, 428, 145}, {204, 473, -25},
}};
// Low and high are taken axis by axis, so neither corner has to be a vertex of the mesh.
struct Extents {
  Vertex low, high;
};
constexpr Extents kType0Extents{{-625, -1086, -380}, {624, 873, 215}};
constexpr Extents kType1Extents{{-630, -1035, -355}, {630, 788, 566}};

std::string ModelText(int64_t v) { return std::to_string(v); }

// Adds two checked integer reads to a TableReader. Reads through R() and through these methods
// advance the same reader, so they can be mixed freely but must follow the file's order.
class ModelReader {
 public:
  ModelReader(const std::string& name, std::span<const uint8_t> payload) : r_(name, payload) {}

  // The value must equal the expected one, so sizes used for allocation come from the model type's
  // constants and not from the file.
  int32_t Count(const std::string& entry, int32_t expected) {
    int32_t v = r_.I32(entry);
    if (v != expected) r_.Fail(entry, ModelText(v) + " where " + ModelText(expected) + " is required");
    return v;
  }
  // Accepts low up to but not including end; with low 0 and end 188, 187 passes and 188 fails.
  // Callers index arrays with the result without testing it again, so they count on Fail not
  // returning.
  int32_t Index(const std::string& entry, int32_t low, int32_t end) {
    int32_t v = r_.I32(entry);
    if (v < low || v >= end) r_.Fail(entry, "index " + ModelText(v) + " outside " + ModelText(low) + ".." + ModelText(end - 1));
    return v;
  }
  TableReader& R() { return r_; }

 private:
  TableReader r_;
};

// Ranges that hold records must ascend without overlap, though gaps are allowed. Empty ranges only
// have to lie within 0..records and do not move previousEnd. With 9 records, (0, 5), (0, 0), (5,
// 9) passes, while (0, 5), (4, 9) fails because 4 < 5.
void CheckRanges(TableReader& r, std::span<const IndexRange> ranges, int32_t records, const char* what) {
  int32_t previousEnd = 0;
  for (size_t i = 0; i < ranges.size(); ++i) {
    const IndexRange& g = ranges[i];
    if (g.first < 0 || g.first > g.end || g.end > records || (g.first != g.end && g.first < previousEnd))
      r.Fail(std::string(what) + " range " + ModelText(i),
             "(" + ModelText(g.first) + ", " + ModelText(g.end) + ") outside 0.." + ModelText(records) + " or overlapping");
    if (g.first != g.end) previousEnd = g.end;
  }
}

std::vector<Displacement> ReadRecords(ModelReader& m, int32_t expected, int32_t vertices, const char* what) {
  std::string entry = std::string(what) + " records";
  m.Count(entry + " count", expected);
  std::vector<Displacement> out(static_cast<size_t>(expected));
  for (auto& d : out) {
    d.vertex = m.Index(entry + " vertex", 0, vertices);
    d.dx = m.R().I32(entry);
    d.dy = m.R().I32(entry);
    d.dz = m.R().I32(entry);
    // Bounded so that value x weight (|w| < 2^11 for every use) stays in 32 bits.
    for (int32_t c : {d.dx, d.dy, d.dz})
      if (c < -(1 << 19) || c > (1 << 19)) m.R().Fail(entry, "displacement " + ModelText(c) + " outside +-2^19");
  }
  return out;
}

std::vector<SampleEntry> ReadSamples(ModelReader& m, size_t count, int32_t triangles, const std::string& entry) {
  // An entry takes 8 bytes: a 32-bit triangle and two 16-bit weights. The whole table is required
  // before the vector is allocated.
  m.R().Require(count * 8, entry);
  std::vector<SampleEntry> out(count);
  for (auto& s : out) {
    s.triangle = m.Index(entry + " triangle", -1, triangles);
    s.w0 = m.R().I16(entry);
    s.w1 = m.R().I16(entry);
    // Triangle -1 marks an entry without a triangle, whose weights are not checked. Otherwise the
    // sum limit keeps the remainder 1024 - w0 - w1 from going negative: 600 and 400 leave 24,
    // while 600 and 500 are refused.
    if (s.triangle >= 0 && (s.w0 < 0 || s.w1 < 0 || s.w0 + s.w1 > 1024))
      m.R().Fail(entry, "weights " + ModelText(s.w0) + ", " + ModelText(s.w1) + " outside 0..1024");
  }
  return out;
}

}  // namespace

// Any type other than 0 gets the type 1 shape, in line with the type tests in the readers below.
const ModelTypeShape& ModelTypeShapeOf(int32_t type) { return type == 0 ? kModelType0 : kModelType1; }

std::string FaceModelFileName(int32_t type) { return "face_model_" + ModelText(type) + ".cvtb"; }

std::vector<uint8_t> WriteFaceModelTable(const FaceModelTables& m) {
  TableWriter w;
  w.I32(m.type);
  w.I32(static_cast<int32_t>(m.neutral.size()));
  w.I32(static_cast<int32_t>(m.triangles.size()));
  // The comma operator evaluates left to right, which fixes the order of the fields in the file.
  for (const Vertex& v : m.neutral) w.I32(v.x), w.I32(v.y), w.I32(v.z);
  for (const Triangle& t : m.triangles)
    for (int32_t v : t.v) w.I32(v);
  for (int32_t l : m.landmarks) w.I32(l);
  for (const IndexRange& g : m.shapeRanges) w.I32(g.first), w.I32(g.end);
  for (const IndexRange& g : m.expressionRanges) w.I32(g.first), w.I32(g.end);
  for (const auto* records : {&m.shapeRecords, &m.expressionRecords}) {
    w.I32(static_cast<int32_t>(records->size()));
    for (const Displacement& d : *records) w.I32(d.vertex), w.I32(d.dx), w.I32(d.dy), w.I32(d.dz);
  }
  for (const WeightBounds& b : m.shapeWeights) w.I32(b.negative), w.I32(b.positive);
  w.I32(m.sizes.height), w.I32(m.sizes.width), w.I32(m.sizes.halfWidth), w.I32(m.sizes.profileWidth);
  auto samples = [&w](const std::vector<SampleEntry>& table) {
    for (const SampleEntry& s : table) w.I32(s.triangle), w.I16(s.w0), w.I16(s.w1);
  };
  // The frontal table has no count of its own: the reader derives its length from width times
  // height, so the vector must have exactly that size.
  samples(m.frontal);
  w.I32(static_cast<int32_t>(m.profiles.size()));
  for (const auto& p : m.profiles) samples(p);
  // Mirror data is interleaved per triangle as 1 + 3 + 3 + 1 integers, the 32 bytes the reader
  // requires for each. The mirrors, mirrorCorners and sides vectors must be at least as long as
  // triangles.
  for (size_t t = 0; t < m.triangles.size(); ++t) {
    w.I32(m.mirrors[t].triangle);
    for (int32_t v : m.mirrors[t].v) w.I32(v);
    for (int32_t c : m.mirrorCorners[t]) w.I32(c);
    w.I32(m.sides[t]);
  }
  return WrapTable(kFaceModelTableKind, w.Bytes());
}

namespace {

// The neutral mesh, whose extents must be the model type's.
void ReadModelVertices(ModelReader& m, FaceModelTables& t, int32_t nv) {
  TableReader& r = m.R();
  r.Require(static_cast<size_t>(nv) * 12, "vertices");
  t.neutral.resize(static_cast<size_t>(nv));
  // Braced initializers are evaluated left to right, so x, y and z are read in file order.
  // Function arguments would not guarantee that.
  for (Vertex& v : t.neutral) v = {r.I32("vertices"), r.I32("vertices"), r.I32("vertices")};
  const Extents& want = t.type == 0 ? kType0Extents : kType1Extents;
  Vertex low = t.neutral[0], high = t.neutral[0];
  for (const Vertex& v : t.neutral) {
    low = {std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z)};
    high = {std::max(high.x, v.x), std::max(high.y, v.y), std::max(high.z, v.z)};
  }
  if (!(low == want.low) || !(high == want.high))
    r.Fail("vertices", "mesh extents x " + ModelText(low.x) + ".." + ModelText(high.x) + ", y " + ModelText(low.y) + ".." +
                           ModelText(high.y) + ", z " + ModelText(low.z) + ".." + ModelText(high.z) + " differ from the model type's");
}

void ReadModelTriangles(ModelReader& m, FaceModelTables& t, int32_t nv, int32_t nt) {
  TableReader& r = m.R();
  r.Require(static_cast<size_t>(nt) * 12, "triangles");
  t.triangles.resize(static_cast<size_t>(nt));
  for (Triangle& tri : t.triangles)
    for (int32_t& v : tri.v) v = m.Index("triangle vertex", 0, nv);
  // Extents do not notice reordered vertices or triangles, so for type 0 this known first triangle
  // is checked as well.
  if (t.type == 0 && !(t.triangles[0] == Triangle{{45, 46, 47}}))
    r.Fail("triangles", "triangle 0 is not (45, 46, 47)");
}

void ReadModelLandmarks(ModelReader& m, FaceModelTables& t, int32_t nv) {
  TableReader& r = m.R();
  for (size_t i = 0; i < t.landmarks.size(); ++i) {
    t.landmarks[i] = m.Index("landmark " + ModelText(i), 0, nv);
    if (t.type == 0 && !(t.neutral[static_cast<size_t>(t.landmarks[i])] == kType0Landmarks[i]))
      r.Fail("landmark " + ModelText(i), "neutral position differs from the model type's");
  }
}

// The shape and expression ranges and the displacement records they index.
void ReadModelDisplacements(ModelReader& m, FaceModelTables& t, const ModelTypeShape& shape, int32_t nv) {
  TableReader& r = m.R();
  for (IndexRange& g : t.shapeRanges) g = {r.I32("shape ranges"), r.I32("shape ranges")};
  for (IndexRange& g : t.expressionRanges) g = {r.I32("expression ranges"), r.I32("expression ranges")};
  t.shapeRecords = ReadRecords(m, shape.shapeRecords, nv, "shape");
  t.expressionRecords = ReadRecords(m, shape.expressionRecords, nv, "expression");
  CheckRanges(r, t.shapeRanges, shape.shapeRecords, "shape");
  CheckRanges(r, t.expressionRanges, shape.expressionRecords, "expression");
  // For type 0, shape parameters from 15 on must own no records, so their weights move nothing in
  // FaceModel::ApplyDeformation.
  if (t.type == 0)
    for (int32_t i = 15; i < kModelShapeParameters; ++i)
      if (t.shapeRanges[static_cast<size_t>(i)].first != t.shapeRanges[static_cast<size_t>(i)].end)
        r.Fail("shape range " + ModelText(i), "not empty");
  // For the other type, only expression 0 may own records.
  if (t.type != 0)
    for (int32_t j = 1; j < kModelExpressionParameters; ++j)
      if (t.expressionRanges[static_cast<size_t>(j)].first != t.expressionRanges[static_cast<size_t>(j)].end)
        r.Fail("expression range " + ModelText(j), "not empty");
}

void ReadModelShapeBounds(ModelReader& m, FaceModelTables& t) {
  TableReader& r = m.R();
  for (size_t i = 0; i < t.shapeWeights.size(); ++i) {
    WeightBounds b{r.I32("shape bounds"), r.I32("shape bounds")};
    // Type 0 uses -8..8 for all shape parameters, while the other type has a pair for each. The
    // file must repeat these bounds exactly; narrower ones are refused too.
    WeightBounds expected = t.type == 0 ? WeightBounds{-8, 8} : kType1Bounds[i];
    if (!(b == expected))
      r.Fail("shape bound " + ModelText(i), "(" + ModelText(b.negative) + ", " + ModelText(b.positive) + ") where (" +
                                          ModelText(expected.negative) + ", " + ModelText(expected.positive) + ") is required");
    t.shapeWeights[i] = b;
  }
}

// The render sizes and the frontal and profile sample tables.
void ReadModelRenderTables(ModelReader& m, FaceModelTables& t, const ModelTypeShape& shape, int32_t nt) {
  t.sizes.height = m.Count("render height", shape.sizes.height);
  t.sizes.width = m.Count("render width", shape.sizes.width);
  t.sizes.halfWidth = m.Count("half render width", shape.sizes.halfWidth);
  t.sizes.profileWidth = m.Count("profile render width", shape.sizes.profileWidth);
  t.frontal = ReadSamples(m, static_cast<size_t>(t.sizes.width) * t.sizes.height, nt, "frontal samples");
  const int32_t profiles = m.Count("profile table count", shape.profileTables);
  for (int32_t p = 0; p < profiles; ++p)
    t.profiles.push_back(ReadSamples(m, static_cast<size_t>(t.sizes.profileWidth) * t.sizes.height, nt,
                                     "profile samples " + ModelText(p)));
}

// Per triangle: its mirror triangle, the mirrored vertices and corners, its side.
void ReadModelMirrors(ModelReader& m, FaceModelTables& t, int32_t nv, int32_t nt) {
  TableReader& r = m.R();
  r.Require(static_cast<size_t>(nt) * 32, "mirror tables");
  t.mirrors.resize(static_cast<size_t>(nt));
  t.mirrorCorners.resize(static_cast<size_t>(nt));
  t.sides.resize(static_cast<size_t>(nt));
  for (int32_t i = 0; i < nt; ++i) {
    MirrorTriangle& mt = t.mirrors[static_cast<size_t>(i)];
    mt.triangle = m.Index("mirror triangle", 0, nt);
    for (int32_t& v : mt.v) v = m.Index("mirror vertex", 0, nv);
    std::array<int32_t, 3>& corners = t.mirrorCorners[static_cast<size_t>(i)];
    for (int32_t& c : corners) c = m.Index("mirror corner", 0, 3);
    // A repeated corner could pass the comparison below while one vertex of the mirror triangle
    // was never looked at.
    if (corners[0] == corners[1] || corners[1] == corners[2] || corners[0] == corners[2])
      r.Fail("mirror corners " + ModelText(i), "not a permutation of 0, 1, 2");
    const Triangle& mirror = t.triangles[static_cast<size_t>(mt.triangle)];
    // Entry c of corners says which corner of the mirror triangle holds mt.v[c]. With mirrored
    // vertices (12, 13, 14) and corners (0, 2, 1), the mirror triangle must be stored as (12, 14,
    // 13).
    for (int c = 0; c < 3; ++c)
      if (mirror.v[static_cast<size_t>(corners[static_cast<size_t>(c)])] != mt.v[static_cast<size_t>(c)])
        r.Fail("mirror " + ModelText(i), "vertices do not match the mirror triangle's corners");
    t.sides[static_cast<size_t>(i)] = r.I32("side table");
  }
  if (t.type == 0 && !(t.mirrors[0] == MirrorTriangle{184, {{12, 13, 14}}}))
    r.Fail("mirror 0", "not triangle 184 listed as (12, 13, 14)");
}

}  // namespace

FaceModelTables ReadFaceModelTable(const std::string& name, std::span<const uint8_t> file, int32_t expectedType) {
  ModelReader m(name, UnwrapTable(name, file, kFaceModelTableKind));
  TableReader& r = m.R();
  FaceModelTables t;
  t.type = m.Count("model type", expectedType);
  // The shape is picked only after the file's type has matched the expected one, and the checks
  // that follow depend on it.
  const ModelTypeShape& shape = ModelTypeShapeOf(t.type);
  const int32_t nv = m.Count("vertex count", shape.vertices);
  const int32_t nt = m.Count("triangle count", shape.triangles);
  ReadModelVertices(m, t, nv);
  ReadModelTriangles(m, t, nv, nt);
  ReadModelLandmarks(m, t, nv);
  ReadModelDisplacements(m, t, shape, nv);
  ReadModelShapeBounds(m, t);
  ReadModelRenderTables(m, t, shape, nt);
  ReadModelMirrors(m, t, nv, nt);
  // Leftover bytes mean that the file and this reader disagree on the layout, even if the values
  // read so far passed.
  if (r.Remaining() != 0) r.Fail("end", ModelText(static_cast<int64_t>(r.Remaining())) + " trailing bytes");
  return t;
}

}  // namespace Calder
