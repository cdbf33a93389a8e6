/*
 * Holds one facial image with its feature points and converts it to and from a binary face record:
 * header, facial information, feature points, image information, then the image bytes. The setters
 * check that each value fits its field before storing it, which lets write emit the fields without
 * further tests. write builds the whole record in memory, with lengths taken from size(). read
 * checks the header, loads the announced number of bytes, parses them into a temporary object and
 * replaces this one only at the end, so an exception leaves the current data unchanged.
 */
#include "CvaImage/IsoImageFacialData.h"

#include <istream>
#include <ostream>
#include <string>

namespace kqiso {

namespace {

// These block sizes feed size(), the length checks and the reader's need() calls, so they must
// match the fields that write emits and read consumes. A record without features or image bytes
// takes 14 + 20 + 12 = 46 bytes.
constexpr std::uint32_t headerSizeC = 14;
constexpr std::uint32_t informationSizeC = 20;
constexpr std::uint32_t featureSizeC = 8;
constexpr std::uint32_t imageInformationSizeC = 12;
// The record length is a 32-bit field.
constexpr std::uint64_t maxRecordSizeC = 0xFFFFFFFFull;

// Rejects instead of truncating, since a later cast to the field's width would silently drop high
// bits: a width of 65537 would become 1.
unsigned checked(unsigned valueA, unsigned maxA, const char* fieldA) {
  if (valueA > maxA)
    throw IsoRecordException(std::string("face record: ") + fieldA + " " + std::to_string(valueA) +
                             " does not fit its field (at most " + std::to_string(maxA) + ")");
  return valueA;
}

// Appends to a vector owned by the caller, which must outlive the writer. u8 keeps only the low 8
// bits, and the wider methods rely on that by passing shifted values: u16(0x1234) appends 0x12,
// then 0x34.
class BigEndianWriter {
public:
  explicit BigEndianWriter(std::vector<std::uint8_t>& outA) : outM(outA) {}
  void u8(unsigned v) { outM.push_back(static_cast<std::uint8_t>(v)); }
  void u16(unsigned v) { u8(v >> 8), u8(v); }
  void u24(std::uint32_t v) { u8(v >> 16), u16(v & 0xFFFF); }
  void u32(std::uint32_t v) { u16(v >> 16), u16(v & 0xFFFF); }

private:
  std::vector<std::uint8_t>& outM;
};

// A cursor over bytes it does not own. Only need() tests the bounds; the u methods and take()
// advance unchecked, so callers must first call need() for the whole block they are about to
// consume.
class BigEndianReader {
public:
  BigEndianReader(const std::uint8_t* dataA, std::size_t sizeA) : dataM(dataA), sizeM(sizeA) {}
  std::size_t left() const { return sizeM - posM; }
  void need(std::size_t nA, const char* whatA) const {
    if (left() < nA)
      throw IsoRecordException(std::string("face record cut short: ") + whatA + " needs " + std::to_string(nA) +
                               " bytes, " + std::to_string(left()) + " left");
  }
  unsigned u8() { return dataM[posM++]; }
  unsigned u16() { return (u8() << 8) | u8(); }
  std::uint32_t u24() { return (std::uint32_t(u8()) << 16) | u16(); }
  std::uint32_t u32() { return (std::uint32_t(u16()) << 16) | u16(); }
  // Returns a pointer into the underlying buffer, not a copy, so it is valid only as long as that
  // buffer.
  const std::uint8_t* take(std::size_t nA) {
    const std::uint8_t* at = dataM + posM;
    posM += nA;
    return at;
  }

private:
  const std::uint8_t* dataM;
  std::size_t sizeM;
  std::size_t posM = 0;
};

// The 14-byte record header, checked; returns the record length.
std::uint32_t readRecordLength(std::istream& inA) {
  unsigned char head[headerSizeC];
  if (!inA.read(reinterpret_cast<char*>(head), headerSizeC))
    throw IsoRecordException("face record cut short: no 14-byte record header");
  // The explicit length 4 keeps the closing zero byte in the comparison; a plain C string would
  // end before it.
  if (std::string(reinterpret_cast<char*>(head), 4) != std::string("FAC\0", 4))
    throw IsoRecordException("face record: format identifier is not \"FAC\"");
  if (std::string(reinterpret_cast<char*>(head) + 4, 4) != std::string("010\0", 4))
    throw IsoRecordException("face record: version is not \"010\"");
  BigEndianReader header(head + 8, 6);
  const std::uint32_t length = header.u32();
  unsigned images = header.u16();
  if (images != 1) throw IsoRecordException("face record: " + std::to_string(images) + " images; one is read");
  // The minimum of 46 also guarantees that the callers' length - headerSizeC cannot wrap below
  // zero.
  if (length < headerSizeC + informationSizeC + imageInformationSizeC)
    throw IsoRecordException("face record: record length " + std::to_string(length) + " is below the fixed blocks");
  return length;
}

// The record after its header, read in bounded chunks so a false length
// fails on the bytes present instead of allocating it whole.
std::vector<std::uint8_t> readRecordBody(std::istream& inA, std::uint32_t lengthA) {
  // Grows by at most 1 MiB at a time: a body of 2.5 MiB arrives in pieces of 1, 1 and 0.5 MiB.
  // lengthA counts the 14 header bytes already consumed, so they are subtracted here and added
  // back in the error text.
  std::vector<std::uint8_t> body;
  std::uint32_t wanted = lengthA - headerSizeC;
  const std::uint32_t chunk = 1u << 20;
  while (body.size() < wanted) {
    std::size_t at = body.size();
    std::size_t n = std::min<std::size_t>(chunk, wanted - at);
    body.resize(at + n);
    if (!inA.read(reinterpret_cast<char*>(body.data() + at), static_cast<std::streamsize>(n)))
      throw IsoRecordException("face record cut short: record length " + std::to_string(lengthA) + ", " +
                               std::to_string(headerSizeC + at + std::size_t(inA.gcount())) + " bytes present");
  }
  return body;
}

// Consumes exactly featureSizeC bytes, 1 + 1 + 2 + 2 + 2, and the caller must have checked that
// they are present. The second byte packs two codes: 0x25 gives major 2 and minor 5.
IsoImageFeature readFeature(BigEndianReader& inA) {
  IsoImageFeature feature;
  feature.featureType = static_cast<std::uint8_t>(inA.u8());
  unsigned code = inA.u8();
  feature.majorCode = static_cast<std::uint8_t>(code >> 4);
  feature.minorCode = static_cast<std::uint8_t>(code & 0xF);
  feature.x = static_cast<std::uint16_t>(inA.u16());
  feature.y = static_cast<std::uint16_t>(inA.u16());
  inA.u16();  // reserved
  return feature;
}

}  // namespace

IsoImageFacialData::IsoImageFacialData(Standard standardA) : standardM(standardA) {}

// bytesA must point to byteCountA readable bytes, which are copied. Features already added count
// towards the space the image may take.
void IsoImageFacialData::setImageData(ImageType typeA, ImageDataType dataTypeA, unsigned widthA, unsigned heightA,
                                      ImageColorSpace colorSpaceA, unsigned sourceTypeA, std::uint64_t byteCountA,
                                      const std::uint8_t* bytesA, unsigned deviceTypeA, unsigned qualityA) {
  checked(static_cast<unsigned>(typeA), 0xFF, "image type");
  checked(static_cast<unsigned>(dataTypeA), 0xFF, "image data type");
  checked(widthA, 0xFFFF, "width");
  checked(heightA, 0xFFFF, "height");
  checked(static_cast<unsigned>(colorSpaceA), 0xFF, "colour space");
  checked(sourceTypeA, 0xFF, "source type");
  checked(deviceTypeA, 0xFFFF, "device type");
  checked(qualityA, 0xFFFF, "quality");
  std::uint64_t fixed = headerSizeC + informationSizeC + featureSizeC * featuresM.size() + imageInformationSizeC;
  // Compares by subtraction so that a huge byteCountA cannot overflow a sum. Without features
  // fixed is 46, leaving at most 4294967249 image bytes; the feature limit of 65535 keeps fixed
  // far below the maximum.
  if (byteCountA > maxRecordSizeC - fixed)
    throw IsoRecordException("face record: " + std::to_string(byteCountA) +
                             " image bytes exceed the 32-bit record length");
  // The copy is made before any member changes, so a failed allocation leaves the object as it
  // was. The final move does not allocate.
  std::vector<std::uint8_t> image(bytesA, bytesA + byteCountA);
  imageTypeM = typeA;
  dataTypeM = dataTypeA;
  widthM = static_cast<std::uint16_t>(widthA);
  heightM = static_cast<std::uint16_t>(heightA);
  colorSpaceM = colorSpaceA;
  sourceTypeM = static_cast<std::uint8_t>(sourceTypeA);
  deviceTypeM = static_cast<std::uint16_t>(deviceTypeA);
  qualityM = static_cast<std::uint16_t>(qualityA);
  imageM = std::move(image);
}

void IsoImageFacialData::addFeature(unsigned featureTypeA, unsigned majorCodeA, unsigned minorCodeA, unsigned xA,
                                    unsigned yA) {
  checked(featureTypeA, 0xFF, "feature type");
  // Both codes share one byte in the record, so each is limited to 4 bits; a larger minor code
  // would spill into the major one.
  checked(majorCodeA, 0xF, "feature major code");
  checked(minorCodeA, 0xF, "feature minor code");
  checked(xA, 0xFFFF, "feature x");
  checked(yA, 0xFFFF, "feature y");
  // The count is written as 16 bits, so a feature is refused once 65535 are stored.
  checked(static_cast<unsigned>(featuresM.size()) + 1, 0xFFFF, "feature count");
  featuresM.push_back({static_cast<std::uint8_t>(featureTypeA), static_cast<std::uint8_t>(majorCodeA),
                       static_cast<std::uint8_t>(minorCodeA), static_cast<std::uint16_t>(xA),
                       static_cast<std::uint16_t>(yA)});
}

std::uint32_t IsoImageFacialData::size() const {
  return static_cast<std::uint32_t>(headerSizeC + informationSizeC + featureSizeC * featuresM.size() +
                                    imageInformationSizeC + imageM.size());
}

// Makes a single write to outA once the record is complete. No exception is raised here for a
// failed write; the caller has to test the returned stream.
std::ostream& IsoImageFacialData::write(std::ostream& outA) const {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(size());
  BigEndianWriter out(bytes);
  for (char c : {'F', 'A', 'C', '\0', '0', '1', '0', '\0'}) out.u8(static_cast<unsigned char>(c));
  out.u32(size());
  out.u16(1);  // one facial image
  // The facial block covers everything after the record header, including the image bytes. read
  // insists on the same relation.
  out.u32(size() - headerSizeC);
  out.u16(static_cast<unsigned>(featuresM.size()));
  out.u8(genderM);
  out.u8(eyeColourM);
  out.u8(hairColourM);
  // The fields from the block length to the expression take 14 bytes, so the pose angles and
  // uncertainties must supply the other 6 of informationSizeC.
  out.u24(featureMaskM & 0xFFFFFF);
  out.u16(expressionM);
  for (std::uint8_t angle : poseAnglesM) out.u8(angle);
  for (std::uint8_t uncertainty : poseUncertaintiesM) out.u8(uncertainty);
  for (const IsoImageFeature& feature : featuresM) {
    out.u8(feature.featureType);
    out.u8((feature.majorCode << 4) | feature.minorCode);
    out.u16(feature.x);
    out.u16(feature.y);
    out.u16(0);
  }
  out.u8(static_cast<unsigned>(imageTypeM));
  out.u8(static_cast<unsigned>(dataTypeM));
  out.u16(widthM);
  out.u16(heightM);
  out.u8(static_cast<unsigned>(colorSpaceM));
  out.u8(sourceTypeM);
  out.u16(deviceTypeM);
  out.u16(qualityM);
  bytes.insert(bytes.end(), imageM.begin(), imageM.end());
  outA.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return outA;
}

// On failure the stream stays advanced past whatever was read, although this object keeps its old
// content.
std::istream& IsoImageFacialData::read(std::istream& inA) {
  const std::uint32_t length = readRecordLength(inA);
  const std::uint32_t wanted = length - headerSizeC;
  const std::vector<std::uint8_t> body = readRecordBody(inA, length);
  BigEndianReader in(body.data(), body.size());
  in.need(informationSizeC, "facial information");
  std::uint32_t blockLength = in.u32();
  if (blockLength != wanted)
    throw IsoRecordException("face record: facial block length " + std::to_string(blockLength) +
                             " differs from the record's " + std::to_string(wanted));
  // Starts from the current standardM because the record does not supply it; the final move would
  // otherwise lose the setting.
  IsoImageFacialData read(standardM);
  unsigned nFeatures = in.u16();
  read.genderM = static_cast<std::uint8_t>(in.u8());
  read.eyeColourM = static_cast<std::uint8_t>(in.u8());
  read.hairColourM = static_cast<std::uint8_t>(in.u8());
  read.featureMaskM = in.u24();
  read.expressionM = static_cast<std::uint16_t>(in.u16());
  for (std::uint8_t& angle : read.poseAnglesM) angle = static_cast<std::uint8_t>(in.u8());
  for (std::uint8_t& uncertainty : read.poseUncertaintiesM) uncertainty = static_cast<std::uint8_t>(in.u8());
  // Covers the features and the fixed image fields in one test, so the unchecked reads below stay
  // within the body. Three features need 3 * 8 + 12 = 36 bytes.
  in.need(std::size_t(nFeatures) * featureSizeC + imageInformationSizeC, "feature points and image information");
  for (unsigned i = 0; i < nFeatures; ++i) read.featuresM.push_back(readFeature(in));
  read.imageTypeM = static_cast<ImageType>(in.u8());
  read.dataTypeM = static_cast<ImageDataType>(in.u8());
  read.widthM = static_cast<std::uint16_t>(in.u16());
  read.heightM = static_cast<std::uint16_t>(in.u16());
  read.colorSpaceM = static_cast<ImageColorSpace>(in.u8());
  read.sourceTypeM = static_cast<std::uint8_t>(in.u8());
  read.deviceTypeM = static_cast<std::uint16_t>(in.u16());
  read.qualityM = static_cast<std::uint16_t>(in.u16());
  // No separate image length is read: all that remains after the fixed fields is image data,
  // possibly nothing.
  std::size_t imageSize = in.left();
  const std::uint8_t* image = in.take(imageSize);
  read.imageM.assign(image, image + imageSize);
  *this = std::move(read);
  return inA;
}

}  // namespace kqiso
