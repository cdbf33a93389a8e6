// Shared by the library's sources: the core throw frame with the sources
// callers know, the primitives' status checks, and checked views of regions.
#pragma once

#include <source_location>
#include <string>

#include "Matrix/Matrix"
#include "core/Throw.h"
#include "platform/ipp/types.h"

namespace wtmtx::detail {

using platform::ipp::View;

// Sources as callers and logs know them: a class's source without its
// extension (members of Matrix report Matrix/src/Matrix from every file).
inline constexpr const char* matrixSourceC = "Matrix/src/Matrix";
inline constexpr const char* matrixHeaderC = "Matrix/Matrix";
inline constexpr const char* matrix64fSourceC = "Matrix/src/Matrix64f";
inline constexpr const char* coordinatesSourceC = "Matrix/src/HomCoordinates3d";
inline constexpr const char* transformSourceC = "Matrix/src/Homtransform3d";
inline constexpr const char* roiMissesMatrixC = "roi doesn't fit into matrix ";
inline constexpr const char* roiMissesImageC = "roi doesn't fit into image ";
inline constexpr const char* roiSizesDifferC = "roi sizes are not equal";

// Throws kqxcp::Exception (code -1, no revision) from sourceA with the line
// and the function of whereA.
[[noreturn]] void raise(const std::string& textA, const char* sourceA = matrixSourceC,
                        std::source_location whereA = std::source_location::current());
// The same with a function name the code does not have (null: whereA's).
[[noreturn]] void raise(const std::string& textA, const char* sourceA, const char* functionA,
                        std::source_location whereA = std::source_location::current());

// The matrix library's own status check; labelA stands as the function
// (null: whereA's).
void checkStatus(IppStatus statusA, const char* labelA = nullptr,
                 std::source_location whereA = std::source_location::current());
// The image library's status check.
void checkImageStatus(IppStatus statusA, const char* sourceA = matrixSourceC,
                      std::source_location whereA = std::source_location::current());
// "IPP (library version = ...) error: ..." or "... warning: ...".
std::string statusMessage(IppStatus statusA);

[[nodiscard]] bool fits(const Roi& roiA, unsigned colsA, unsigned rowsA);
Roi wholeOf(const Matrix& mtxA);
Roi regionOr(const Roi* roiA, const Matrix& mtxA);
Roi regionOr(const Roi* roiA, const wtimg::ByteImage& imageA);
IppiSize sizeOf(const Roi& roiA);

// Views of checked regions; a region leaving its matrix or image throws
// "roi doesn't fit into matrix " / "roi doesn't fit into image ".
// functionA names the refusal where the code's function is not the one
// callers know (null: whereA's).
View<float> viewOf(Matrix& mtxA, const Roi& roiA, const char* functionA = nullptr,
                   std::source_location whereA = std::source_location::current());
View<const float> viewOf(const Matrix& mtxA, const Roi& roiA, const char* functionA = nullptr,
                         std::source_location whereA = std::source_location::current());
View<std::uint8_t> viewOf(wtimg::ByteImage& imageA, const Roi& roiA, const char* functionA = nullptr,
                          std::source_location whereA = std::source_location::current());
View<const std::uint8_t> viewOf(const wtimg::ByteImage& imageA, const Roi& roiA, const char* functionA = nullptr,
                                std::source_location whereA = std::source_location::current());

// Regions of two views must have one size, else "roi sizes are not equal".
template <class A, class B>
void requireEqualSizes(const View<A>& aA, const View<B>& bA, const char* sourceA,
                       std::source_location whereA = std::source_location::current()) {
  if (aA.rect.width != bA.rect.width || aA.rect.height != bA.rect.height) raise(roiSizesDifferC, sourceA, whereA);
}

}  // namespace wtmtx::detail
