#include "core/Exception.h"

#include "ExceptionTextPool.h"
#include "core/RWLock.h"
#include "core/StringUtils.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";

// Allocated with the library, never freed: exceptions need no heap.
alignas(8) char stringPoolC[kqxcp::ExceptionTextPool::sizeC];

// Raised whenever the pool starts over; blocks of an older generation are
// not returned into the new layout.
KQuint32 poolGenerationS = 0;

kqxcp::ExceptionTextPool pool() { return kqxcp::ExceptionTextPool(stringPoolC); }

// The last three components of a source path ("\\" or "/" separated).
const char* shortPath(const char* fileA) {
  if (fileA == nullptr) return "";
  int separators = 0;
  for (const char* p = fileA + std::strlen(fileA); p != fileA; --p) {
    if ((p[-1] == '/' || p[-1] == '\\') && ++separators == 3) return p;
  }
  return fileA;
}

std::size_t lengthOf(const char* textA) { return textA == nullptr ? 0 : std::strlen(textA); }

// Bounded concatenation into a block; always leaves a terminating zero.
class TextWriter {
public:
  TextWriter(char* bufferA, std::size_t capacityA) : bufferM(bufferA), capacityM(capacityA) {
    bufferM[0] = '\0';
  }
  TextWriter& operator<<(const char* textA) {
    const std::size_t room = capacityM - 1 - lengthM;
    const std::size_t n = std::min(room, lengthOf(textA));
    if (n == 0) return *this;
    std::memmove(bufferM + lengthM, textA, n);  // a stale text may overlap
    lengthM += n;
    bufferM[lengthM] = '\0';
    return *this;
  }

private:
  char* bufferM;
  std::size_t capacityM;
  std::size_t lengthM = 0;
};

}  // namespace

namespace kqxcp {

KQuint32 Exception::stringPoolSizeS = ExceptionTextPool::sizeC;
char* Exception::stringPoolPtrS = stringPoolC;
char* Exception::nextStringPtrS = stringPoolC;
bool Exception::stringPoolInitializedS = false;
wtsys::RWLock Exception::stringPoolGuardS;

char* Exception::allocString(unsigned& sizeA, KQuint32& generationA) {
  wtsys::RWLockGuard guard(stringPoolGuardS);
  sizeA = std::min(sizeA, ExceptionTextPool::maxRequestC);
  ExceptionTextPool chain = pool();
  if (!stringPoolInitializedS) {
    chain.layOut();
    stringPoolInitializedS = true;
  }
  KQint32 offset = chain.findFree(sizeA);
  if (offset < 0) {
    // A full pool is never reported: it starts over.
    chain.layOut();
    ++poolGenerationS;
    nextStringPtrS = stringPoolPtrS;
    offset = 0;
  }
  generationA = poolGenerationS;
  return chain.take(offset, sizeA);
}

void Exception::freeString(char* textA, KQuint32 generationA) {
  if (textA == nullptr) return;
  wtsys::RWLockGuard guard(stringPoolGuardS);
  if (generationA != poolGenerationS) return;
  pool().give(textA);
}

void Exception::showStringPoolLayout() {
  wtsys::RWLockGuard guard(stringPoolGuardS);
  if (!stringPoolInitializedS) {
    pool().layOut();
    stringPoolInitializedS = true;
  }
  pool().dump(std::cerr);
}

Exception::Exception(const char* messageA, const char* fileA, unsigned lineA, const char* functionA,
                     const char* revisionA, unsigned errorCodeA)
    : errorCodeM(errorCodeA) {
  buildText(messageA, fileA, lineA, functionA, revisionA);
}

void Exception::buildText(const char* messageA, const char* fileA, unsigned lineA,
                          const char* functionA, const char* revisionA) {
  const char* path = shortPath(fileA);
  unsigned size = unsigned(std::min<std::size_t>(
      lengthOf(messageA) + lengthOf(functionA) + lengthOf(revisionA) + lengthOf(path) + 22,
      ExceptionTextPool::maxRequestC));
  char line[16];
  std::snprintf(line, sizeof line, "%u", lineA);
  // The text is written under the guard so that a restart of the pool on
  // another thread cannot interleave with it.
  wtsys::RWLockGuard guard(stringPoolGuardS);
  messageM = allocString(size, poolGenerationM);
  TextWriter(messageM, size) << messageA << "\nin " << functionA << "[" << revisionA << "] @ " << path
                             << "(" << line << ")";
  kqutl::StringUtils::replaceNonPrintableCharacters(messageM);
}

void Exception::copyTextOf(const Exception& otherA) {
  if (otherA.messageM == nullptr) return;
  wtsys::RWLockGuard guard(stringPoolGuardS);
  unsigned size = otherA.poolGenerationM == poolGenerationS ? pool().sizeOfBlockInUse(otherA.messageM) : 0;
  if (size == 0) size = unsigned(std::strlen(otherA.messageM) + 1);
  messageM = allocString(size, poolGenerationM);
  TextWriter(messageM, size) << otherA.messageM;
}

void Exception::releaseText() {
  freeString(messageM, poolGenerationM);
  messageM = nullptr;
}

Exception::Exception(const Exception& otherA) : errorCodeM(otherA.errorCodeM) { copyTextOf(otherA); }

Exception& Exception::operator=(const Exception& otherA) {
  if (this == &otherA) return *this;
  releaseText();
  errorCodeM = otherA.errorCodeM;
  copyTextOf(otherA);
  return *this;
}

Exception::~Exception() { releaseText(); }

}  // namespace kqxcp
