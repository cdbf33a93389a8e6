#include "EGM/ImageQualityCheckLogData.h"

#include "CheckRecordIo.h"
#include "ErrorFrame.h"

#include <algorithm>
#include <istream>
#include <ostream>
#include <string>

namespace {
constexpr const char* revisionC = "$Revision: 1.9 $";
constexpr KQint32 bytesOfCheckTypesC = 256;

}  // namespace

namespace kqegm {

ImageQualityCheckLogData::ImageQualityCheckLogData(IsoImageDataType typeA) : typeM(typeA) {
  countM = (typeA == fullFrontalC || typeA == tokenC) ? bytesOfCheckTypesC : 0;
  bytesM = std::make_unique<KQuint8[]>(std::size_t(countM));
}

ImageQualityCheckLogData::ImageQualityCheckLogData(std::istream& inA) { read(inA); }

ImageQualityCheckLogData::ImageQualityCheckLogData(const ImageQualityCheckLogData& otherA)
    : bytesM(std::make_unique<KQuint8[]>(std::size_t(otherA.countM))), countM(otherA.countM), typeM(otherA.typeM) {
  std::copy_n(otherA.bytesM.get(), countM, bytesM.get());
}

ImageQualityCheckLogData& ImageQualityCheckLogData::operator=(const ImageQualityCheckLogData& otherA) {
  if (otherA.typeM != typeM) {
    kqegm::throwError(
        "ImageQualityCheckLogData::operator=(const ImageQualityCheckLogData &iqcLogDataA):\n"
        "Iso image type not compatible.",
        revisionC);
  }
  if (this != &otherA) {
    auto bytes = std::make_unique<KQuint8[]>(std::size_t(otherA.countM));
    std::copy_n(otherA.bytesM.get(), otherA.countM, bytes.get());
    bytesM = std::move(bytes);
    countM = otherA.countM;
  }
  return *this;
}

ImageQualityCheckLogData::~ImageQualityCheckLogData() = default;

void ImageQualityCheckLogData::reset() { std::fill_n(bytesM.get(), countM, KQuint8(0)); }

KQuint8& ImageQualityCheckLogData::operator()(FfIqcLogDataPos posA) {
  const char* header = "ImageQualityCheckLogData::operator ( ) ( const FfIqcLogDataPos posA ):\n";
  if (typeM != fullFrontalC)
    kqegm::throwError(std::string(header) + "Wrong iso image type. Only fullFrontalC allowed.", revisionC);
  if (posA >= unsigned(countM)) kqegm::throwError(std::string(header) + "posA out of range", revisionC);
  return bytesM[posA];
}

KQuint8& ImageQualityCheckLogData::operator()(TokenIqcLogDataPos posA) {
  const char* header = "ImageQualityCheckLogData::operator ( ) ( const TokenIqcLogDataPos posA ):\n";
  if (typeM != tokenC) kqegm::throwError(std::string(header) + "Wrong iso image type. Only tokenC allowed.", revisionC);
  if (posA >= unsigned(countM)) kqegm::throwError(std::string(header) + "posA out of range", revisionC);
  return bytesM[posA];
}

KQuint8& ImageQualityCheckLogData::operator()(unsigned posA) {
  if (posA >= unsigned(countM))
    kqegm::throwError(
        std::string("ImageQualityCheckLogData::operator ( ) ( const KQuint32 posA ):\n") + "posA out of range",
        revisionC);
  return bytesM[posA];
}

void ImageQualityCheckLogData::setType(IsoImageDataType typeA) {
  KQint32 count = (typeA == fullFrontalC || typeA == tokenC) ? bytesOfCheckTypesC : countM;
  bytesM = std::make_unique<KQuint8[]>(std::size_t(count));
  countM = count;
  typeM = typeA;
}

std::ostream& ImageQualityCheckLogData::write(std::ostream& outA) const {
  detail::writeCheckRecord(outA, typeM, countM, bytesM.get(), 1);
  return outA;
}

std::istream& ImageQualityCheckLogData::read(std::istream& inA) {
  detail::CheckRecord record = detail::readCheckRecord(inA, bytesOfCheckTypesC, 1, revisionC);
  auto bytes = std::make_unique<KQuint8[]>(std::size_t(record.count));
  std::copy(record.items.begin(), record.items.end(), bytes.get());
  bytesM = std::move(bytes);
  countM = record.count;
  typeM = static_cast<IsoImageDataType>(record.type);
  return inA;
}

}  // namespace kqegm
