#include "framework/TemplateMetaDataImageQuality.h"

#include "FrameworkError.h"
#include "MetaDataHeader.h"

#include <istream>
#include <ostream>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
}  // namespace

namespace wtidy {

const KQuint16 TemplateMetaDataImageQuality::versionS = 1;

std::istream& TemplateMetaDataImageQuality::read(std::istream& inA) {
  const Names& kind = names();
  try {
    detail::LittleEndianReader in(inA);
    KQuint16 version = detail::readMetaDataHeader(in, modality(), kind.readFunction);
    if (version != versionS) {
      kqxcp::throwError(
          std::string("Invalid ") + kind.versionKind + " meta data version: '" + std::to_string(version) + "'.",
          revisionC, kqxcp::knownAs(kind.readFunction));
    }
    // Decoded whole before anything changes, so a short read leaves the object as it was.
    const KQuint16 width = in.u16();
    const KQuint16 height = in.u16();
    const float quality = in.f32();
    imageWidthM = width;
    imageHeightM = height;
    qualityM = quality;
  } catch (...) {
    wtidy::detail::rethrowCaught(revisionC, kqxcp::knownAs(kind.readFunction));
  }
  return inA;
}

std::ostream& TemplateMetaDataImageQuality::write(std::ostream& outA) const {
  try {
    detail::LittleEndianWriter out(outA);
    detail::writeMetaDataHeader(out, modality(), versionS);
    out.u16(imageWidthM);
    out.u16(imageHeightM);
    out.f32(qualityM);
  } catch (...) {
    wtidy::detail::rethrowCaught(revisionC, kqxcp::knownAs(names().writeFunction));
  }
  return outA;
}

void TemplateMetaDataImageQuality::setData(const unsigned char* dataA, unsigned sizeA) { decodeWith(dataA, sizeA); }

void TemplateMetaDataImageQuality::createData(unsigned char*& dataA, unsigned& sizeA) { encodeWith(dataA, sizeA); }

}  // namespace wtidy
