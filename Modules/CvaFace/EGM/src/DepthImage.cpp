#include "EGM/DepthImage.h"

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
}

namespace kqegm {

DepthImage::DepthImage(unsigned widthA, unsigned heightA)
    : widthM(widthA), heightM(heightA), depthM(std::size_t(widthA) * heightA, 0.0f) {}

DepthImage::~DepthImage() = default;

}  // namespace kqegm
