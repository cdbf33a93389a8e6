#include "framework/TemplateMetaDataFace.h"

#include "FrameworkError.h"
#include "MetaDataHeader.h"

#include <istream>
#include <ostream>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
constexpr const char* readC = "wtidy::TemplateMetaDataFace::read";
}  // namespace

namespace wtidy {

const KQuint16 TemplateMetaDataFace::versionS = 1;

std::istream& TemplateMetaDataFace::read(std::istream& inA) {
  try {
    detail::LittleEndianReader in(inA);
    KQuint16 version = detail::readMetaDataHeader(in, face, readC);
    if (version != versionS) WT_THROW("Invalid face meta data version: '" + std::to_string(version) + "'.", readC);
    TemplateMetaDataFace decoded;
    decoded.imageWidthM = in.u16();
    decoded.imageHeightM = in.u16();
    decoded.qualityM = in.f32();
    *this = decoded;
  } catch (...) {
    WT_RETHROW(readC);
  }
  return inA;
}

std::ostream& TemplateMetaDataFace::write(std::ostream& outA) const {
  try {
    detail::LittleEndianWriter out(outA);
    detail::writeMetaDataHeader(out, face, versionS);
    out.u16(imageWidthM);
    out.u16(imageHeightM);
    out.f32(qualityM);
  } catch (...) {
    WT_RETHROW("wtidy::TemplateMetaDataFace::write");
  }
  return outA;
}

void TemplateMetaDataFace::setData(const unsigned char* dataA, unsigned sizeA) { decodeWith(dataA, sizeA); }

void TemplateMetaDataFace::createData(unsigned char*& dataA, unsigned& sizeA) { encodeWith(dataA, sizeA); }

}  // namespace wtidy
