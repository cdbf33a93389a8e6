#include "recognition/Feature.h"

#include "rd/BBits.h"
#include "rd/BError.h"
#include "recognition/PatchDescription.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace RD {
namespace {

// With texture weighting the second half of the blocks are texture maps;
// otherwise every block is a feature block.
size_t featureBlockCount(const CPatchDescription& p, size_t blockCount) {
  return p.textureWeight > 0.0f ? blockCount / 2 : blockCount;
}

void checkBits(int b) {
  if (b != 1 && b != 2 && b != 4 && b != 8) throwText("Bits per pixel %d not supported in CFeature\n", b);
}

int32_t readCount(std::istream& in, int64_t& bytesLeft) {
  if (bytesLeft < 4) throw "Short feature stream\n";
  unsigned char le[4];
  in.read(reinterpret_cast<char*>(le), 4);
  if (in.gcount() != 4) throw "Short feature stream\n";
  bytesLeft -= 4;
  return static_cast<int32_t>(uint32_t{le[0]} | uint32_t{le[1]} << 8 | uint32_t{le[2]} << 16 | uint32_t{le[3]} << 24);
}

CBlockImage readBlock(std::istream& in, int64_t& bytesLeft, int w, int h) {
  if (int64_t{w} * h > bytesLeft) throw "Short feature stream\n";
  CBlockImage block;
  block.read(in, w, h);
  bytesLeft -= int64_t{w} * h;
  return block;
}

// A block of packed rows unpacked to one value per byte, `width` values per row.
CBlockImage unpacked(const CBlockImage& block, int width, int bits) {
  CBlockImage out(width, block.height());
  if (out.count() > 0) unpackBits(block.data(), out.data(), width, block.height(), bits);
  return out;
}

}  // namespace

float& secondBlockWeight() {
  static float weight = 0.5f;
  return weight;
}

uint8_t windowTexture(const BImage<float>& img, int x0, int y0, int w, int h) {
  float s = 0.0f;
  for (int y = y0 + 1; y <= y0 + h - 2; ++y)
    for (int x = x0 + 1; x <= x0 + w - 2; ++x) {
      const float c = img.at(x, y);
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if (dx != 0 || dy != 0) s += std::fabs(c - img.at(x + dx, y + dy));
    }
  return static_cast<uint8_t>(static_cast<int>(s / static_cast<float>(w * h) * 0.5f));
}

CFeature::CFeature(const BImage<float>& image, const CPatchDescription* patchA, bool probeA, int scale,
                   int reserved)
    : positions(&patchA->cutter->positions(probeA)),
      origin(patchA->cutter->origin(probeA)),
      patch(patchA),
      probe(probeA) {
  const CPatchDescription& p = *patch;
  const int b = p.storedBits();
  checkBits(b);
  if (p.twoBit && p.width != 8 && p.width != 12 && p.width != 16 && p.width != 24)
    throw "Works only with widths (8,12,16,24)\n";
  BImage<float> cut;
  BPoint leftTop, rightBottom;
  p.cutter->cut(cut, image, probe, leftTop, rightBottom, scale, reserved, 0.0f);
  std::vector<BImage<float>> outputs;
  if (p.transformator)
    p.transformator->transform(outputs, cut, scale);
  else
    outputs.push_back(cut);
  for (const BImage<float>& output : outputs) {
    const BImage<float> kept =
        probe ? output
              : output.crop(p.marginX, p.marginY, output.width() - p.marginX, output.height() - p.marginY);
    BImage<uchar> bytes = BImage<uchar>::fromFloat(kept);
    if (b != 8) {
      bytes.removeBits(b, false);
      if (!probe)
        bytes = BImage<uchar>::packBits(bytes, b);
      else if (p.twoBit)
        bytes.transformRows();
    }
    blocks.emplace_back(bytes);
  }
  if (p.textureWeight > 0.0f) {
    for (const BImage<float>& output : outputs) {
      if (!probe) {
        CBlockImage map(1, 1);
        map.at(0, 0) = windowTexture(output, p.marginX, p.marginY, p.width, p.height);
        blocks.push_back(std::move(map));
        continue;
      }
      CBlockImage map(2 * p.marginX + 1, 2 * p.marginY + 1);
      for (int y = 0; y <= 2 * p.marginY; ++y)
        for (int x = 0; x <= 2 * p.marginX; ++x) map.at(x, y) = windowTexture(output, x, y, p.width, p.height);
      blocks.push_back(std::move(map));
    }
  }
}

