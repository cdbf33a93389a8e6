// Reads an examiner's markup given as a Type-9 logical record in tagged-field
// text: minutiae for the extractor, up to 16 singular points, the fixed-width
// offsets field and the extended-feature-set contents.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "finger7/BitStream.h"
#include "finger7/SkeletonRescale.h"

namespace finger7 {

inline constexpr std::size_t kMaxSingularPoints = 16;
inline constexpr std::size_t kMaxMarkupPolygon = 99;

// Values 1..8 (value[0] unused) and the real value 9 of field 9.019 / 9.161.
struct MarkupOffsets {
  std::array<int, 9> value{};
  double real9 = 0.0;
};

// Positions in pixels; angles in the engine's 2-degree codes.
struct MarkupPoint {
  int x = 0, y = 0;
  int a = 0, b = 0, c = 0;  // core: a; delta: three angles; crease, edge: type code; dot: length
};

struct MarkupMinutia {
  int x = 0, y = 0, angleCode = 0;
  int ending = 0;  // 1 ridge ending, 0 bifurcation
  int radius = 0, quality = 0;
};

struct MarkupRecord {
  int regionWidth = 0, regionHeight = 0, xOffset = 0, yOffset = 0;
  std::vector<std::pair<int, int>> polygon;
  int orientation = 0, orientationUncertainty = 0;
  std::string classes;  // one letter per pattern class
  int qualityWidth = 0, qualityHeight = 0;
  std::vector<std::uint8_t> quality;
  double qualityFactor = 0.0;
  bool tonalReversal = false;
  int lateralReversal = 0;  // 1 L, 2 U
  std::vector<MarkupPoint> cores, deltas;
  std::vector<MarkupMinutia> minutiae;  // positions not clamped
  std::vector<MarkupPoint> dots, incipientRidges, creases, ridgeEdges, pores;
  // Ridge skeleton of 9.372 (0 ridge, 255 background) and its factor.
  GreyImage skeleton;
  double skeletonFactor = 0.0;
  // Type codes that ridge edge letters P, I and D map to (set by the caller).
  int edgeCodeP = 0, edgeCodeI = 0, edgeCodeD = 0;
};

struct MarkupRead {
  bool found = false;
  // Extractor form: b[0] = 1 for a ridge ending, b[3] = angle code.
  std::vector<FeatureRecord> minutiae;
  // b[0] = 1 core, 8 delta; b[3] = angle code.
  std::vector<FeatureRecord> singularPoints;
  MarkupOffsets offsets;
  bool orientationPresent = false;
  int skeletonResolution = 0;  // estimated from 9.372's image, 0 without one
};

// Largest canvas 9.372's skeleton is placed on.
inline constexpr std::size_t kMaxMarkupCanvasBytes = std::size_t(64) << 20;

// Image width and height bound the legacy positions (when both positive);
// resolution (ppi) scales the extended-feature-set positions.
MarkupRead ReadMarkupRecord(std::string_view text, int imageWidth, int imageHeight, int resolution,
                            MarkupRecord& record);

// Field 9.156's runs into mask; returns the bytes written, or -1 without a record.
int ReadMarkupMask(std::string_view text, std::span<std::uint8_t> mask, MarkupOffsets& offsets);

// Runs "<count>x<c>": c '@' gives 64, anything else 32. Stops at the mask's end
// and at a run without 'x'. Returns the bytes written.
std::size_t DecodeMaskRuns(std::string_view runs, std::span<std::uint8_t> mask);

// Engine angle code of a direction in degrees.
int MarkupAngleCode(int degrees);

int CreaseTypeCode(std::string_view code);

// The record's code for a ridge edge letter (P protrusion, I indentation,
// D discontinuity); 0 for any other text.
int RidgeEdgeTypeCode(std::string_view code, const MarkupRecord& record);

}  // namespace finger7
