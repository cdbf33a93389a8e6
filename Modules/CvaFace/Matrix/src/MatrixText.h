// Locale-free number texts of the matrix files.
#pragma once

#include <ostream>
#include <string>

namespace wtmtx::detail {

// Leading blanks and a '+' skipped; reading stops at the first character that
// does not belong to the number; a text without a number gives 0.
float parseFloat(const std::string& textA);
// Decimal digits after leading blanks; false when there are none or the value
// passes 2^32 - 1.
[[nodiscard]] bool parseUnsigned(const std::string& textA, unsigned& valueA);

// The column dump: "cols, rows", then each value right-aligned in 15
// characters and a blank, a line per row.
template <class T>
void writeColumnDump(std::ostream& outA, const T* dataA, unsigned colsA, unsigned rowsA);

// A line without its end; a CR before the line end is dropped. False (and an
// empty line) at the end of the stream.
[[nodiscard]] bool readLine(std::istream& inA, std::string& lineA);

}  // namespace wtmtx::detail
