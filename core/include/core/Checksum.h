// The MD5 message digest (RFC 1321) and the framework's 64-bit checksum, the
// first eight digest bytes read as a little-endian number.
// Reentrant; a context serves one thread at a time.
#pragma once

#include "core/KQtypes.h"

namespace kqutl {

struct MD5Context {
  KQuint32 buf[4];
  KQuint32 bits[2];  // message length in bits, low word first
  unsigned char in[64];
};

void MD5Init(MD5Context* ctxA);
void MD5Update(MD5Context* ctxA, const unsigned char* dataA, unsigned lenA);
// The context is not usable afterwards.
void MD5Final(unsigned char digestA[16], MD5Context* ctxA);
void MD5Transform(KQuint32 bufA[4], const KQuint32 inA[16]);

KQuint64 calculate64bitChecksum(const char* dataA, unsigned lenA);

}  // namespace kqutl