CFeature::CFeature(std::istream& in, int64_t& bytesLeft, const CPatchDescription* patchA, bool probeA)
    : positions(&patchA->cutter->positions(probeA)),
      origin(patchA->cutter->origin(probeA)),
      patch(patchA),
      probe(probeA) {
  const CPatchDescription& p = *patch;
  const int b = p.storedBits();
  checkBits(b);
  int64_t left = bytesLeft;
  const int32_t count = readCount(in, left);
  const int32_t most = p.textureWeight > 0.0f ? 4 : 2;
  if (count < 0 || count > most || (p.textureWeight > 0.0f && count % 2 != 0))
    throwText("Feature stream holds %d blocks, at most %d expected\n", count, most);
  const int featureBlocks = static_cast<int>(featureBlockCount(p, static_cast<size_t>(count)));
  int storedWidth = 0, storedHeight = 0, pixelWidth = 0;
  p.blockGeometry(storedWidth, storedHeight, pixelWidth, probe);
  for (int k = 0; k < count; ++k) {
    if (k >= featureBlocks) {
      blocks.push_back(probe ? readBlock(in, left, 2 * p.marginX + 1, 2 * p.marginY + 1) : readBlock(in, left, 1, 1));
    } else if (probe && b != 8) {
      CBlockImage block = unpacked(readBlock(in, left, storedWidth, storedHeight), pixelWidth, b);
      if (p.twoBit) block.toSliding2bit();
      blocks.push_back(std::move(block));
    } else {
      blocks.push_back(readBlock(in, left, storedWidth, storedHeight));
    }
  }
  bytesLeft = left;
}

void CFeature::swap(CFeature& other) noexcept {
  std::swap(positions, other.positions);
  std::swap(origin, other.origin);
  std::swap(patch, other.patch);
  std::swap(score, other.score);
  std::swap(probe, other.probe);
  blocks.swap(other.blocks);
}

void CFeature::write(std::ostream& out) const {
  const int32_t n = static_cast<int32_t>(blocks.size());
  const unsigned char le[4] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                               static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
  out.write(reinterpret_cast<const char*>(le), 4);
  const int b = patch->storedBits();
  const size_t featureBlocks = featureBlockCount(*patch, blocks.size());
  for (size_t k = 0; k < blocks.size(); ++k) {
    const CBlockImage& block = blocks[k];
    if (k >= featureBlocks || !probe || b == 8) {
      block.write(out, false);
    } else if (patch->twoBit) {
      for (int y = 0; y < block.height(); ++y)
        for (int x = 0; x < block.width(); x += 4) out.put(static_cast<char>(block.at(x, y)));
    } else {
      block.packed(b).write(out, false);
    }
  }
}

BPoint CFeature::getLeftTop() const { throw "Missing compiler option STOREDEBUGINFO in getLeftTop\n"; }
BPoint CFeature::getRightBottom() const { throw "Missing compiler option STOREDEBUGINFO in getRightBottom\n"; }
BPoint CFeature::getLastPos() const { throw "Missing compiler option STOREDEBUGINFO in getLastPos\n"; }
void CFeature::getCorrelationField() const { throw "Missing compiler option STOREDEBUGINFO in getCorrelationField\n"; }

float CFeature::compare(const CFeature& gallery) {
  if (score > 0.0f) return score;
  if (blocks.empty() || gallery.blocks.empty()) return 0.0f;
  const CPatchDescription& p = *patch;
  float s;
  if (p.coarseCandidates == 1) {
    const bool twoBlocks = blocks.size() == 2 || blocks.size() == 4;
    if (!p.twoBit && p.bits != 8) {
      CFeature copy(gallery);
      for (size_t k = 0; k < copy.blocks.size() && k < 2; ++k) copy.blocks[k] = unpacked(copy.blocks[k], p.width, p.bits);
      s = twoBlocks ? twoBlockSearch(copy) : singleBlockSearch(copy);
    } else {
      s = twoBlocks ? twoBlockSearch(gallery) : singleBlockSearch(gallery);
    }
  } else {
    s = comparatorSearch(gallery, BPoint(0, 0));
  }
  score = s;
  if (p.twoBit || p.bits == 2) {
    score = 2.0f * (100.0f * score - 99.0f - 0.5f);
    if (score <= 0.0f) score = 0.0f;
  }
  return score;
}

float CFeature::comparatorSearch(const CFeature& gallery, const BPoint& offset) {
  const CPatchDescription& p = *patch;
  const size_t n = static_cast<size_t>(std::max(p.coarseCandidates, 0));
  const BPoint g = gallery.origin + offset;
  auto at = [&](const BPoint& shift) { return p.comparator->compare(blocks, shift + offset, gallery.blocks, g); };
  float best = 0.0f;
  BPoint bestShift(0, 0);
  std::vector<std::pair<float, BPoint>> candidates;
  size_t lowest = 0;
  auto findLowest = [&] {
    lowest = 0;
    for (size_t i = 1; i < candidates.size(); ++i)
      if (candidates[i].first < candidates[lowest].first) lowest = i;
  };
  for (const BPoint& s : *positions) {
    const float v = at(s);
    if (candidates.size() < n) {
      candidates.emplace_back(v, s);
      if (candidates.size() == n) findLowest();
    } else if (n > 0 && v > candidates[lowest].first) {
      candidates[lowest] = {v, s};
      findLowest();
    }
    if (v > best) {
      best = v;
      bestShift = s;
    }
  }
  auto refine = [&](const BPoint& c) {
    for (int y = std::max(c.y - 1, 0); y <= std::min(c.y + 1, 2 * p.marginY); ++y)
      for (int x = std::max(c.x - 1, 0); x <= std::min(c.x + 1, 2 * p.marginX); ++x) best = std::max(best, at({x, y}));
  };
  for (const auto& candidate : candidates) refine(candidate.second);
  if (p.fixedGrid) refine(bestShift);
  score = best;
  return best;
}

