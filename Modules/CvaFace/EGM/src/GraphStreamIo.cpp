#include "GraphStreamIo.h"

#include <algorithm>
#include <bit>
#include <istream>
#include <ostream>

namespace kqegm::graphio {

namespace {
constexpr const char* revisionC = "$Revision: 1.2 $";
constexpr std::size_t pieceBytesC = 1 << 16;

KQuint32 le32(const unsigned char* bA) {
  return KQuint32(bA[0]) | KQuint32(bA[1]) << 8 | KQuint32(bA[2]) << 16 | KQuint32(bA[3]) << 24;
}
}  // namespace

void failIo(const std::string& messageA, KQuint32 codeA, const kqxcp::ErrorOrigin& originA,
            std::source_location whereA) {
  kqegm::throwCodedIOError(messageA, revisionC, codeA, originA, whereA);
}

void fail(const std::string& messageA, const kqxcp::ErrorOrigin& originA, std::source_location whereA) {
  kqegm::throwError(messageA, revisionC, originA, whereA);
}

void putU32(std::ostream& outA, KQuint32 valueA) {
  char b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<char>(valueA >> (8 * i));
  outA.write(b, 4);
}

void putI32(std::ostream& outA, KQint32 valueA) { putU32(outA, static_cast<KQuint32>(valueA)); }

void putU64(std::ostream& outA, KQuint64 valueA) {
  putU32(outA, static_cast<KQuint32>(valueA));
  putU32(outA, static_cast<KQuint32>(valueA >> 32));
}

void putF64(std::ostream& outA, double valueA) { putU64(outA, std::bit_cast<KQuint64>(valueA)); }

void putFloats(std::ostream& outA, const float* valuesA, std::size_t countA) {
  std::vector<char> bytes(countA * 4);
  for (std::size_t i = 0; i < countA; ++i) {
    KQuint32 bits = std::bit_cast<KQuint32>(valuesA[i]);
    for (int k = 0; k < 4; ++k) bytes[4 * i + k] = static_cast<char>(bits >> (8 * k));
  }
  outA.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<unsigned char> getBytes(std::istream& inA, std::size_t countA) {
  std::vector<unsigned char> bytes;
  while (bytes.size() < countA) {
    std::size_t piece = std::min(pieceBytesC, countA - bytes.size());
    std::size_t at = bytes.size();
    bytes.resize(at + piece);
    inA.read(reinterpret_cast<char*>(bytes.data() + at), static_cast<std::streamsize>(piece));
    if (static_cast<std::size_t>(inA.gcount()) != piece) {
      failIo("unexpected end of the graph stream", corruptStreamCodeC);
    }
  }
  return bytes;
}

KQuint32 getU32(std::istream& inA) { return le32(getBytes(inA, 4).data()); }

KQint32 getI32(std::istream& inA) { return static_cast<KQint32>(getU32(inA)); }

KQuint64 getU64(std::istream& inA) {
  KQuint64 low = getU32(inA);
  return low | KQuint64(getU32(inA)) << 32;
}

double getF64(std::istream& inA) { return std::bit_cast<double>(getU64(inA)); }

std::vector<float> getFloats(std::istream& inA, std::size_t countA) {
  std::vector<unsigned char> bytes = getBytes(inA, countA * 4);
  std::vector<float> values(countA);
  for (std::size_t i = 0; i < countA; ++i) values[i] = std::bit_cast<float>(le32(&bytes[4 * i]));
  return values;
}

std::vector<signed char> getSignedBytes(std::istream& inA, std::size_t countA) {
  std::vector<unsigned char> bytes = getBytes(inA, countA);
  return std::vector<signed char>(bytes.begin(), bytes.end());
}

}  // namespace kqegm::graphio
