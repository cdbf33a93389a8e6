#include "framework/TemplateMetaDataFinger.h"

#include "FrameworkError.h"
#include "MetaDataHeader.h"

#include <sstream>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
constexpr const char* fingerMetaDataReadC = "wtidy::TemplateMetaDataFinger::read";
constexpr KQuint16 version_8_5_3C = 2;
}  // namespace

namespace wtidy {

const KQuint16 TemplateMetaDataFinger::versionS = 3;

std::istream& TemplateMetaDataFinger::read(std::istream& inA) {
  try {
    detail::LittleEndianReader in(inA);
    KQuint16 version = detail::readMetaDataHeader(in, fingerprint, fingerMetaDataReadC);
    if (version < version_8_5_3C)
      kqxcp::throwError("Invalid finger meta data version: '" + std::to_string(version) + "'.", revisionC);
    // Decoded into a copy, so that the 8.5.3 layout keeps the data source
    // and a short buffer changes nothing.
    TemplateMetaDataFinger decoded(*this);
    decoded.impressionTypeM = static_cast<FingerImpressionType>(in.u16());
    decoded.rotationAngleM = static_cast<KQint16>(in.u16());
    decoded.rotationAngleConfidenceM = in.u8();
    decoded.rotationToleranceM = in.u8();
    decoded.maxMinutiaCountM = in.u16();
    if (version > version_8_5_3C) decoded.dataSourceM = in.u16();
    decoded.imageWidthM = in.u16();
    decoded.imageHeightM = in.u16();
    decoded.qualityM = in.f32();
    *this = decoded;
  } catch (...) {
    wtidy::detail::rethrowCaught(revisionC);
  }
  return inA;
}

std::ostream& TemplateMetaDataFinger::writeLayout(std::ostream& outA, KQuint16 versionA) const {
  detail::LittleEndianWriter out(outA);
  detail::writeMetaDataHeader(out, fingerprint, versionA);
  out.u16(static_cast<KQuint16>(impressionTypeM));
  out.u16(static_cast<KQuint16>(rotationAngleM));
  out.u8(rotationAngleConfidenceM);
  out.u8(rotationToleranceM);
  out.u16(maxMinutiaCountM);
  if (versionA > version_8_5_3C) out.u16(static_cast<KQuint16>(dataSourceM));
  out.u16(imageWidthM);
  out.u16(imageHeightM);
  out.f32(qualityM);
  return outA;
}

std::ostream& TemplateMetaDataFinger::write(std::ostream& outA) const {
  try {
    return writeLayout(outA, versionS);
  } catch (...) {
    wtidy::detail::rethrowCaught(revisionC);
  }
}

std::ostream& TemplateMetaDataFinger::write_8_5_3(std::ostream& outA) const {
  try {
    return writeLayout(outA, version_8_5_3C);
  } catch (...) {
    wtidy::detail::rethrowCaught(revisionC);
  }
}

void TemplateMetaDataFinger::setData(const unsigned char* dataA, unsigned sizeA) { decodeWith(dataA, sizeA); }

void TemplateMetaDataFinger::createData(unsigned char*& dataA, unsigned& sizeA) { encodeWith(dataA, sizeA); }

void TemplateMetaDataFinger::createData_8_5_3(unsigned char*& dataA, unsigned& sizeA) {
  std::ostringstream out(std::ios::binary);
  write_8_5_3(out);
  toArray(out.str(), dataA, sizeA);
}

}  // namespace wtidy
