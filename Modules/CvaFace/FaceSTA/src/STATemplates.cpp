/*
 * Turns a face image and its eye positions into ternary codes for a gallery or a probe, writes and
 * reads both as byte records, and adds up the match results of the two. Both sides start from
 * makeBilevelFace; the gallery keeps packed codes of selected blocks, the probe a bit image for
 * several eye scales with codes derived from it. Records hold no configuration, so reading needs
 * the same list in the same order as writing. Each read builds fresh objects and replaces the old
 * ones last, so a throw leaves the template as it was.
 */
#include "sta/STATemplates.h"

#include "rd/BError.h"
#include "rd/BLengthRestrictedMap.h"
#include "sta/STAMatcher.h"

#include <cmath>
#include <cstring>

namespace RD {

namespace {

// Least significant byte first on any machine: 258 is stored as 2, 1, 0, 0. The unsigned copy lets
// negative values pass through as their bit pattern.
void putInt32(uint8_t* p, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(u >> (8 * k));
}

// Inverse of putInt32. Each byte is widened to uint32_t before its shift, since a byte promoted to
// int could run into the sign bit at 24.
int32_t getInt32(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
}

template <class Grid>
size_t sizeOfGrids(const std::vector<Grid>& grids) {
  size_t n = 0;
  for (const Grid& g : grids) n += g.size();
  return n;
}

// Every grid's write returns its byte count, which places the next grid. Nothing is checked
// against the buffer's end: the caller must provide at least sizeOfGrids bytes.
template <class Grid>
size_t writeGrids(const std::vector<Grid>& grids, uint8_t* buffer) {
  size_t at = 0;
  for (const Grid& g : grids) at += g.write(buffer + at);
  return at;
}

// One single grid per configuration, back to back from the start of the
// buffer; bytes after the last grid (a matcher slot's padding) are not read.
template <class Grid>
std::vector<Grid> readGrids(const uint8_t* buffer, size_t length, const STAConfigList& engine) {
  std::vector<Grid> fresh(static_cast<size_t>(engine.nConfigs()));
  size_t at = 0;
  // A grid's start is known only from the end of the one before it, so the grids must be read in
  // order, each with its own configuration.
  for (int i = 0; i < engine.nConfigs(); ++i) at += fresh[size_t(i)].read(buffer + at, length - at, engine.config(i));
  return fresh;
}

// Bytes of one packed code row of a grid cell.
int packedCodeBytes(const STAGridCell& cell) { return (cell.width / 4 + 3) / 4; }

}  // namespace

// ---- gallery ----

void selectBlocks(std::vector<STAGalleryBlock>& blocks, const std::vector<DVImage<uint8_t>>& values,
                  const STAConfig& config, int lo, int hi) {
  BLengthRestrictedMap<size_t> mostUniform(config.dropCount);
  for (size_t k = 0; k < blocks.size(); ++k) {
    // Cells not in use are excluded before any counting, so they never enter mostUniform.
    if (!config.grid[int(k)].use) {
      blocks[k].excluded = 1;
      continue;
    }
    const DVImage<uint8_t>& v = values[k];
    int uniform = 0;
    for (int n = 0; n < v.count(); ++n) uniform += v.data()[n] <= lo || v.data()[n] >= hi;
    // The limit is truncated to an integer: 14 values and a fraction of 0.9 give 12.6, so 12
    // uniform values already exclude the block. A block without values has 0 >= 0 and is excluded
    // too.
    if (uniform >= static_cast<int>(config.maxUniformFraction * float(v.count())))
      blocks[k].excluded = 1;
    else
      mostUniform.insert(float(uniform), k);
  }
  // Blocks that passed the fraction test but are still held in the map after all inserts are
  // dropped as well.
  for (int e = 0; e < mostUniform.count(); ++e) blocks[mostUniform.getValue(e)].excluded = 1;
}

STASingleGridGalleryTemplate::STASingleGridGalleryTemplate(const BImage<BColorPixel>& image, const STAEyePair& eyes,
                                                           const STAConfig& config) {
  STAWorkImages work;
  const BImage<uchar> b = makeBilevelFace(image, eyes, config, work);
  DVImage<uint8_t>& g = work.blockSums;
  DVIntegrate4x4(b, g);
  ditherTo15(g.data(), g.width(), g.height());
  cols = config.grid.cols();
  rows = config.grid.rows();
  blocks.resize(size_t(config.grid.size()));
  std::vector<DVImage<uint8_t>> values(blocks.size());
  for (int k = 0; k < config.grid.size(); ++k) {
    const STAGridCell& cell = config.grid[k];
    STAGalleryBlock& block = blocks[size_t(k)];
    block.x = static_cast<int16_t>(cell.x);
    block.y = static_cast<int16_t>(cell.y);
    DVImage<uint8_t>& v = values[size_t(k)];
    v.resize(cell.width / 4, cell.height / 4);
    for (int r = 0; r < v.height(); ++r)
      for (int c = 0; c < v.width(); ++c) {
        const int gx = cell.x / 4 + c, gy = cell.y / 4 + r;
        // Positions outside the sums read as 0, which selectBlocks counts as uniform, so a block
        // lying mostly off the image tends to be excluded.
        v.at(c, r) = gx >= 0 && gy >= 0 && gx < g.width() && gy < g.height() ? g.at(gx, gy) : 0;
      }
  }
  // Must run before quantiseTernary, which works on the values in place: the limits 0 and 15 refer
  // to the dithered sums, not to ternary codes.
  selectBlocks(blocks, values, config, 0, 15);
  for (size_t k = 0; k < blocks.size(); ++k) {
    if (blocks[k].excluded) continue;
    quantiseTernary(values[k].data(), values[k].count());
    blocks[k].codes = packCodes2(values[k]);
  }
}

// Must agree with write: 4 length bytes, a flag per block, and codes only for blocks kept. Three
// blocks, one excluded, with 14 code bytes each take 4 + 3 + 28 = 35.
size_t STASingleGridGalleryTemplate::size() const {
  size_t n = 4;
  for (const STAGalleryBlock& b : blocks) n += 1 + (b.excluded ? 0 : size_t(b.codes.count()));
  return n;
}

size_t STASingleGridGalleryTemplate::write(uint8_t* buffer) const {
  // The first 4 bytes stay free until the end is known; the length put there counts these 4 bytes
  // too.
  size_t at = 4;
  for (const STAGalleryBlock& b : blocks) {
    buffer[at++] = b.excluded ? 1 : 0;
    if (b.excluded) continue;
    if (b.codes.count() > 0) std::memcpy(buffer + at, b.codes.data(), size_t(b.codes.count()));
    at += size_t(b.codes.count());
  }
  putInt32(buffer, static_cast<int32_t>(at));
  return at;
}

size_t STASingleGridGalleryTemplate::read(const uint8_t* buffer, size_t length, const STAConfig& config) {
  if (length < 4) throwText("STA gallery record needs 4 length bytes, %zu left\n", length);
  const int32_t stored = getInt32(buffer);
  STASingleGridGalleryTemplate fresh;
  fresh.cols = config.grid.cols();
  fresh.rows = config.grid.rows();
  fresh.blocks.resize(size_t(config.grid.size()));
  size_t at = 4;
  for (int k = 0; k < config.grid.size(); ++k) {
    const STAGridCell& cell = config.grid[k];
    STAGalleryBlock& block = fresh.blocks[size_t(k)];
    // Positions come from the configuration, as the record holds only flags and codes.
    block.x = static_cast<int16_t>(cell.x);
    block.y = static_cast<int16_t>(cell.y);
    if (at >= length) throwText("STA gallery record of %zu bytes ends before block %d of %d\n", length, k, config.grid.size());
    const uint8_t flag = buffer[at++];
    if (flag > 1) throwText("STA gallery block %d has the flag %d\n", k, int(flag));
    block.excluded = flag;
    if (flag) continue;
    // Four codes share a byte, rounded up: a cell 28 wide has 7 codes per row and takes 2 bytes.
    const int rowBytes = packedCodeBytes(cell), codeRows = cell.height / 4;
    const size_t need = size_t(rowBytes) * size_t(std::max(codeRows, 0));
    // The check before the flag was read ensures at <= length, so this unsigned difference cannot
    // wrap.
    if (length - at < need)
      throwText("STA gallery block %d needs %zu code bytes, %zu left\n", k, need, length - at);
    block.codes.resize(rowBytes, codeRows);
    if (need > 0) std::memcpy(block.codes.data(), buffer + at, need);
    at += need;
  }
  // The stored length is not used to find the blocks; it must equal the end reached through the
  // flags and cell sizes, which catches a record written for another grid.
  if (stored < 0 || size_t(stored) != at)
    throwText("STA gallery record length %d, its blocks end at %zu\n", stored, at);
  *this = std::move(fresh);
  return at;
}

STAGalleryTemplate::STAGalleryTemplate(const BImage<BColorPixel>& image, const STAEyePair& eyes,
                                       const STAConfigList& engine) {
  for (int i = 0; i < engine.nConfigs(); ++i) grids.emplace_back(image, eyes, engine.config(i));
}

size_t STAGalleryTemplate::size() const { return sizeOfGrids(grids); }
size_t STAGalleryTemplate::write(uint8_t* buffer) const { return writeGrids(grids, buffer); }

size_t STAGalleryTemplate::read(const uint8_t* buffer, size_t length, const STAConfigList& engine) {
  grids = readGrids<STASingleGridGalleryTemplate>(buffer, length, engine);
  // Returns the whole length given, padding included, unlike the single-grid read, which returns
  // the bytes it used.
  return length;
}

// ---- probe ----

namespace {

// Window sums, requantisation, phase tiles, ternary codes, overlapped packing.
void codesFromBilevel(const uint8_t* b, int w, int h, DVImage<uint8_t>& sums, DVImage<uint8_t>& codes) {
  // The input is copied because the window sums and the dithering work in place. AlignData then
  // moves the result to codes, where the last two steps overwrite it, so their order is fixed.
  sums.resize(w, h);
  std::memcpy(sums.data(), b, size_t(w) * size_t(h));
  windowSums4x4(sums.data(), w, h);
  ditherTo15(sums.data(), w, h);
  codes.resize(w, h);
  AlignData(sums.data(), codes.data(), w, h);
  quantiseTernary(codes.data(), codes.count());
  packOverlapped(codes.data(), w, h);
}

void columnsOfCodes(const DVImage<uint8_t>& codes, std::vector<uint8_t>& columns) {
  // Kernels such as rowErrorsAtColumns load 8 bytes from a row on, which near the bottom of the
  // last column reaches up to 7 bytes past the codes; the 16 extra bytes keep such loads inside
  // the vector.
  columns.resize(size_t(codes.count()) + 16);
  STABlockMatcherCore15bitLUT::columnsOf(codes.data(), codes.width(), codes.height(), columns.data());
}

// Throws string literals, so a handler must catch const char*. A size of 0 passes.
void checkProbeSize(int w, int h) {
  if (w % 4 != 0) throw "w not divisible by 4 in STASingleGridProbeTemplate::STASingleGridProbeTemplate()\n";
  if (h % 4 != 0) throw "h not divisible by 4 in STASingleGridProbeTemplate::STASingleGridProbeTemplate()\n";
}

STABlock makeScale(const BImage<BColorPixel>& image, const STAEyePair& eyes, const STAConfig& config,
                   STAWorkImages& work) {
  STABlock block;
  const BImage<uchar> b = makeBilevelFace(image, eyes, config, work);
  checkProbeSize(b.width(), b.height());
  codesFromBilevel(b.data(), b.width(), b.height(), work.windowSums, block.codes);
  columnsOfCodes(block.codes, block.columns);
  // Packs the same bilevel image the codes were made from; only these bits are written to a
  // record, and rebuildCodes derives the rest from them.
  block.bits = packBits(b.data(), b.width(), b.height());
  return block;
}

}  // namespace

STABlock::STABlock(const BImage<BColorPixel>& image, const STAEyePair& eyes, const STAConfig& config) {
  STAWorkImages work;
  *this = makeScale(image, eyes, config, work);
}

// Needs bits to be set already, with the size this configuration gives. It shares codesFromBilevel
// with makeScale, so a change there affects new and restored probes alike.
void STABlock::rebuildCodes(const STAConfig& config) {
  const int w = config.width, h = config.height;
  checkProbeSize(w, h);
  DVImage<uint8_t> b(w, h), sums;
  unpackBits(bits, b.data(), w, h);
  codesFromBilevel(b.data(), w, h, sums, codes);
  columnsOfCodes(codes, columns);
}

// Moves both eyes along their line about the midpoint, which stays fixed: x positions 100 and 160
// with s = 1.1 become 97 and 163.
STAEyePair scaleEyes(const STAEyePair& eyes, float s) {
  const BPoint m((eyes.first.x + eyes.second.x) / 2, (eyes.first.y + eyes.second.y) / 2);
  return {m + (eyes.first - m) * s, m + (eyes.second - m) * s};
}

STASingleGridProbeTemplate::STASingleGridProbeTemplate(const BImage<BColorPixel>& image, const STAEyePair& eyes,
                                                       const STAConfig& config) {
  STAWorkImages work;
  scales.push_back(makeScale(image, eyes, config, work));
  // The unscaled block comes first, then the powers in rising order: scaleSteps 2 gives exponents
  // 0, -2, -1, 1, 2. With scaleSteps of 0 or less only the unscaled block remains.
  for (int k = -config.scaleSteps; k <= config.scaleSteps; ++k) {
    if (k == 0) continue;
    const float s = static_cast<float>(std::pow(double(config.scaleFactor), k));
    scales.push_back(makeScale(image, scaleEyes(eyes, s), config, work));
  }
}

size_t STASingleGridProbeTemplate::size() const {
  size_t n = 0;
  for (const STABlock& b : scales) n += 8 + size_t(b.bits.count());
  return n;
}

size_t STASingleGridProbeTemplate::write(uint8_t* buffer) const {
  size_t at = 0;
  for (const STABlock& b : scales) {
    putInt32(buffer + at, b.bits.width());
    putInt32(buffer + at + 4, b.bits.height());
    at += 8;
    if (b.bits.count() > 0) std::memcpy(buffer + at, b.bits.data(), size_t(b.bits.count()));
    at += size_t(b.bits.count());
  }
  return at;
}

namespace {

// Where one grid's probe record ends: every scale states its bit-image size,
// which must be the configuration's and fit the bytes left; throws as read
// does otherwise.
size_t probeRecordEnd(const uint8_t* buffer, size_t length, const STAConfig& config) {
  // Matches the number of scales the constructor makes, where a negative scaleSteps also leaves
  // one.
  const int count = 2 * std::max(config.scaleSteps, 0) + 1;
  const int rowBytes = (config.width + 7) / 8;
  size_t at = 0;
  for (int k = 0; k < count; ++k) {
    if (length - at < 8) throwText("STA probe scale %d needs 8 size bytes, %zu left\n", k, length - at);
    const int32_t w = getInt32(buffer + at), h = getInt32(buffer + at + 4);
    at += 8;
    // Comparing with the configuration before multiplying keeps arbitrary stored numbers, negative
    // ones included, out of the size computed next.
    if (w != rowBytes || h != config.height)
      throwText("STA probe scale %d of %dx%d bit bytes, the configuration has %dx%d\n", k, w, h, rowBytes,
                config.height);
    const size_t need = size_t(w) * size_t(h);
    if (length - at < need) throwText("STA probe scale %d needs %zu bit bytes, %zu left\n", k, need, length - at);
    at += need;
  }
  return at;
}

}  // namespace

size_t STASingleGridProbeTemplate::read(const uint8_t* buffer, size_t length, const STAConfig& config) {
  // Checks every scale before any is built, so the loop below can step over the size fields and
  // take the bits without further tests.
  const size_t end = probeRecordEnd(buffer, length, config);
  const int count = 2 * std::max(config.scaleSteps, 0) + 1;
  const int w = (config.width + 7) / 8, h = config.height;
  std::vector<STABlock> fresh(static_cast<size_t>(count));
  size_t at = 0;
  for (int k = 0; k < count; ++k) {
    at += 8;
    fresh[size_t(k)].bits = BImage<uchar>(buffer + at, w, h);
    // Can still throw when the configured size is not divisible by 4; scales is replaced only
    // after the loop.
    fresh[size_t(k)].rebuildCodes(config);
    at += size_t(w) * size_t(h);
  }
  scales = std::move(fresh);
  return end;
}

STAProbeTemplate::STAProbeTemplate(const BImage<BColorPixel>& image, const STAEyePair& eyes,
                                   const STAConfigList& engine)
    : engineM(&engine) {
  for (int i = 0; i < engine.nConfigs(); ++i) grids.emplace_back(image, eyes, engine.config(i));
}

size_t STAProbeTemplate::size() const { return sizeOfGrids(grids); }
size_t STAProbeTemplate::write(uint8_t* buffer) const { return writeGrids(grids, buffer); }

// Walks the size fields without building codes. Returns where the last grid ends, so padding after
// it is not counted.
size_t STAProbeTemplate::checkLayout(const uint8_t* buffer, size_t length, const STAConfigList& engine) {
  size_t at = 0;
  for (int i = 0; i < engine.nConfigs(); ++i) at += probeRecordEnd(buffer + at, length - at, engine.config(i));
  return at;
}

size_t STAProbeTemplate::read(const uint8_t* buffer, size_t length, const STAConfigList& engine) {
  grids = readGrids<STASingleGridProbeTemplate>(buffer, length, engine);
  // Set only once all grids were read, so grids and engineM change together.
  engineM = &engine;
  return length;
}

// The count checks come first because the loop indexes both templates and the configurations with
// one i. Failures are thrown as string literals; with no grids the sum is 0.
float STAProbeTemplate::compare(const STAGalleryTemplate& gallery, STAMatchGrid* lastGrid) const {
  if (!engineM) throw "No factory here\n";
  if (engineM->nConfigs() != gridCount()) throw "Wrong factory size\n";
  if (gallery.gridCount() != gridCount()) throw "Wrong size there\n";
  float sum = 0.0f;
  for (int i = 0; i < gridCount(); ++i) {
    const STAConfig& config = engineM->config(i);
    sum += config.matcher->matchGrid(gallery.grids[size_t(i)], grids[size_t(i)], config, lastGrid, 0);
  }
  return sum;
}

}  // namespace RD
