#include "finger6/Directions.h"

#include "finger7/MinutiaSet.h"

namespace finger6 {

int Direction80(int x0, int y0, int x1, int y1) {
  return finger7::DirectionCode(std::int16_t(x0), std::int16_t(y0), std::int16_t(x1), std::int16_t(y1));
}

int SignedDirection80(int x0, int y0, int x1, int y1) {
  const auto pack = [](int x, int y) { return std::uint32_t(std::uint16_t(x)) | std::uint32_t(std::uint16_t(y)) << 16; };
  return finger7::SignedDirectionCode(pack(x0, y0), pack(x1, y1));
}

}  // namespace finger6
