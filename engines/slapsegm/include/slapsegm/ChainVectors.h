// Integer vectors of the slap engine's extraction chain (histograms and
// projection profiles) with their filters, and the profile tools that split
// a profile into bands or valleys. A vector holds values for the window
// [lo, hi]; reads outside it are clamped, filters read their source through
// reflection at the window's ends. One thread per object.
#pragma once

#include <cstdint>
#include <memory>

namespace Nuvx::Slap {

struct CVect {
  CVect* link = nullptr;
  std::unique_ptr<int[]> bins;
  int capacity = 0;
  int hi = -1;
  int lo = 0;

  int clampIndex(int iA) const { return iA < lo ? lo : (iA > hi ? hi : iA); }
  int& at(int iA) { return bins[std::size_t(clampIndex(iA))]; }
  int at(int iA) const { return bins[std::size_t(clampIndex(iA))]; }
  // t inside the window, mirrored once at either end, else the nearer end.
  int reflect(int tA) const;
  bool empty() const { return !bins || hi < lo; }
};

// 0, or -1 (vector left empty) when the storage cannot be had.
int Alloc(CVect& vA, int nA);
void Free(CVect& vA);
void Clear(CVect& vA);
void ZeroFrom(CVect& vA, int aA);
void ZeroTo(CVect& vA, int aA);
void Multiply(CVect& vA, const CVect& wA);
void Normalise(CVect& vA, int shiftA);
int LowerPercentile(const CVect& vA, int perMilleA);
int UpperPercentile(const CVect& vA, int perMilleA);
int PeakAbove(const CVect& vA, int& posA);
int ValleyBelow(const CVect& vA, int& posA);
void StretchTable(CVect& vA, int lowA, int highA);
void FillHoles(CVect& dstA, const CVect& srcA, int reachA);
void SmoothCos2(CVect& dstA, const CVect& srcA, int reachA);
void SmoothHistogram(CVect& vA, int reachA);
void BandPass(CVect& dstA, const CVect& srcA, int nA);
void Derivative(CVect& dstA, const CVect& srcA, int nA);

// The chain's eight vectors and the scalars of the profile tools.
class CHist {
public:
  CHist();
  CHist(const CHist&) = delete;
  CHist& operator=(const CHist&) = delete;

  int Alloc(int nA);
  void SetLength(int nA);
  void Free();

  int FindBands(int wantedA, int wMaxA, int wMinA);
  int FindValleys(int wantedA, int wMaxA, int wMinA);
  void PeakWalk(int& iA, int tA) const;
  void TroughWalk(int& iA, int tA) const;
  bool NextBand(int kA);

  CVect greyHist, greyAux, angleHist, angleAux;
  CVect profile, filtered, saved, weights;
  int minFiltered = 0, maxFiltered = 0, chosenThreshold = 0;
  int segStart = 0, segEnd = 0, profileLast = 0;

private:
  void saveFiltered();
};

}  // namespace Nuvx::Slap
