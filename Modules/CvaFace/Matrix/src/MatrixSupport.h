// Shared by the library's sources: throwing with the source and function,
// the primitives' status checks, and checked views of regions.
#pragma once

#include <source_location>
#include <string>

#include "Matrix/Matrix"
#include "platform/ipp/types.h"

namespace wtmtx::detail {

using platform::ipp::View;

inline constexpr const char* matrixSourceC = "Matrix/src/Matrix";
inline constexpr const char* matrixHeaderC = "Matrix/Matrix";
inline constexpr const char* matrix64fSourceC = "Matrix/src/Matrix64f";
inline constexpr const char* coordinatesSourceC = "Matrix/src/HomCoordinates3d";
inline constexpr const char* transformSourceC = "Matrix/src/Homtransform3d";
inline constexpr const char* roiMissesMatrixC = "roi doesn't fit into matrix ";
inline constexpr const char* roiMissesImageC = "roi doesn't fit into image ";
inline constexpr const char* roiSizesDifferC = "roi sizes are not equal";

// Throws kqxcp::Exception with the line of the caller.
[[noreturn]] void raise(const std::string& textA, const char* functionA, const char* fileA = matrixSourceC,
                        std::source_location whereA = std::source_location::current());

// The matrix library's own status check (label as the function).
void checkStatus(IppStatus statusA, const char* labelA,
                 std::source_location whereA = std::source_location::current());
// The image library's status check (function name and source given).
void checkImageStatus(IppStatus statusA, const char* functionA, const char* fileA = matrixSourceC,
                      std::source_location whereA = std::source_location::current());
// "IPP (library version = ...) error: ..." or "... warning: ...".
std::string statusMessage(IppStatus statusA);

bool fits(const Roi& roiA, unsigned colsA, unsigned rowsA);
Roi wholeOf(const Matrix& mtxA);
Roi regionOr(const Roi* roiA, const Matrix& mtxA);
Roi regionOr(const Roi* roiA, const wtimg::ByteImage& imageA);
IppiSize sizeOf(const Roi& roiA);

// Views of checked regions; a region leaving its matrix or image throws
// "roi doesn't fit into matrix " / "roi doesn't fit into image ".
View<float> viewOf(Matrix& mtxA, const Roi& roiA, const char* functionA,
                   std::source_location whereA = std::source_location::current());
View<const float> viewOf(const Matrix& mtxA, const Roi& roiA, const char* functionA,
                         std::source_location whereA = std::source_location::current());
View<std::uint8_t> viewOf(wtimg::ByteImage& imageA, const Roi& roiA, const char* functionA,
                          std::source_location whereA = std::source_location::current());
View<const std::uint8_t> viewOf(const wtimg::ByteImage& imageA, const Roi& roiA, const char* functionA,
                                std::source_location whereA = std::source_location::current());

// Regions of two views must have one size, else "roi sizes are not equal".
template <class A, class B>
void requireEqualSizes(const View<A>& aA, const View<B>& bA, const char* functionA, const char* fileA,
                       std::source_location whereA = std::source_location::current()) {
  if (aA.rect.width != bA.rect.width || aA.rect.height != bA.rect.height)
    raise(roiSizesDifferC, functionA, fileA, whereA);
}

}  // namespace wtmtx::detail
