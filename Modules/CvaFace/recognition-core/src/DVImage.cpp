#include "recognition/DVImage.h"

#include "rd/BBits.h"

#include <istream>
#include <ostream>

namespace RD {

template <>
void DVImage<uint8_t>::write(std::ostream& out, bool withSize) const {
  if (withSize) {
    const int32_t dims[2] = {widthM, heightM};
    for (int32_t v : dims) {
      const unsigned char le[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                   static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
      out.write(reinterpret_cast<const char*>(le), 4);
    }
  }
  out.write(reinterpret_cast<const char*>(dataM), static_cast<std::streamsize>(count()));
}

template <>
void DVImage<uint8_t>::read(std::istream& in, int w, int h) {
  DVImage fresh(w, h);
  in.read(reinterpret_cast<char*>(fresh.dataM), fresh.count());
  if (in.gcount() != fresh.count()) throw "Short block in feature stream\n";
  swap(fresh);
}

template <>
DVImage<uint8_t> DVImage<uint8_t>::packed(int bits) const {
  DVImage out(packedRowBytes(widthM, bits), heightM);
  if (count() > 0) packBits(dataM, out.dataM, widthM, heightM, bits);
  return out;
}

template <>
void DVImage<uint8_t>::toSliding2bit() {
  for (int y = 0; y < heightM; ++y) {
    uint8_t* p = dataM + y * widthM;
    for (int x = 0; x + 3 < widthM; ++x)
      p[x] = static_cast<uint8_t>(p[x] * 64 + p[x + 1] * 16 + p[x + 2] * 4 + p[x + 3]);
  }
}

}  // namespace RD
