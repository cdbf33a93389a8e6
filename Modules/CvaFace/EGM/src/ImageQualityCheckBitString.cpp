#include "EGM/ImageQualityCheckBitString.h"

#include "CheckRecordIo.h"
#include "ErrorFrame.h"

#include <algorithm>
#include <initializer_list>
#include <istream>
#include <ostream>
#include <sstream>
#include <string>

namespace {
constexpr const char* revisionC = "$Revision: 1.10 $";
constexpr KQint32 wordsOfCheckTypesC = 4;

const char* const ffNamesC[] = {
    "ffFnInterlaced", "ffFnAliasingArtifacts", "ffFnExposure", "ffFnOutoffocus", "ffFnUnnaturalColor",
    "ffFnMotionblur", "ffFnLightingUniform", "ffFnLightingFacialshadows", "ffFnLightingShadowseyesockets",
    "ffFnLightingHotspots", "ffFnEyesopen", "ffFnGlasses", "ffFnGlassesNoglare", "ffFnGlassesSunglasses",
    "ffFnGreyscaleDensity", "ffFnTexture", "ffFnFacelikeness"};

struct NamedBit {
  unsigned bit;
  const char* name;
};

// Printing order and names of each kind; bits 12 to 28 are printed where
// the entry with bit 12 stands.
constexpr NamedBit ffOrderC[] = {
    {0, "ffFnPoseYawC"}, {2, "ffFnPoseRollC"}, {7, "ffFnIlluminationC"}, {8, "ffFnBlurC"},
    {9, "ffFnFacialAreaShadowC"}, {12, nullptr}, {37, "ffFnbpCompressionArtifacts"},
    {35, "ffFnbpBackgroundUniformity"}, {36, "ffFnbpBackgroundShadows"}, {98, "ffbpSensorNoise"},
    {32, "ffFnbpBackgroundTextureC"}, {33, "ffFnbpPaddingC"}, {34, "ffFnbpScalingC"}, {64, "ffnHeadCenteredHorC"},
    {65, "ffnEyePosVerC"}, {66, "ffnWidthOfHeadC"}, {67, "ffnLengthOfHeadC"}, {68, "ffnEyeDistanceC"},
    {96, "ffbpImgWidthToHeightRatioC"}, {97, "ffbpCroppingC"}};
constexpr NamedBit tokenOrderC[] = {
    {0, "tFnPoseYawC"}, {2, "tFnPoseRollC"}, {7, "tFnIlluminationC"}, {8, "tFnBlurC"},
    {9, "tFnFacialAreaShadowC"}, {32, "tFnbpBackgroundTextureC"}, {33, "tFnbpPaddingC"}, {34, "tFnbpScalingC"},
    {64, "tnEyePosFoundC"}, {65, "tnEyeDistanceC"}, {66, "tnGeometricFormatC"}, {11, "tFnResolution"},
    {12, nullptr}, {37, "tFnbpCompressionArtifacts"}, {35, "tFnbpBackgroundUniformity"},
    {36, "tFnbpBackgroundShadows"}};

}  // namespace

