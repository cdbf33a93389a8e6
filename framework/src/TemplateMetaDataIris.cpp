#include "framework/TemplateMetaDataIris.h"

#include "FrameworkError.h"
#include "MetaDataHeader.h"

#include <istream>
#include <ostream>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
constexpr const char* readC = "wtidy::TemplateMetaDataIris::read";
}  // namespace

namespace wtidy {

const KQuint16 TemplateMetaDataIris::versionS = 1;

std::istream& TemplateMetaDataIris::read(std::istream& inA) {
  try {
    detail::LittleEndianReader in(inA);
    KQuint16 version = detail::readMetaDataHeader(in, iris, readC);
    if (version != versionS) WT_THROW("Invalid Iris meta data version: '" + std::to_string(version) + "'.", readC);
    TemplateMetaDataIris decoded;
    decoded.imageWidthM = in.u16();
    decoded.imageHeightM = in.u16();
    decoded.qualityM = in.f32();
    *this = decoded;
  } catch (...) {
    WT_RETHROW(readC);
  }
  return inA;
}

std::ostream& TemplateMetaDataIris::write(std::ostream& outA) const {
  try {
    detail::LittleEndianWriter out(outA);
    detail::writeMetaDataHeader(out, iris, versionS);
    out.u16(imageWidthM);
    out.u16(imageHeightM);
    out.f32(qualityM);
  } catch (...) {
    WT_RETHROW("wtidy::TemplateMetaDataIris::write");
  }
  return outA;
}

void TemplateMetaDataIris::setData(const unsigned char* dataA, unsigned sizeA) { decodeWith(dataA, sizeA); }

void TemplateMetaDataIris::createData(unsigned char*& dataA, unsigned& sizeA) { encodeWith(dataA, sizeA); }

}  // namespace wtidy
