/*
 * Supplies the calculator code with status checking, row scaling and binary output. A nonzero
 * status becomes an exception whose text carries the numeric layer's version. Every FieldBuffer
 * call ends in one byte vector, in call order, so the order of calls is the file layout. Nothing
 * reaches the disk before writeTo.
 */
#include "CalculatorSupport.h"

#include <cmath>
#include <cstring>
#include <ctime>

namespace wtidy::calculator {

std::string ippLibVersion() {
  const platform::ipp::LibraryVersion version = platform::ipp::Version(platform::ipp::Domain::kMatrix);
  return std::string(version.name) + " " + version.version;
}

void checkIppError(int statusA, const char* functionA, std::source_location whereA) {
  if (statusA == 0) return;
  const std::string message = std::string("IPP (library version = ") + ippLibVersion() + ") " +
                              (statusA < 0 ? "error: " : "warning: ") +
                              platform::ipp::StatusText(static_cast<platform::ipp::IppStatus>(statusA));
  kqxcp::throwError(message, calculatorRevisionC, kqxcp::knownAs(functionA), whereA);
}

void scaleRowsToUnitLength(double* dataA, std::size_t rowsA, std::size_t lengthA) {
  for (std::size_t r = 0; r < rowsA; ++r) {
    double* row = dataA + r * lengthA;
    double sum = 0;
    for (std::size_t c = 0; c < lengthA; ++c) sum += row[c] * row[c];
    const double norm = std::sqrt(sum);
    // Without this guard a zero row would become 0/0, which is NaN in every element.
    if (norm > 0)
      for (std::size_t c = 0; c < lengthA; ++c) row[c] /= norm;
  }
}

std::uint32_t timeField() { return static_cast<std::uint32_t>(static_cast<std::uint64_t>(std::time(nullptr))); }

void FieldBuffer::text(const char* textA) { bytesM.insert(bytesM.end(), textA, textA + std::strlen(textA)); }

void FieldBuffer::u16(std::uint16_t valueA) {
  // Low byte first on any host: 0x1234 is stored as 34 12.
  bytesM.push_back(static_cast<char>(valueA & 0xFF));
  bytesM.push_back(static_cast<char>(valueA >> 8));
}

void FieldBuffer::u32(std::uint32_t valueA) {
  for (int shift = 0; shift < 32; shift += 8) bytesM.push_back(static_cast<char>((valueA >> shift) & 0xFF));
}

void FieldBuffer::f32(float valueA) {
  std::uint32_t bits = 0;
  // Copies the bit pattern, not the numeric value: 1.0f becomes 0x3F800000, stored as 00 00 80 3F.
  std::memcpy(&bits, &valueA, 4);
  u32(bits);
}

void FieldBuffer::f64(double valueA) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &valueA, 8);
  // Low half first, which keeps all eight bytes in little-endian order.
  u32(static_cast<std::uint32_t>(bits));
  u32(static_cast<std::uint32_t>(bits >> 32));
}

void FieldBuffer::floats(const double* valuesA, std::size_t countA) {
  bytesM.reserve(bytesM.size() + 4 * countA);
  for (std::size_t i = 0; i < countA; ++i) f32(static_cast<float>(valuesA[i]));
}

void FieldBuffer::doubles(const double* valuesA, std::size_t countA) {
  bytesM.reserve(bytesM.size() + 8 * countA);
  for (std::size_t i = 0; i < countA; ++i) f64(valuesA[i]);
}

bool FieldBuffer::writeTo(const std::string& fileNameA) const {
  std::ofstream out(fileNameA, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(bytesM.data(), static_cast<std::streamsize>(bytesM.size()));
  // Closing flushes buffered bytes, so a late write failure still shows in the stream state
  // returned below.
  out.close();
  return static_cast<bool>(out);
}

}  // namespace wtidy::calculator
