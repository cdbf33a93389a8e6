// Whether the grey image around a place shows fingerprint ridges: parallel
// dark lines at a print's period across the whole window, dark and light
// alike wide, as against pen strokes (thin dark lines far apart, or crossing
// at random) and blank or smudged paper.
#pragma once

#include <cstdint>
#include <vector>

namespace Nuvx::Slap {

class RidgeTexture {
public:
  // imageA: widthA x heightA grey pixels (dark ridges), periodA the ridge
  // period in its pixels that a print of usual size shows.
  RidgeTexture(const std::uint8_t* imageA, int widthA, int heightA, double periodA);

  // What the window about (xA, yA) holds: ridges; strokes (no ridges, yet
  // dark lines on light); or neither (flat, faint or smudged).
  enum class Kind : std::uint8_t { Flat = 0, Strokes = 1, Ridges = 2 };
  Kind At(int xA, int yA) const;

  // The kind of each cell of a grid of cellA x cellA pixels, for the cells
  // where areaA (the grid's size, may be null) is not 0 (Flat elsewhere); a
  // cell whose window runs off the image takes the nearest window that fits.
  std::vector<std::uint8_t> CellFlags(int cellA, int cellsWideA, int cellsHighA, const std::uint8_t* areaA) const;

  // The cells of mapA (a grid of cellA x cellA pixels) that lie beyond the
  // reach of ridges and among strokes (writing, a card's print, stamps),
  // and the stroke cells joined to them short of the ridges, set to 0, and
  // so the pieces of the map holding no cell among ridges that are lines
  // along the fingers (nowhere three cells thick, half a tip long or more);
  // how many were.
  int ClearRidgeless(std::uint8_t* mapA, int cellA, int cellsWideA, int cellsHighA) const;

private:
  const std::uint8_t* imageM;
  int widthM, heightM;
  double periodM;
  int halfM;  // half the window's side
};

}  // namespace Nuvx::Slap
