/*
 * Turns a window on an integral image into a table lookup: weighted rectangle sums become one
 * response, the response becomes a bin, and the bin selects a score in each output's row. The base
 * class keeps the geometry, the table and the shared closing step; the middle classes add the sums
 * for their number of rectangles, and the final classes stand for one direction and sign. Features
 * hold no per-window state, so one object can serve many windows, and what changes between windows
 * arrives in FeatureWindow.
 */
#pragma once
// Haar-like weak classifiers of the face cascades: rectangle patterns in the
// 24 x 24 base window, evaluated on an inclusive integral image, normalised
// by the window's contrast, quantised into 32 bins and scored by a shared
// table of int16 rows (one row of 32 entries per output).
#include <cstdint>

namespace Calder {

// What every feature reads: the window on an integral image.
struct FeatureWindow {
  // Wrap-around cancels when corners are subtracted, so a rectangle's sum is right as long as that
  // sum itself is below 2^32, even where the running totals have overflowed.
  const uint32_t* integral = nullptr;  // inclusive sums, modulo 2^32
  int32_t stride = 0;                  // entries per row
  // Grows with the window's side: 2048 means 48 pixels.
  int32_t scale = 1024;                // Q10; 1024 = 24-pixel window
  int32_t areaFactor = 1024;           // Q10 gain after normalisation
  int32_t x = 0;
  int32_t y = 0;
  // Being an inverse, it is large for windows of low contrast: a deviation of 16 corresponds to
  // 1024 / 16 = 64.
  int32_t norm = 0;                    // Q10 inverse standard deviation
};

inline constexpr int32_t kFeatureBinCount = 32;
// A bin is 2^6 = 64 wide, and 32 x 64 = 2048 covers -1024..1023, so count and shift have to change
// together. Response 0 falls in bin (0 + 1024) >> 6 = 16, and everything from 960 up in bin 31.
inline constexpr int32_t kFeatureBinShift = 6;

// Bin of a normalised response: below -1024 is bin 0, the rest -1024..1023
// (clamped above) in 32 bins of 64.
int32_t ResponseBin(int64_t response);

class RivetFeature {
 public:
  // The table is kept as a plain pointer and never freed here, so it must outlive the feature. It
  // has to hold outputCount rows of 32 entries.
  RivetFeature(int32_t x, int32_t y, int32_t width, int32_t height, const int16_t* table, int32_t outputCount);
  RivetFeature(const RivetFeature&) = delete;
  RivetFeature& operator=(const RivetFeature&) = delete;

  // The bin does not depend on the output, so one bin serves all rows: with four outputs, bin 5
  // means entries 5, 37, 69 and 101 of the table.
  virtual int32_t ComputeBin(const FeatureWindow& window) const = 0;
  // The caller provides room in out for one score per output.
  virtual int32_t LookupAll(const FeatureWindow& window, int32_t out[]) const;
  virtual int32_t Lookup(const FeatureWindow& window) const;
  virtual const char* GetName() const;
  virtual int32_t GetSize2() const = 0;
  virtual int32_t GetSize3() const = 0;
  // CascadeTables owns its features through pointers to this base, and deleting them that way
  // needs a virtual destructor.
  virtual ~RivetFeature() = default;

  int32_t X() const { return x; }
  int32_t Y() const { return y; }
  int32_t Width() const { return width; }
  int32_t Height() const { return height; }
  int32_t OutputCount() const { return outputCount; }
  const int16_t* Table() const { return table; }

 protected:
  // The sum comes in 64 bits because the pixel sums of a large window, once weighted, can exceed
  // 32. With negate set, the same rectangles serve the mirrored pattern.
  int32_t Finish(int64_t weightedSum, const FeatureWindow& window, int32_t normShift, bool negate) const;
  int64_t AnchorIndex(const FeatureWindow& window) const;

  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
  int32_t outputCount;
  int32_t binCount = kFeatureBinCount;
  const int16_t* table;
  int32_t binShift = kFeatureBinShift;
};

// Two rectangles along the first axis. Vertical: first split = height (upper),
// cross = width. Horizontal: first split = width (left), cross = height.
class RivetFeatureTwoAdjacent : public RivetFeature {
 public:
  int32_t GetSize2() const override { return size2; }
  int32_t GetSize3() const override { return 0; }
  int32_t NormShift() const { return normShift; }
  int32_t UnitSize() const { return unitSize; }
  int32_t Units1() const { return units1; }
  int32_t Units2() const { return units2; }
  int32_t WeightA() const { return weightA; }
  int32_t WeightAB() const { return weightAB; }
  int32_t WeightB() const { return weightB; }

 protected:
  // The direction is not stored in the object, so a derived class must pass the same value of
  // vertical here and to WeightedSum.
  RivetFeatureTwoAdjacent(int32_t x, int32_t y, int32_t width, int32_t height, int32_t size2, const int16_t* table,
                          int32_t outputCount, bool vertical);
  int64_t WeightedSum(const FeatureWindow& window, bool vertical) const;

