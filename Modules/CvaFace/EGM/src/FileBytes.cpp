#include "FileBytes.h"

#include "ErrorFrame.h"

#include <bit>
#include <fstream>
#include <limits>

namespace kqegm::filebytes {

bool readWhole(const std::string& pathA, std::vector<unsigned char>& bytesA) {
  std::ifstream in(pathA, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) return false;
  in.seekg(0);
  bytesA.resize(static_cast<std::size_t>(size));
  in.read(reinterpret_cast<char*>(bytesA.data()), size);
  return in.gcount() == size;
}

void Cursor::need(std::size_t countA) const {
  if (countA > left()) kqegm::throwIOError(shortM, nullptr, originM, whereM);
}

void Cursor::needItems(KQuint64 countA, std::size_t sizeA) const {
  if (countA > std::numeric_limits<std::size_t>::max() / sizeA) need(std::numeric_limits<std::size_t>::max());
  need(static_cast<std::size_t>(countA) * sizeA);
}

void Cursor::skip(std::size_t countA) {
  need(countA);
  atM += countA;
}

std::string Cursor::chars(std::size_t countA) {
  need(countA);
  std::string text(reinterpret_cast<const char*>(bytesM.data() + atM), countA);
  atM += countA;
  return text;
}

KQuint16 Cursor::u16() {
  need(2);
  KQuint16 v = static_cast<KQuint16>(bytesM[atM] | bytesM[atM + 1] << 8);
  atM += 2;
  return v;
}

KQuint32 Cursor::u32() {
  need(4);
  const unsigned char* b = bytesM.data() + atM;
  atM += 4;
  return KQuint32(b[0]) | KQuint32(b[1]) << 8 | KQuint32(b[2]) << 16 | KQuint32(b[3]) << 24;
}

double Cursor::f64() {
  need(8);
  KQuint64 lo = u32();
  KQuint64 hi = u32();
  return std::bit_cast<double>(lo | hi << 32);
}

std::vector<float> Cursor::floats(std::size_t countA) {
  needItems(countA, 4);
  std::vector<float> values(countA);
  for (float& v : values) v = std::bit_cast<float>(u32());
  return values;
}

std::vector<double> Cursor::doubles(std::size_t countA) {
  needItems(countA, 8);
  std::vector<double> values(countA);
  for (double& v : values) v = f64();
  return values;
}

}  // namespace kqegm::filebytes
