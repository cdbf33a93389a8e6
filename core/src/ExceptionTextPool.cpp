#include "ExceptionTextPool.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
}

namespace kqxcp {

KQint32 ExceptionTextPool::readField(KQint32 offsetA) const {
  KQint32 value;
  std::memcpy(&value, poolM + offsetA, sizeof value);
  return value;
}

void ExceptionTextPool::writeField(KQint32 offsetA, KQint32 valueA) {
  std::memcpy(poolM + offsetA, &valueA, sizeof valueA);
}

void ExceptionTextPool::layOut() {
  const KQint32 freeSize = sizeC - overheadC - headerC;
  writeField(0, freeSize);
  writeField(headerC + freeSize, 0);
  writeField(sizeC - headerC, 0);
}

KQint32 ExceptionTextPool::findFree(unsigned sizeA) const {
  const KQint64 wanted = KQint64(sizeA) + spareC;
  KQint32 offset = 0;
  for (KQint32 size = readField(offset); size != 0; size = readField(offset)) {
    if (size >= wanted) return offset;
    offset += std::abs(size) + overheadC;
  }
  return -1;
}

char* ExceptionTextPool::take(KQint32 offsetA, unsigned sizeA) {
  const KQint32 freeSize = readField(offsetA);
  const KQint32 used = KQint32(sizeA);
  const KQint32 rest = offsetA + used + overheadC;
  const KQint32 restSize = freeSize - used - overheadC;
  writeField(offsetA, -used);
  writeField(offsetA + headerC + used, offsetA);
  writeField(rest, restSize);
  writeField(rest + headerC + restSize, rest);
  return poolM + offsetA + headerC;
}

KQint32 ExceptionTextPool::offsetOfData(const char* textA) const {
  // Compare as integers: textA may point anywhere.
  const auto text = reinterpret_cast<std::uintptr_t>(textA);
  const auto base = reinterpret_cast<std::uintptr_t>(poolM);
  if (text < base + headerC || text >= base + sizeC) return -1;
  const KQint32 offset = KQint32(text - base) - headerC;
  const KQint32 size = readField(offset);
  if (size >= 0 || -KQint64(size) > sizeC - overheadC - offset) return -1;
  if (readField(offset + headerC - size) != offset) return -1;
  return offset;
}

unsigned ExceptionTextPool::sizeOfBlockInUse(const char* textA) const {
  const KQint32 offset = offsetOfData(textA);
  return offset < 0 ? 0 : unsigned(-readField(offset));
}

void ExceptionTextPool::give(const char* textA) {
  const KQint32 offset = offsetOfData(textA);
  if (offset < 0) return;
  KQint32 start = offset;
  KQint32 size = -readField(offset);
  if (offset != 0) {
    const KQint32 previous = readField(offset - headerC);
    const KQint32 previousSize = readField(previous);
    if (previousSize > 0) {
      start = previous;
      size += previousSize + overheadC;
    }
  }
  const KQint32 next = offset - readField(offset) + overheadC;
  const KQint32 nextSize = readField(next);
  if (nextSize > 0) size += nextSize + overheadC;
  writeField(start, size);
  writeField(start + headerC + size, start);
}

std::vector<ExceptionTextPool::Block> ExceptionTextPool::blocks() const {
  std::vector<Block> chain;
  KQint32 offset = 0;
  for (;;) {
    const KQint32 size = readField(offset);
    chain.push_back({offset, size});
    if (size == 0) break;
    offset += std::abs(size) + overheadC;
  }
  return chain;
}

std::uintptr_t ExceptionTextPool::addressOf(KQint32 offsetA) const {
  return reinterpret_cast<std::uintptr_t>(poolM + offsetA);
}

void ExceptionTextPool::dump(std::ostream& outA) const {
  outA << "string pool:\n";
  const auto chain = blocks();
  char line[128];
  for (std::size_t i = 0; i < chain.size(); ++i) {
    char previous[32] = "----------";
    if (i > 0) std::snprintf(previous, sizeof previous, "0x%" PRIxPTR, addressOf(chain[i - 1].offset));
    std::snprintf(line, sizeof line, "%2zu   prev: %s   address: 0x%" PRIxPTR "   size: %6d\n", i + 1,
                  previous, addressOf(chain[i].offset), int(chain[i].size));
    outA << line;
  }
}

}  // namespace kqxcp
