#include "LittleEndianReader.h"

#include "FrameworkError.h"
#include "platform/common/ByteOrder.h"

#include <bit>
#include <cstring>
#include <vector>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
constexpr std::size_t pieceSizeC = 64 * 1024;
}  // namespace

namespace wtidy::detail {

void LittleEndianReader::bytes(void* outA, std::size_t sizeA) {
  if (sizeA == 0) return;
  inM.read(static_cast<char*>(outA), static_cast<std::streamsize>(sizeA));
  if (static_cast<std::size_t>(inM.gcount()) != sizeA) kqxcp::throwError("Unexpected end of stream.", revisionC);
}

KQuint8 LittleEndianReader::u8() {
  unsigned char b[1];
  bytes(b, 1);
  return b[0];
}

KQuint16 LittleEndianReader::u16() {
  unsigned char b[2];
  bytes(b, 2);
  return platform::bytes::readU16(b);
}

KQuint32 LittleEndianReader::u32() {
  unsigned char b[4];
  bytes(b, 4);
  return platform::bytes::readU32(b);
}

KQuint64 LittleEndianReader::u64() {
  KQuint64 low = u32();
  KQuint64 high = u32();
  return low | (high << 32);
}

float LittleEndianReader::f32() { return std::bit_cast<float>(u32()); }

std::string LittleEndianReader::magic() {
  char b[2];
  bytes(b, 2);
  return std::string(b, 2);
}

bool LittleEndianReader::checkRemaining(KQuint64 sizeA) {
  if (!inM.good()) kqxcp::throwError("Unexpected end of stream.", revisionC);
  std::istream::pos_type here = inM.tellg();
  if (here == std::istream::pos_type(-1)) {
    inM.clear();
    return false;
  }
  inM.seekg(0, std::ios::end);
  std::istream::pos_type end = inM.tellg();
  inM.seekg(here);
  if (end == std::istream::pos_type(-1) || !inM.good()) {
    inM.clear();
    inM.seekg(here);
    return false;
  }
  KQuint64 remaining = static_cast<KQuint64>(end - here);
  if (sizeA > remaining) {
    kqxcp::throwError(
        "Size " + std::to_string(sizeA) + " exceeds the " + std::to_string(remaining) + " bytes left in the stream.",
        revisionC);
  }
  return true;
}

std::unique_ptr<unsigned char[]> LittleEndianReader::block(KQuint64 sizeA) {
  if (sizeA == 0) return nullptr;
  if (checkRemaining(sizeA)) {
    auto data = std::make_unique<unsigned char[]>(sizeA);
    bytes(data.get(), sizeA);
    return data;
  }
  // Length unknown: grow with what actually arrives.
  std::vector<unsigned char> collected;
  while (collected.size() < sizeA) {
    std::size_t piece = static_cast<std::size_t>(std::min<KQuint64>(pieceSizeC, sizeA - collected.size()));
    std::size_t old = collected.size();
    collected.resize(old + piece);
    bytes(collected.data() + old, piece);
  }
  auto data = std::make_unique<unsigned char[]>(sizeA);
  std::memcpy(data.get(), collected.data(), sizeA);
  return data;
}

}  // namespace wtidy::detail
