#include "framework/TemplateMetaDataBase.h"

#include "FrameworkError.h"
#include "LittleEndianReader.h"
#include "framework/TemplateMetaDataFinger.h"
#include "platform/common/ByteOrder.h"

#include <cstring>
#include <memory>
#include <sstream>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";

[[noreturn]] void throwUnsupported(wtidy::Modality modalityA) {
  kqxcp::throwError("Unsupported modality '" + wtidy::Types::modality2Text(modalityA) + "'.", revisionC);
}
}  // namespace

namespace wtidy {

TemplateMetaDataBase::~TemplateMetaDataBase() = default;

TemplateMetaDataBase* TemplateMetaDataBase::createMetaData(Modality modalityA) {
  if (modalityA != fingerprint) throwUnsupported(modalityA);
  return new TemplateMetaDataFinger();
}

TemplateMetaDataBase* TemplateMetaDataBase::createMetaData(const unsigned char* dataA, unsigned sizeA) {
  if (dataA == nullptr || sizeA <= 2) {
    kqxcp::throwError("Invalid metadata size '" + std::to_string(sizeA) + "'.", revisionC);
  }
  // The modality follows the two-byte magic; a buffer that ends inside it
  // names no supported modality.
  Modality modality = sizeA >= 4 ? static_cast<Modality>(platform::bytes::readU16(dataA + 2)) : unknownModality;
  if (modality != fingerprint) throwUnsupported(modality);
  auto metaData = std::make_unique<TemplateMetaDataFinger>();
  metaData->setData(dataA, sizeA);
  return metaData.release();
}

void TemplateMetaDataBase::decodeWith(const unsigned char* dataA, unsigned sizeA) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(dataA), dataA == nullptr ? 0 : sizeA),
                        std::ios::binary);
  read(in);
}

void TemplateMetaDataBase::encodeWith(unsigned char*& dataA, unsigned& sizeA) const {
  std::ostringstream out(std::ios::binary);
  write(out);
  toArray(out.str(), dataA, sizeA);
}

void TemplateMetaDataBase::toArray(const std::string& bytes, unsigned char*& dataA, unsigned& sizeA) {
  auto data = std::make_unique<unsigned char[]>(bytes.size());
  std::memcpy(data.get(), bytes.data(), bytes.size());
  sizeA = static_cast<unsigned>(bytes.size());
  dataA = data.release();
}

}  // namespace wtidy