namespace kqegm {

ImageQualityCheckBitString::ImageQualityCheckBitString(IsoImageDataType typeA) : typeM(typeA) {
  countM = (typeA == fullFrontalC || typeA == tokenC) ? wordsOfCheckTypesC : 0;
  wordsM = std::make_unique<KQuint32[]>(std::size_t(countM));
}

ImageQualityCheckBitString::ImageQualityCheckBitString(std::istream& inA) : countM(0), typeM(fullFrontalC) {
  read(inA);
}

ImageQualityCheckBitString::ImageQualityCheckBitString(const ImageQualityCheckBitString& otherA)
    : wordsM(std::make_unique<KQuint32[]>(std::size_t(otherA.countM))), countM(otherA.countM), typeM(otherA.typeM) {
  std::copy_n(otherA.wordsM.get(), countM, wordsM.get());
}

ImageQualityCheckBitString& ImageQualityCheckBitString::operator=(const ImageQualityCheckBitString& otherA) {
  if (otherA.typeM != typeM)
    kqegm::throwError(
        "ImageQualityCheckBitString::operator=(const ImageQualityCheckBitString &bsA):\n"
        "Iso image type not compatible.",
        revisionC);
  if (this != &otherA) {
    auto words = std::make_unique<KQuint32[]>(std::size_t(otherA.countM));
    std::copy_n(otherA.wordsM.get(), otherA.countM, words.get());
    wordsM = std::move(words);
    countM = otherA.countM;
  }
  return *this;
}

ImageQualityCheckBitString::~ImageQualityCheckBitString() = default;

void ImageQualityCheckBitString::reset() { std::fill_n(wordsM.get(), countM, 0u); }

bool ImageQualityCheckBitString::allChecksPassed() const {
  return std::all_of(wordsM.get(), wordsM.get() + countM, [](KQuint32 w) { return w == 0; });
}

void ImageQualityCheckBitString::setBit(FfIqcBitPos bitPosA) {
  const char* header = "ImageQualityCheckBitString::setBit(FfIqcBitPos bitPosA):\n";
  if (typeM != fullFrontalC)
    kqegm::throwError(std::string(header) + "Wrong iso image type. Only fullFrontalC allowed.", revisionC);
  if (bitPosA / 32 >= unsigned(countM)) kqegm::throwError(std::string(header) + "bitPosA out of range", revisionC);
  setBitAt(bitPosA);
}

bool ImageQualityCheckBitString::getBit(FfIqcBitPos bitPosA) const {
  const char* header = "ImageQualityCheckBitString::getBit(FfIqcBitPos bitPosA):\n";
  if (typeM != fullFrontalC)
    kqegm::throwError(std::string(header) + "Wrong iso image type. Only fullFrontalC allowed.", revisionC);
  if (bitPosA / 32 >= unsigned(countM)) kqegm::throwError(std::string(header) + "bitPosA out of range", revisionC);
  return bitAt(bitPosA);
}

void ImageQualityCheckBitString::setBit(TokenIqcBitPos bitPosA) {
  const char* header = "ImageQualityCheckBitString::setBit(TokenIqcBitPos bitPosA):\n";
  if (typeM != tokenC) kqegm::throwError(std::string(header) + "Wrong iso image type. Only tokenC allowed.", revisionC);
  if (bitPosA / 32 >= unsigned(countM)) kqegm::throwError(std::string(header) + "bitPosA out of range", revisionC);
  setBitAt(bitPosA);
}

bool ImageQualityCheckBitString::getBit(TokenIqcBitPos bitPosA) const {
  const char* header = "ImageQualityCheckBitString::getBit(TokenIqcBitPos bitPosA):\n";
  if (typeM != tokenC) kqegm::throwError(std::string(header) + "Wrong iso image type. Only tokenC allowed.", revisionC);
  if (bitPosA / 32 >= unsigned(countM)) kqegm::throwError(std::string(header) + "bitPosA out of range", revisionC);
  return bitAt(bitPosA);
}

bool ImageQualityCheckBitString::getBit(unsigned bitPosA) const {
  if (bitPosA / 32 >= unsigned(countM))
    kqegm::throwError("ImageQualityCheckBitString::getBit(KQuint32 bitPosA):\nbitPosA out of range", revisionC);
  return bitAt(bitPosA);
}

void ImageQualityCheckBitString::clearBit(unsigned bitPosA) {
  if (bitPosA / 32 >= unsigned(countM)) kqegm::throwError("bitPosA out of range", revisionC);
  clearBitAt(bitPosA);
}

void ImageQualityCheckBitString::setType(IsoImageDataType typeA) {
  KQint32 count = (typeA == fullFrontalC || typeA == tokenC) ? wordsOfCheckTypesC : countM;
  wordsM = std::make_unique<KQuint32[]>(std::size_t(count));
  countM = count;
  typeM = typeA;
}

std::ostream& ImageQualityCheckBitString::write(std::ostream& outA) const {
  unsigned char bytes[4 * wordsOfCheckTypesC];
  for (KQint32 w = 0; w < countM; ++w)
    for (int i = 0; i < 4; ++i) bytes[4 * w + i] = static_cast<unsigned char>(wordsM[w] >> (8 * i));
  detail::writeCheckRecord(outA, typeM, countM, bytes, 4);
  return outA;
}

std::istream& ImageQualityCheckBitString::read(std::istream& inA) {
  detail::CheckRecord record = detail::readCheckRecord(inA, wordsOfCheckTypesC, 4, revisionC);
  auto words = std::make_unique<KQuint32[]>(std::size_t(record.count));
  for (KQint32 w = 0; w < record.count; ++w) {
    const unsigned char* b = &record.items[4 * std::size_t(w)];
    words[w] = KQuint32(b[0]) | KQuint32(b[1]) << 8 | KQuint32(b[2]) << 16 | KQuint32(b[3]) << 24;
  }
  wordsM = std::move(words);
  countM = record.count;
  typeM = static_cast<IsoImageDataType>(record.type);
  // Version 1000 kept padding in bit 97 and cropping in bit 98.
  if (record.version == 1000 && typeM == fullFrontalC && countM == wordsOfCheckTypesC) {
    if (bitAt(97)) {
      setBitAt(33);
      clearBitAt(97);
    }
    if (bitAt(98)) {
      setBitAt(97);
      clearBitAt(98);
    }
  }
  return inA;
}

std::string ImageQualityCheckBitString::toString() const {
  std::ostringstream out;
  out << *this;
  return out.str();
}

std::ostream& operator<<(std::ostream& outA, const ImageQualityCheckBitString& bitsA) {
  auto print = [&](const auto& orderA, const char* prefixA) {
    for (const NamedBit& entry : orderA) {
      if (entry.name != nullptr) {
        if (bitsA.getBit(entry.bit)) outA << entry.name << '\n';
        continue;
      }
      for (unsigned bit = 12; bit <= 28; ++bit)
        if (bitsA.getBit(bit)) outA << prefixA << (ffNamesC[bit - 12] + 4) << '\n';
    }
  };
  switch (static_cast<int>(bitsA.type())) {
  case fullFrontalC:
    if (bitsA.lengthOfBitStringPtr() == wordsOfCheckTypesC) print(ffOrderC, "ffFn");
    break;
  case tokenC:
    if (bitsA.lengthOfBitStringPtr() == wordsOfCheckTypesC) print(tokenOrderC, "tFn");
    break;
  case basicChecksC:
    outA << "Basic checks\n";
    break;
  default:
    break;
  }
  return outA;
}

}  // namespace kqegm