namespace {

// The probe block 0 and the gallery block 0 must fit the patch before a
// core search reads them without checks.
void checkCoreBlocks(const CPatchDescription& p, const CBlockImage& probeBlock, const CBlockImage& galleryBlock) {
  const int galleryRowBytes = p.twoBit ? p.width / 4 : p.width;
  if (p.marginX < 1 || p.marginY < 1 || probeBlock.width() != p.width + 2 * p.marginX ||
      probeBlock.height() != p.height + 2 * p.marginY || galleryBlock.width() != galleryRowBytes ||
      galleryBlock.height() != p.height)
    throwText("Blocks %dx%d and %dx%d do not fit patch %dx%d with margins %d,%d in CFeature::compare\n",
              probeBlock.width(), probeBlock.height(), galleryBlock.width(), galleryBlock.height(), p.width, p.height,
              p.marginX, p.marginY);
}

}  // namespace

float CFeature::singleBlockSearch(const CFeature& gallery) const {
  const CPatchDescription& p = *patch;
  const CBlockImage& P = blocks[0];
  const CBlockImage& G = gallery.blocks[0];
  checkCoreBlocks(p, P, G);
  const int d = P.width();
  auto sad = [&](int x, int y) { return p.coreMatcher->sumAbsDiff(P.data() + y * d + x, G.data(), d, p.width, p.height); };
  int32_t best = 100000000;
  int bx = 1, by = 1;
  for (int y = 1; y < 2 * p.marginY; y += 2)
    for (int x = 1; x < 2 * p.marginX; x += 2) {
      const int32_t v = sad(x, y);
      if (v < best) {
        best = v;
        bx = x;
        by = y;
      }
    }
  for (int y = by - 1; y <= by + 1; ++y)
    for (int x = bx - 1; x <= bx + 1; ++x) best = std::min(best, sad(x, y));
  return 1.0f - static_cast<float>(best) / static_cast<float>(p.width * p.height * 256);
}

float CFeature::twoBlockSearch(const CFeature& gallery) const {
  const CPatchDescription& p = *patch;
  const CBlockImage& P = blocks[0];
  const CBlockImage& G = gallery.blocks[0];
  checkCoreBlocks(p, P, G);
  const int d = P.width();
  auto sad = [&](int x, int y) { return p.coreMatcher->sumAbsDiff(P.data() + y * d + x, G.data(), d, p.width, p.height); };
  int bx = p.marginX, by = p.marginY;
  int32_t best = sad(bx, by);
  for (int y = 1; y < 2 * p.marginY; y += 2)
    for (int x = 1; x < 2 * p.marginX; x += 2) {
      const int32_t v = sad(x, y);
      if (v < best) {
        best = v;
        bx = x;
        by = y;
      }
    }
  const int cx = bx, cy = by;
  for (int y = cy - 1; y <= cy + 1; ++y)
    for (int x = cx - 1; x <= cx + 1; ++x) {
      const int32_t v = sad(x, y);
      if (v < best) {
        best = v;
        bx = x;
        by = y;
      }
    }
  if (blocks.size() < 2 || gallery.blocks.size() < 2) throw "bad1\n";
  checkCoreBlocks(p, blocks[1], gallery.blocks[1]);
  const int32_t s2 =
      p.coreMatcher->sumAbsDiff(blocks[1].data() + by * d + bx, gallery.blocks[1].data(), d, p.width, p.height);
  const float L = secondBlockWeight();
  float s = 1.0f - (static_cast<float>(s2) * L + static_cast<float>(best)) /
                       (static_cast<float>(p.width * p.height * 256) * (1.0f + L));
  if (s <= 0.0f) std::cerr << "Score is : " << s << "\n";
  if (p.textureWeight > 0.0f && gallery.blocks.size() == 4) {
    const CBlockImage &t2 = blocks[2], &t3 = blocks[3];
    if (t2.width() <= bx || t2.height() <= by || t3.width() <= bx || t3.height() <= by ||
        gallery.blocks[2].count() < 1 || gallery.blocks[3].count() < 1)
      throw "Texture maps do not fit the patch in CFeature::compare\n";
    const float tg = (static_cast<float>(gallery.blocks[2].at(0, 0)) + gallery.blocks[3].at(0, 0)) / 2.0f;
    const float tp = (static_cast<float>(t2.at(bx, by)) + t3.at(bx, by)) / 2.0f;
    const float t = std::max(tg, tp) / 230.0f;
    const float a = p.textureWeight / 100.0f;
    s = s * (a + t * (1.0f - a));
  }
  return s;
}

}  // namespace RD
