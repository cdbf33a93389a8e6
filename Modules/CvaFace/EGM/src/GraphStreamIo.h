// Little-endian field reading and writing for the graph streams. Every read
// is checked: a stream that ends early throws kqxcp::IOException (code 400),
// and blocks of a size taken from the stream are read in bounded pieces, so
// a damaged count allocates no more than the stream delivers.
#pragma once

#include "core/KQtypes.h"
#include "ErrorFrame.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace kqegm::graphio {

constexpr KQuint32 corruptStreamCodeC = 400;

// The graph classes' throws: this library's frame (ErrorFrame.h) with the
// graph revision text and, for failIo, an error code.
[[noreturn]] void failIo(const std::string& messageA, KQuint32 codeA = kqxcp::Exception::noCodeC,
                         const kqxcp::ErrorOrigin& originA = {},
                         std::source_location whereA = std::source_location::current());
[[noreturn]] void fail(const std::string& messageA, const kqxcp::ErrorOrigin& originA = {},
                       std::source_location whereA = std::source_location::current());

void putU32(std::ostream& outA, KQuint32 valueA);
void putI32(std::ostream& outA, KQint32 valueA);
void putU64(std::ostream& outA, KQuint64 valueA);
void putF64(std::ostream& outA, double valueA);
void putFloats(std::ostream& outA, const float* valuesA, std::size_t countA);

// Exactly countA bytes, or kqxcp::IOException.
std::vector<unsigned char> getBytes(std::istream& inA, std::size_t countA);
KQuint32 getU32(std::istream& inA);
KQint32 getI32(std::istream& inA);
KQuint64 getU64(std::istream& inA);
double getF64(std::istream& inA);
std::vector<float> getFloats(std::istream& inA, std::size_t countA);
std::vector<signed char> getSignedBytes(std::istream& inA, std::size_t countA);

}  // namespace kqegm::graphio
