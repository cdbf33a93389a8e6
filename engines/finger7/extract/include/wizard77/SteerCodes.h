// The steered step choice of every pixel of a level-0 directional plane for
// the four walk kinds of one trace direction, read by walks that run many
// steps over the same pixels.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "wizard77/CBase.h"

namespace wizard77 {

// Walk kind k = 2 * side + toward maximum, side 0 stepping along d and 1
// along d + 4. A pixel's code holds 2 bits per kind at bit 2k: 0 ahead, 1
// the clockwise neighbour of ahead, 2 the counter-clockwise one, whichever
// is darkest (brightest toward the maximum), ties to ahead, then
// counter-clockwise; 3 on the plane's border, where no walk steps. Codes
// are kept as cells, code << 8 | the pixel's plane byte, so that a walk reads
// where to go and what it stands on in one load.
// Threads: read-only after construction, except Cover on a deferred plane's
// codes, which needs one thread at a time; otherwise one object may serve
// several threads at once.
class SteerCodes {
 public:
  // Tag of the constructor that writes no code until Cover asks for it.
  struct Deferred {};
  // Codes of the pixels in columns x0..x1 and rows y0..y1 (clipped to the
  // plane); no other pixel may be read.
  SteerCodes(const CBase& codex, const std::uint8_t* plane, std::int32_t d, std::int32_t x0, std::int32_t y0,
             std::int32_t x1, std::int32_t y1);
  // Every pixel of the plane.
  SteerCodes(const CBase& codex, const std::uint8_t* plane, std::int32_t d);
  // Room for every pixel of the plane, codes written only as Cover reaches
  // them; the plane must not change while the object lives.
  SteerCodes(const CBase& codex, const std::uint8_t* plane, std::int32_t d, Deferred);

  // Writes the codes of the tiles that meet columns x0..x1 and rows y0..y1
  // (clipped to the plane) and were not yet written; only for deferred codes.
  void Cover(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1);
  // Whether every code is written (always for codes not deferred).
  bool Complete() const { return unwritten_ == 0; }

  std::uint32_t At(std::int32_t index) const { return Cell(index) >> 8; }
  std::uint32_t Cell(std::int32_t index) const { return cells_[static_cast<std::size_t>(index - base_)]; }
  // The cells from the first row of the box on: Cells()[index - Base()] is Cell(index).
  const std::uint16_t* Cells() const { return cells_.get(); }
  std::int32_t Base() const { return base_; }
  static std::uint32_t Choice(std::uint32_t code, std::int32_t kind) { return (code >> (2 * kind)) & 3u; }
  static bool IsBorder(std::uint32_t code) { return code == 0xFF; }
  static bool IsBorderCell(std::uint32_t cell) { return cell >= 0xFF00; }
  // Index steps of kind's choices 0..2, then 0 for the border.
  const std::array<std::int32_t, 4>& Steps(std::int32_t kind) const { return steps_[static_cast<std::size_t>(kind)]; }

 private:
  // Cells 0xFF00 | value of the box's pixels on the plane's border.
  void WriteBorderCells(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1);
  // Cells of the box's pixels, already clipped to the plane.
  void WriteBox(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1);
  // The probe offsets and walk steps of direction d.
  void SetSteps(const CBase& codex, std::int32_t d);
  // Writes the tiles tx0..tx1 of tile row ty whose bits in word are clear.
  void WriteTiles(std::int32_t ty, std::int32_t tx0, std::int32_t tx1, std::uint64_t& word);

  // Side of the square tiles Cover writes at a time.
  static constexpr std::int32_t kTile = 32;

  const std::uint8_t* plane_;
  std::int32_t width_, height_;
  std::unique_ptr<std::uint16_t[]> cells_;
  std::int32_t base_ = 0;
  std::array<std::array<std::int32_t, 4>, 4> steps_{};
  // Probe offsets per kind side: ahead, clockwise, counter-clockwise.
  std::array<std::array<std::int32_t, 3>, 2> probe_{};
  // Deferred codes: per tile row, words of 64 written bits (bit t % 64 of
  // word t / 64 for tile t of the row); tiles still unwritten.
  std::int32_t wordsAcross_ = 0;
  std::vector<std::uint64_t> written_;
  std::size_t unwritten_ = 0;
};

}  // namespace wizard77