  // Extent of the second rectangle along the split axis; the first one's is height or width. A
  // vertical pair of width 16, height 8 and size2 8 covers 16 x 16 pixels.
  int32_t size2;
  // This and the values below have no setters, so they stay as construction leaves them and
  // concurrent readers need no lock.
  int32_t normShift = 0;
  int32_t unitSize = 0;
  int32_t units1 = 0;
  int32_t units2 = 0;
  // Two adjoining rectangles share a border, which leaves three border lines along the split axis
  // instead of four, and three weights.
  int32_t weightA = 0;
  int32_t weightAB = 0;
  int32_t weightB = 0;
};

class RivetFeatureThreeAdjacent : public RivetFeature {
 public:
  int32_t GetSize2() const override { return size2; }
  int32_t GetSize3() const override { return size3; }
  int32_t NormShift() const { return normShift; }
  int32_t UnitSize() const { return unitSize; }
  int32_t WeightA() const { return weightA; }
  int32_t WeightAB() const { return weightAB; }
  int32_t WeightBC() const { return weightBC; }
  int32_t WeightC() const { return weightC; }

 protected:
  RivetFeatureThreeAdjacent(int32_t x, int32_t y, int32_t width, int32_t height, int32_t size2, int32_t size3,
                            const int16_t* table, int32_t outputCount, bool vertical);
  int64_t WeightedSum(const FeatureWindow& window, bool vertical) const;

  // The three extents may differ: a vertical triple with height 2, size2 1 and size3 4 is 7 rows
  // tall.
  int32_t size2;
  int32_t size3;
  int32_t normShift = 0;
  int32_t unitSize = 0;
  int32_t units1 = 0;
  int32_t units2 = 0;
  // Unlike units1 and units2 of the pair class, the unit counts of this class have no public
  // accessors.
  int32_t units3 = 0;
  int32_t weightA = 0;
  int32_t weightAB = 0;
  int32_t weightBC = 0;
  int32_t weightC = 0;
};

// 2 x 2 checkerboard around the anchor; width and height are the quadrant's.
class RivetFeatureCheckerboard : public RivetFeature {
 public:
  int32_t GetSize2() const override { return 0; }
  int32_t GetSize3() const override { return 0; }
  int32_t NormShift() const { return normShift; }

 protected:
  RivetFeatureCheckerboard(int32_t x, int32_t y, int32_t width, int32_t height, const int16_t* table,
                           int32_t outputCount);
  int64_t WeightedSum(const FeatureWindow& window) const;

  // The quadrants are equal in area, so no weights are kept per rectangle. There is no default
  // value, so the constructor has to set this one.
  int32_t normShift;
};

// Stacked rectangles keep their order in a left-right mirror, so this class needs no mirrored
// counterpart.
class RivetFeatureVertical2Adjacent final : public RivetFeatureTwoAdjacent {
 public:
  RivetFeatureVertical2Adjacent(int32_t x, int32_t y, int32_t width, int32_t height, int32_t size2,
                                const int16_t* table, int32_t outputCount);
  int32_t ComputeBin(const FeatureWindow& window) const override;
  const char* GetName() const override;
};

class RivetFeatureHorizontal2Adjacent final : public RivetFeatureTwoAdjacent {
 public:
  RivetFeatureHorizontal2Adjacent(int32_t x, int32_t y, int32_t width, int32_t height, int32_t size2,
                                  const int16_t* table, int32_t outputCount);
  int32_t ComputeBin(const FeatureWindow& window) const override;
  const char* GetName() const override;
};

// Mirror image of a horizontal pair: same rectangles, response negated.
class RivetFeatureHorizontal2AdjacentMrr final : public RivetFeatureTwoAdjacent {
 public:
  RivetFeatureHorizontal2AdjacentMrr(int32_t x, int32_t y, int32_t width, int32_t height, int32_t size2,
                                     const int16_t* table, int32_t outputCount);
  // Negating the response is not the same as reading the table backwards: 64 falls in bin 17 and
  // -64 in bin 15, whereas the reversed index would be 31 - 17 = 14.
  int32_t ComputeBin(const FeatureWindow& window) const override;
  const char* GetName() const override;
};

class RivetFeatureVertical3Adjacent final : public RivetFeatureThreeAdjacent {
 public:
  RivetFeatureVertical3Adjacent(int32_t x, int32_t y, int32_t width, int32_t height, int32_t size2, int32_t size3,
                                const int16_t* table, int32_t outputCount);
  int32_t ComputeBin(const FeatureWindow& window) const override;
  const char* GetName() const override;
};

// The mirror image is again three rectangles in a row with the outer two exchanged, which this
// class can describe with swapped sizes.
class RivetFeatureHorizontal3Adjacent final : public RivetFeatureThreeAdjacent {
 public:
  RivetFeatureHorizontal3Adjacent(int32_t x, int32_t y, int32_t width, int32_t height, int32_t size2, int32_t size3,
                                  const int16_t* table, int32_t outputCount);
  int32_t ComputeBin(const FeatureWindow& window) const override;
  const char* GetName() const override;
};

class RivetFeature4Adjacent final : public RivetFeatureCheckerboard {
 public:
  RivetFeature4Adjacent(int32_t x, int32_t y, int32_t width, int32_t height, const int16_t* table,
                        int32_t outputCount);
  int32_t ComputeBin(const FeatureWindow& window) const override;
  const char* GetName() const override;
};

// Mirroring swaps the two columns of the checkerboard, so each quadrant takes the opposite sign.
// That equals negating the response around the same centre.
class RivetFeature4AdjacentMrr final : public RivetFeatureCheckerboard {
 public:
  RivetFeature4AdjacentMrr(int32_t x, int32_t y, int32_t width, int32_t height, const int16_t* table,
                           int32_t outputCount);
  int32_t ComputeBin(const FeatureWindow& window) const override;
  const char* GetName() const override;
};

}  // namespace Calder
