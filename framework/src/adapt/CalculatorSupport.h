// Helpers shared by the projection-matrix calculator's sources: the status
// check of the numeric layer, the little-endian matrix writer and the time
// field of the written headers.
#pragma once

#include "../FrameworkError.h"
#include "platform/ipp/types.h"

#include <cstdint>
#include <fstream>
#include <source_location>
#include <string>
#include <vector>

namespace wtidy::calculator {

inline constexpr const char* calculatorRevisionC = "$Revision: 1.23 $";

// Status 0 passes; any other throws "IPP (library version = <name version>)
// error: <text>" (warning for a positive status) naming functionA.
void checkIppError(int statusA, const char* functionA, std::source_location whereA = std::source_location::current());
// The numeric layer's name and version joined by a blank.
std::string ippLibVersion();

// Scales each of rowsA rows of lengthA values to unit Euclidean length; a
// zero row stays zero.
void scaleRowsToUnitLength(double* dataA, std::size_t rowsA, std::size_t lengthA);

// The low 32 bits of the current time in seconds since 1970.
std::uint32_t timeField();

// Appends little-endian fields to a byte buffer, written whole at the end.
class FieldBuffer {
public:
  void text(const char* textA);
  void u16(std::uint16_t valueA);
  void u32(std::uint32_t valueA);
  void f32(float valueA);
  void f64(double valueA);
  // doubles narrowed to 32-bit floats
  void floats(const double* valuesA, std::size_t countA);
  void doubles(const double* valuesA, std::size_t countA);
  // False when the file does not open or the write fails.
  bool writeTo(const std::string& fileNameA) const;

private:
  std::vector<char> bytesM;
};

}  // namespace wtidy::calculator
