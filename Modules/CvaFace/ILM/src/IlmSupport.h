// Helpers of the fitting engine: exceptions, the wrapping of caught errors,
// checked little-endian reads and the row products of shape and appearance.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <source_location>
#include <string>

#include "Matrix/Matrix"

namespace wtilm::detail {

inline constexpr const char* sourceC = "ILM/src/ILMatch";
inline constexpr const char* headerC = "ILM/ILMatch";

// Throws kqxcp::Exception (code -1, no revision) from sourceA with the line
// and the function of whereA, or functionA where the code's function is not
// the one callers know.
[[noreturn]] void raise(const std::string& textA, const char* sourceA = sourceC,
                        std::source_location whereA = std::source_location::current());
[[noreturn]] void raise(const std::string& textA, const char* sourceA, const char* functionA,
                        std::source_location whereA = std::source_location::current());

// Runs bodyA; whatever it throws becomes one exception of functionA (null:
// whereA's) whose text is contextA followed by the kind of the caught error
// and its text. The
// unknown kind (or, with logAllA, every kind) is also written to the error
// channel between the begin and end lines.
void wrapped(const char* contextA, bool logUnknownA, bool logAllA, const std::function<void()>& bodyA,
             std::source_location whereA = std::source_location::current(), const char* sourceA = sourceC,
             const char* functionA = nullptr);
// The text that wrapped() appends for the exception in flight.
std::string caughtText(bool& unknownA);
void logBetweenLines(const std::string& textA);

[[nodiscard]] std::int64_t bytesLeft(std::istream& inA);
void readBytes(std::istream& inA, char* dstA, std::size_t nA, const char* whatA);
std::int32_t readInt32(std::istream& inA, const char* whatA);
float readFloat(std::istream& inA, const char* whatA);

// hA(region) += blockA(region's size from 0, 0) * kA; when workA is given it
// receives the scaled block in its region.
void addScaled(wtmtx::Matrix& hA, const wtmtx::Matrix& blockA, float kA, wtmtx::Matrix* workA = nullptr,
               std::source_location whereA = std::source_location::current());
// outA = 1 x cols(modesA): the first countA entries of paramsA (row 0) times
// rows 0..countA-1 of modesA, plus addA when given; float sums in row order.
void combineRows(const wtmtx::Matrix& paramsA, unsigned countA, const wtmtx::Matrix& modesA,
                 const wtmtx::Matrix* addA, wtmtx::Matrix& outA);
// outA = 1 x countA: (vA - subA) . row r of modesA, for r < countA.
void projectRows(const wtmtx::Matrix& vA, const wtmtx::Matrix* subA, const wtmtx::Matrix& modesA, unsigned countA,
                 wtmtx::Matrix& outA);

}  // namespace wtilm::detail
