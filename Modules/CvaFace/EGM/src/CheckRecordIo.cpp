/*
 * Writes and reads a record of version, type, count and raw items. Words are assembled byte by
 * byte, so the stored form does not depend on the host's byte order. The reader tests the version
 * before it goes on to type and count, and the count before it makes room for the items, and
 * throws at the first fault.
 */
#include "CheckRecordIo.h"

#include "ErrorFrame.h"

#include <istream>
#include <ostream>
#include <string>

namespace kqegm::detail {

namespace {

void putWord(std::ostream& outA, KQuint32 valueA) {
  char b[4];
  // Low byte first: 1001 (0x3E9) goes out as E9 03 00 00.
  for (int i = 0; i < 4; ++i) b[i] = static_cast<char>(valueA >> (8 * i));
  outA.write(b, 4);
}

[[nodiscard]] bool getWord(std::istream& inA, KQuint32& valueA) {
  // Unsigned bytes, since a signed one above 0x7F would spread its sign bit over the upper bytes
  // of the word.
  unsigned char b[4];
  if (!inA.read(reinterpret_cast<char*>(b), 4)) return false;
  valueA = KQuint32(b[0]) | KQuint32(b[1]) << 8 | KQuint32(b[2]) << 16 | KQuint32(b[3]) << 24;
  return true;
}

}  // namespace

void writeCheckRecord(std::ostream& outA, KQint32 typeA, KQint32 countA, const unsigned char* itemsA,
                      unsigned itemSizeA) {
  putWord(outA, checkRecordVersionC);
  putWord(outA, static_cast<KQuint32>(typeA));
  putWord(outA, static_cast<KQuint32>(countA));
  // A count of 0 leaves just the header, and itemsA is not touched.
  if (countA > 0) outA.write(reinterpret_cast<const char*>(itemsA), std::streamsize(countA) * itemSizeA);
}

CheckRecord readCheckRecord(std::istream& inA, KQint32 maxCountA, unsigned itemSizeA, const char* revisionA,
                            std::source_location whereA) {
  CheckRecord record;
  KQuint32 type = 0, count = 0;
  if (!getWord(inA, record.version)) kqegm::throwIOError("record cut short: no version", revisionA, {}, whereA);
  // Both accepted versions share one layout; the version found is handed back in the record.
  if (record.version != 1000 && record.version != checkRecordVersionC)
    kqegm::throwIOError("unknown version: " + std::to_string(record.version), revisionA, {}, whereA);
  if (!getWord(inA, type) || !getWord(inA, count))
    kqegm::throwIOError("record cut short: no type or count", revisionA, {}, whereA);
  record.type = static_cast<KQint32>(type);
  record.count = static_cast<KQint32>(count);
  if (record.count < 0 || record.count > maxCountA)
    kqegm::throwIOError(
        "count out of range: " + std::to_string(record.count) + " (at most " + std::to_string(maxCountA) + ")",
        revisionA, {}, whereA);
  // The count is within 0..maxCountA by now, so a damaged header cannot ask for more memory than
  // that.
  record.items.resize(std::size_t(record.count) * itemSizeA);
  if (!record.items.empty() && !inA.read(reinterpret_cast<char*>(record.items.data()), std::streamsize(record.items.size())))
    kqegm::throwIOError("record cut short: " + std::to_string(record.count) + " items announced", revisionA, {},
                        whereA);
  return record;
}

}  // namespace kqegm::detail
