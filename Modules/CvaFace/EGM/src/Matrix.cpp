#include "EGM/Matrix.h"

#include "core/Exception.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace wtmtx {

void Matrix::resetDimension(unsigned widthA, unsigned heightA) {
  if (std::uint64_t(widthA) * heightA > (std::uint64_t(1) << 28))
    throw std::length_error("Matrix: " + std::to_string(widthA) + "x" + std::to_string(heightA) + " is too large");
  std::vector<float>(std::size_t(widthA) * heightA).swap(valuesM);
  widthM = roiWidthM = widthA;
  heightM = roiHeightM = heightA;
  roiXM = roiYM = 0;
}

void Matrix::setRoi(unsigned xA, unsigned yA, unsigned widthA, unsigned heightA) {
  if (std::uint64_t(xA) + widthA > widthM || std::uint64_t(yA) + heightA > heightM)
    throw std::out_of_range("Matrix::setRoi: region outside the matrix");
  roiXM = xA, roiYM = yA, roiWidthM = widthA, roiHeightM = heightA;
}

float Matrix::value(unsigned xA, unsigned yA) const {
  if (xA >= roiWidthM || yA >= roiHeightM)
    throw kqxcp::Exception("Matrix::value(xPosA,yPosA): invalid arguments", __FILE__, __LINE__, "wtmtx::Matrix::value",
                           nullptr, kqxcp::Exception::noCodeC);
  return valuesM[std::size_t(roiYM + yA) * widthM + roiXM + xA];
}

}  // namespace wtmtx
