/*
 * Instantiates the vector templates and manages the level arrays of the byte pyramid, whose
 * destructor frees them through release.
 */
#include "imaging-toolkit/Containers.h"

#include "imaging-toolkit/ImageT.h"

namespace Nuvx {

template class VecT<int>;
template class VecT<float>;
template class VecT<CComp>;
template class VecT<Coord2D<int>>;

TImagePyramid<uchar, uchar>::TImagePyramid() = default;

TImagePyramid<uchar, uchar>::~TImagePyramid() {
  release();
}

void TImagePyramid<uchar, uchar>::release() {
  delete[] auxLevelsM;
  auxLevelsM = nullptr;
  delete[] levelsM;
  levelsM = nullptr;
  levelCountM = 0;
}

ImageT<uchar>* TImagePyramid<uchar, uchar>::level(int iA) const {
  if (levelsM == nullptr) return nullptr;
  // An index outside 1 to levelCountM - 1 falls back to level 0.
  return iA > 0 && iA < levelCountM ? &levelsM[iA] : &levelsM[0];
}

}  // namespace Nuvx
