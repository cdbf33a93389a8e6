// Cutting finger boxes out of a slap image into upright images of their
// own: the crop set that carries boxes, buffers and resolutions, and the
// rotated and axis-aligned croppers. The caller owns every buffer; a crop
// that does not fit its slot's capacity is skipped. One thread per set.
#pragma once

#include <cstdint>

namespace Nuvx {

// One finger box. Corners in slot order: top-left, top-right, bottom-left,
// bottom-right (0 -> 1 the top edge, 0 -> 2 the left edge).
struct FingerQuad {
  std::int32_t x[4] = {};
  std::int32_t y[4] = {};
  float angle = 0.0f;
  std::int32_t originX = 0;
  std::int32_t originY = 0;
  std::int32_t flip = 0;

  // Corners taken in polygon order (top-left, top-right, bottom-right,
  // bottom-left): the top edge runs right, the left edge down, and opposite
  // edges differ by at most 4 pixels in extent.
  bool isUsable() const;
  // The bounding rectangle of the corners, in slot order.
  FingerQuad boundingRect() const;
  // Each corner moved by (dx, dy), turned by angle (radians) and scaled,
  // stored as trunc(v + 0.5).
  void transform(float dxA, float dyA, float scaleA, float angleA);
  // Even-odd test of the point against the polygon corner 0, 1, 2, 3.
  bool contains(float pxA, float pyA) const;
};

struct FingerCropSet {
  std::int32_t fillValue = 0;
  std::int32_t positionCode = 0;
  std::int32_t flag = 0;
  float outputPpi = 0.0f;
  float inputPpi = 0.0f;
  FingerQuad slots[8];
  std::int32_t slotWordA[8] = {};
  float setValue = 0.0f;
  std::int32_t slotWordB[8] = {};
  std::int32_t setWord = 0;
  std::int32_t slotWordC[8] = {};
  std::uint8_t* buffers[8] = {};  // the caller's
  std::int32_t widths[8] = {};    // in: capacity in columns; out: crop width
  std::int32_t heights[8] = {};   // in: capacity in rows; out: crop height

  // Slot i (0..3) has a usable box, a buffer and a positive capacity.
  bool isSlotUsable(int iA) const;
};

// Fill 255, flag 1, both resolutions 500, everything else 0.
FingerCropSet& initFingerCropSet(FingerCropSet& setA);

// Crops slots 0..3 out of the width x height slap at ppi (inputPpi := ppi
// first). Rotated: along the box's own edges; otherwise the box's bounding
// rectangle with the outside of the box set to 255. A crop of W x H (the
// box edges at outputPpi, lowered to even sizes) is written only when the
// slot's capacity holds W x H bytes; otherwise the slot keeps its sizes and
// contents. Returns 0.
int cropFingers(const std::uint8_t* pixelsA, int widthA, int heightA, float ppiA, FingerCropSet& setA,
                int rotatedA);

// Axis-aligned crop of q's bounding rectangle into buffer (a null buffer,
// or one of fewer than W x H bytes, is replaced by a new[] one that the
// caller then owns; a replaced buffer is delete[]d). Returns 0.
int cropFingerQuad(const FingerQuad& quadA, float ppiA, float outputPpiA, const std::uint8_t* pixelsA, int widthA,
                   int heightA, std::uint8_t*& bufferA, int& cropWidthA, int& cropHeightA);

// Resamples into the bytes of out that hold 1 (others keep their value):
// output pixel (u, v) from source (x0 + u cs - v sn, y0 + u sn + v cs),
// cs = scale cos(angle), sn = scale sin(angle); bilinear for scales
// 0.2..5, else the cubic B-spline; 255 where the neighbourhood leaves the
// source.
void resampleRotated(const std::uint8_t* pixelsA, int widthA, int heightA, std::uint8_t* outA, int outWidthA,
                     int outHeightA, float originXA, float originYA, float scaleA, float angleA);

// Crop side for an edge: trunc(trunc(length) / scale + 0.5), lowered to even.
int cropSide(int dxA, int dyA, float scaleA);

}  // namespace Nuvx
