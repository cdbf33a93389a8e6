/*
 * Reads a gallery entry's block list straight from its bytes into a fixed array. One cursor runs
 * through the count, then each slot's key, sample id and optional block, so fields must be
 * consumed in stored order. The gallery parts found point into the caller's bytes, which must
 * outlive their use.
 */
#include "StoredEntryView.h"

#include "framework/TemplateBlock_Common.h"

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
}

namespace wtidy::detail {

namespace {

constexpr unsigned noBlockAlgorithmC = 255;
constexpr std::size_t smallestBlockC = 36;  // the bound the block parser sets on the count
constexpr KQuint16 olderLayoutC = 3;
constexpr KQuint16 currentLayoutC = 4;

// Little-endian fields from a byte span; every read is bounded by the span.
class EntryCursor {
public:
  EntryCursor(const unsigned char* bytesA, std::size_t sizeA) : hereM(bytesA), endM(bytesA + sizeA) {}

  // Compares with the bytes left before moving, so a huge stated size cannot push the pointer past
  // the end.
  bool take(std::size_t sizeA, const unsigned char*& outA) {
    if (sizeA > static_cast<std::size_t>(endM - hereM)) return false;
    outA = hereM;
    hereM += sizeA;
    return true;
  }
  template <class Unsigned>
  bool number(Unsigned& outA) {
    const unsigned char* bytes = nullptr;
    if (!take(sizeof(Unsigned), bytes)) return false;
    outA = 0;
    // Bytes 34 12 (hex) give 0x1234, whatever the host's byte order.
    for (std::size_t i = 0; i < sizeof(Unsigned); ++i) outA |= static_cast<Unsigned>(Unsigned(bytes[i]) << (8 * i));
    return true;
  }
  // A checksum, a size and that many bytes whose byte sum is the checksum.
  bool part(const unsigned char*& dataA, unsigned& sizeA) {
    KQuint32 checksum = 0;
    KQuint32 size = 0;
    if (!number(checksum) || !number(size)) return false;
    dataA = nullptr;
    if (size != 0 && !take(size, dataA)) return false;
    sizeA = size;
    return TemplateBlock_Common::calculateChecksum(dataA, size) == checksum;
  }

private:
  const unsigned char* hereM;
  const unsigned char* endM;
};

bool readBlock(EntryCursor& inA, StoredGalleryPart& galleryA) {
  const unsigned char* magic = nullptr;
  KQuint16 version = 0;
  KQuint16 algorithm = 0;
  if (!inA.take(2, magic) || magic[0] != 'T' || magic[1] != 'B') return false;
  if (!inA.number(version) || !inA.number(algorithm)) return false;
  if (version == olderLayoutC) {
    // Layout 3 has no algorithm version field, so 1 is set and the symmetric flag follows
    // directly.
    galleryA.algorithmVersion = 1;
  } else if (version != currentLayoutC || !inA.number(galleryA.algorithmVersion)) {
    return false;
  }
  KQuint8 symmetric = 0;
  if (!inA.number(symmetric)) return false;
  // The test is signed: bytes 0x80 to 0xFF count as not symmetric.
  galleryA.symmetric = static_cast<KQint8>(symmetric) > 0;
  const unsigned char* unused = nullptr;
  unsigned unusedSize = 0;
  // The two later parts are not kept, but reading them tests their checksums and brings the cursor
  // to the next slot.
  return inA.part(galleryA.data, galleryA.size) && inA.part(unused, unusedSize) && inA.part(unused, unusedSize);
}

}  // namespace

bool StoredEntryView::read(const unsigned char* bytesA, std::size_t sizeA) {
  countM = 0;
  EntryCursor in(bytesA, sizeA);
  KQuint32 count = 0;
  // An entry of 100 bytes may state at most 100 / 36 + 1 = 3 blocks; the maxBlocksC test keeps
  // writes inside blocksM.
  if (!in.number(count) || count > sizeA / smallestBlockC + 1 || count > maxBlocksC) return false;
  for (KQuint32 i = 0; i < count; ++i) {
    Block block;
    KQuint32 modality = 0;
    KQuint32 instance = 0;
    KQuint32 algorithm = 0;
    KQuint64 low = 0;
    KQuint64 high = 0;
    if (!in.number(modality) || !in.number(instance) || !in.number(algorithm) || !in.number(low) ||
        !in.number(high)) {
      return false;
    }
    block.triple = BioMetricTriple{static_cast<Modality>(modality), static_cast<Instance>(instance),
                                   static_cast<Algorithm>(algorithm)};
    if (algorithm != noBlockAlgorithmC) {
      if (!readBlock(in, block.gallery)) return false;
      block.hasData = true;
      block.sampleId = KQuint128(high, low);
    }
    blocksM[i] = block;
  }
  // Set last, so a read failing midway leaves count() at zero although some of blocksM is already
  // overwritten.
  countM = count;
  return true;
}

}  // namespace wtidy::detail
