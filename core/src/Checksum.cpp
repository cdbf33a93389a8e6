/*
 * Computes MD5 digests and shortens them to a 64-bit checksum. MD5Init sets the start state,
 * MD5Update gathers input into 64-byte blocks and runs MD5Transform on each full one, and MD5Final
 * pads the rest, writes the digest and clears the context. The bit count in the context also tells
 * how full the current block is, so no separate offset is stored between calls.
 */
#include "core/Checksum.h"

#include "platform/common/ByteOrder.h"

#include <cstring>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";

// nA must lie between 1 and 31, since a shift by 32 is undefined; the table below holds 4 to 23.
constexpr KQuint32 rotl(KQuint32 xA, int nA) { return (xA << nA) | (xA >> (32 - nA)); }

// Per-round shift amounts and the sine-derived constants of RFC 1321.
constexpr int shiftsC[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
constexpr KQuint32 sinesC[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// The block's 16 words, little-endian whatever the host's byte order.
void loadWords(const unsigned char* bytesA, KQuint32 wordsA[16]) {
  for (int i = 0; i < 16; ++i) wordsA[i] = platform::bytes::readU32(bytesA + 4 * i);
}

void storeWord(KQuint32 wordA, unsigned char* bytesA) { platform::bytes::writeU32(bytesA, wordA); }

void transformBuffer(kqutl::MD5Context* ctxA) {
  KQuint32 words[16];
  loadWords(ctxA->in, words);
  kqutl::MD5Transform(ctxA->buf, words);
}

}  // namespace

namespace kqutl {

void MD5Init(MD5Context* ctxA) {
  ctxA->buf[0] = 0x67452301;
  ctxA->buf[1] = 0xefcdab89;
  ctxA->buf[2] = 0x98badcfe;
  ctxA->buf[3] = 0x10325476;
  ctxA->bits[0] = 0;
  ctxA->bits[1] = 0;
}

void MD5Transform(KQuint32 bufA[4], const KQuint32 inA[16]) {
  KQuint32 a = bufA[0], b = bufA[1], c = bufA[2], d = bufA[3];
  for (int i = 0; i < 64; ++i) {
    // Four rounds of 16 steps, each with its own mixing function f and word order g. Step 17 is in
    // round 1, takes word (5 * 17 + 1) % 16 = 6 and rotates by 9.
    const int round = i / 16;
    KQuint32 f;
    int g;
    switch (round) {
      case 0: f = (b & c) | (~b & d); g = i; break;
      case 1: f = (d & b) | (~d & c); g = (5 * i + 1) % 16; break;
      case 2: f = b ^ c ^ d; g = (3 * i + 5) % 16; break;
      default: f = c ^ (b | ~d); g = (7 * i) % 16; break;
    }
    const KQuint32 next = b + rotl(a + f + sinesC[i] + inA[g], shiftsC[round][i % 4]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  // Adding the result to the old state, rather than replacing it, chains each block to those
  // before it.
  bufA[0] += a;
  bufA[1] += b;
  bufA[2] += c;
  bufA[3] += d;
}

void MD5Update(MD5Context* ctxA, const unsigned char* dataA, unsigned lenA) {
  // Bytes waiting in the block: after 70 bytes the count is 560 bits, and 70 & 0x3F gives 6.
  const unsigned used = (ctxA->bits[0] >> 3) & 0x3F;
  const KQuint32 before = ctxA->bits[0];
  ctxA->bits[0] += lenA << 3;
  // A sum smaller than before means the low word wrapped, so one is carried. The shift by 29 adds
  // the bits that lenA << 3 pushed out: a length of 0x20000000 leaves 0 in the low word and adds 1
  // to the high one.
  if (ctxA->bits[0] < before) ++ctxA->bits[1];
  ctxA->bits[1] += lenA >> 29;
  unsigned offset = used;
  while (lenA > 0) {
    const unsigned n = lenA < 64 - offset ? lenA : 64 - offset;
    std::memcpy(ctxA->in + offset, dataA, n);
    dataA += n;
    lenA -= n;
    offset += n;
    if (offset == 64) {
      transformBuffer(ctxA);
      offset = 0;
    }
  }
}

void MD5Final(unsigned char digestA[16], MD5Context* ctxA) {
  unsigned char length[8];
  // The length is saved before padding, because MD5Update counts the padding bytes too.
  storeWord(ctxA->bits[0], length);
  storeWord(ctxA->bits[1], length + 4);
  const unsigned used = (ctxA->bits[0] >> 3) & 0x3F;
  static const unsigned char paddingC[64] = {0x80};
  // Fills up to 56 bytes modulo 64, leaving room for the 8 length bytes. With 3 bytes used it adds
  // 53; with 60 used it adds 60 and runs into a further block.
  MD5Update(ctxA, paddingC, used < 56 ? 56 - used : 120 - used);
  MD5Update(ctxA, length, 8);
  for (int i = 0; i < 4; ++i) storeWord(ctxA->buf[i], digestA + 4 * i);
  std::memset(ctxA, 0, sizeof *ctxA);
}

KQuint64 calculate64bitChecksum(const char* dataA, unsigned lenA) {
  MD5Context context;
  MD5Init(&context);
  if (lenA > 0) MD5Update(&context, reinterpret_cast<const unsigned char*>(dataA), lenA);
  unsigned char digest[16];
  MD5Final(digest, &context);
  KQuint64 sum = 0;
  // The first digest byte ends up lowest: for "abc" the digest starts 90 01 50 98 3c d2 4f b0 and
  // the sum is 0xb04fd23c98500190.
  for (int i = 7; i >= 0; --i) sum = sum << 8 | digest[i];
  return sum;
}

}  // namespace kqutl
