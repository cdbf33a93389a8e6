// Stream form shared by the check bit strings and the check log data:
// version, type, count (each a little-endian 32-bit word), then the items.
#pragma once

#include "core/KQtypes.h"

#include <iosfwd>
#include <source_location>
#include <vector>

namespace kqegm::detail {

constexpr KQuint32 checkRecordVersionC = 1001;

struct CheckRecord {
  KQuint32 version = 0;
  KQint32 type = 0;
  std::vector<unsigned char> items;  // count x item size bytes, as stored
  KQint32 count = 0;
};

void writeCheckRecord(std::ostream& outA, KQint32 typeA, KQint32 countA, const unsigned char* itemsA,
                      unsigned itemSizeA);
// Reads a whole record before anything is handed back. Throws
// kqxcp::IOException naming the fault: "unknown version: <v>", a count
// outside 0..maxCountA, or a record cut short; the exception names the
// caller and carries revisionA.
CheckRecord readCheckRecord(std::istream& inA, KQint32 maxCountA, unsigned itemSizeA, const char* revisionA,
                            std::source_location whereA = std::source_location::current());

}  // namespace kqegm::detail
