// STA gallery and probe templates: one single-grid part per configuration of
// the engine's list, in list order, and their blobs (no header, no count:
// the list gives the layout). The gallery keeps packed ternary codes of
// small blocks at fixed grid positions; the probe the bilevel face at the
// nominal and the neighbouring scales, from which it rebuilds the codes the
// matcher reads.
// Errors are thrown as plain texts ending in a line feed. A blob reader that
// fails leaves the template unchanged. Templates are values; a probe keeps a
// non-owning pointer to its list, which must outlive it. Construction and
// comparison may run on several threads with one list.
#pragma once

#include "recognition/DVImage.h"
#include "sta/STACoding.h"
#include "sta/STAConfig.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace RD {

class STAMatchGrid;

class STAGalleryBlock {
 public:
  DVImage<uint8_t> codes;  // packed, 4 codes per byte; empty when excluded
  uint8_t excluded = 0;
  int16_t x = 0, y = 0;
};

class STASingleGridGalleryTemplate {
 public:
  STASingleGridGalleryTemplate() = default;
  STASingleGridGalleryTemplate(const BImage<BColorPixel>& image, const STAEyePair& eyes, const STAConfig& config);

  size_t size() const;
  size_t write(uint8_t* buffer) const;
  // Reads one record of at most `length` bytes; returns the bytes used.
  size_t read(const uint8_t* buffer, size_t length, const STAConfig& config);

  int32_t cols = 0, rows = 0;
  std::vector<STAGalleryBlock> blocks;  // row-major
};

// Excludes masked and too uniform blocks (values <= lo or >= hi), then the
// dropCount most uniform of the rest; `values` are the blocks' unpacked codes.
void selectBlocks(std::vector<STAGalleryBlock>& blocks, const std::vector<DVImage<uint8_t>>& values,
                  const STAConfig& config, int lo, int hi);

class STAGalleryTemplate {
 public:
  STAGalleryTemplate() = default;
  STAGalleryTemplate(const BImage<BColorPixel>& image, const STAEyePair& eyes, const STAConfigList& engine);

  int gridCount() const { return static_cast<int>(grids.size()); }
  size_t size() const;
  size_t write(uint8_t* buffer) const;
  // One record per configuration of the engine; throws when the bytes do not
  // hold those records' layout (the template stays unchanged). Bytes after
  // the records (a matcher slot's padding) are not read.
  size_t read(const uint8_t* buffer, size_t length, const STAConfigList& engine);

  std::vector<STASingleGridGalleryTemplate> grids;
};

// The probe data of one scale: the whole canonical face.
class STABlock {
 public:
  STABlock() = default;
  STABlock(const BImage<BColorPixel>& image, const STAEyePair& eyes, const STAConfig& config);
  // codes from bits (the read path).
  void rebuildCodes(const STAConfig& config);

  DVImage<uint8_t> codes;  // W x H, aligned and overlapped
  BImage<uchar> bits;      // ceil(W / 8) x H
  // codes by columns (STABlockMatcherCore15bitLUT::columnsOf), made with
  // them, for the block search.
  std::vector<uint8_t> columns;
};

class STASingleGridProbeTemplate {
 public:
  STASingleGridProbeTemplate() = default;
  STASingleGridProbeTemplate(const BImage<BColorPixel>& image, const STAEyePair& eyes, const STAConfig& config);

  size_t size() const;
  size_t write(uint8_t* buffer) const;
  size_t read(const uint8_t* buffer, size_t length, const STAConfig& config);

  // Entry 0 the nominal scale, then exponents -scaleSteps .. +scaleSteps without 0.
  std::vector<STABlock> scales;
};

// The eye pair moved apart by s about its midpoint (truncating).
STAEyePair scaleEyes(const STAEyePair& eyes, float s);

class STAProbeTemplate {
 public:
  STAProbeTemplate() = default;
  STAProbeTemplate(const BImage<BColorPixel>& image, const STAEyePair& eyes, const STAConfigList& engine);

  int gridCount() const { return static_cast<int>(grids.size()); }
  const STAConfigList* engine() const { return engineM; }
  size_t size() const;
  size_t write(uint8_t* buffer) const;
  size_t read(const uint8_t* buffer, size_t length, const STAConfigList& engine);
  // Throws as read does when the bytes do not hold the records' layout; reads
  // the stated sizes only, without rebuilding the codes. Returns the bytes
  // the records take.
  static size_t checkLayout(const uint8_t* buffer, size_t length, const STAConfigList& engine);

  // Sum of the configurations' grid scores; lastGrid (optional) ends with the
  // last configuration's match grid. Throws "No factory here\n", "Wrong
  // factory size\n", "Wrong size there\n".
  float compare(const STAGalleryTemplate& gallery, STAMatchGrid* lastGrid = nullptr) const;

  std::vector<STASingleGridProbeTemplate> grids;

 private:
  const STAConfigList* engineM = nullptr;
};

}  // namespace RD
