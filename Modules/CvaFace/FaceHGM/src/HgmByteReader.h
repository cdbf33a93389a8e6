// Bounded reading of the raw little-endian files of the HGM engine: every
// count is checked against the bytes left before storage is taken.
#pragma once

#include "rd/BError.h"
#include "rd/BMatrix.h"
#include "rd/BVector.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace RD::hgm {

class ByteReader {
 public:
  ByteReader(const unsigned char* data, size_t length, const std::string& name)
      : dataM(data), leftM(length), nameM(name) {}

  size_t left() const { return leftM; }

  int32_t int32(const char* what) {
    need(4, what);
    int32_t v = 0;
    std::memcpy(&v, dataM, 4);  // little-endian hosts only
    skip(4);
    return v;
  }
  BVector<float> vector(const char* what) {
    const int32_t n = int32(what);
    if (n < 0) throwText("Negative length %d of %s in %s\n", n, what, nameM.c_str());
    need(uint64_t(n) * 4, what);
    BVector<float> v(n);
    if (n > 0) std::memcpy(v.data(), dataM, size_t(n) * 4);
    skip(size_t(n) * 4);
    return v;
  }
  // rows, columns, then the values column after column.
  BMatrix<float> matrix(const char* what) {
    const int32_t r = int32(what), c = int32(what);
    if (r < 0 || c < 0) throwText("Negative size %dx%d of %s in %s\n", r, c, what, nameM.c_str());
    need(uint64_t(r) * uint64_t(c) * 4, what);
    BMatrix<float> m(r, c);
    if (m.size() > 0) std::memcpy(m.data(), dataM, size_t(m.size()) * 4);
    skip(uint64_t(r) * uint64_t(c) * 4);
    return m;
  }
  void need(uint64_t bytes, const char* what) const {
    if (bytes > leftM)
      throwText("Short data for %s in %s (%llu bytes needed, %llu left)\n", what, nameM.c_str(),
                static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(leftM));
  }

 private:
  void skip(uint64_t n) {
    dataM += n;
    leftM -= n;
  }

  const unsigned char* dataM;
  size_t leftM;
  std::string nameM;
};

// The whole file; throws "Can't open file for reading: <name>\n".
std::vector<unsigned char> readWholeFile(const std::string& name);

}  // namespace RD::hgm
