#include "framework/BioDescriptor.h"

#include "FrameworkError.h"
#include "LittleEndianReader.h"
#include "LittleEndianWriter.h"
#include "platform/common/ByteOrder.h"
#include "core/CorvanaInformation.h"
#include "core/Notification.h"
#include "framework/EyeDescriptor.h"
#include "framework/FaceDescriptor.h"
#include "framework/FingerprintDescriptor.h"
#include "framework/IrisDescriptor.h"

#include <iostream>
#include <memory>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
constexpr KQuint16 descriptorVersionC = 1;
constexpr unsigned descriptorErrorC = 0xFFFFFFFFu;  // -1
}  // namespace

namespace wtcva {

BioDescriptor::~BioDescriptor() = default;

const wtimg::FacialFeaturePoints* BioDescriptor::facialFeaturePoints() const {
  kqntc::error << "wrong BioDescriptor type!" << kqntc::notify;
  return nullptr;
}

const kqegm::VultanQcheckResult* BioDescriptor::vultanQcheckResult() const {
  kqntc::error << "wrong BioDescriptor type!" << kqntc::notify;
  return nullptr;
}

void BioDescriptor::setQualityValue(float valueA) {
  qualityValueM = valueA;
  if (kqutl::CorvanaInformation::debugLevelS > 8) {
    kqntc::debug << "BioDescriptor::setQualityValue with " << valueA << kqntc::notify;
  }
}

std::ostream& BioDescriptor::write(std::ostream& outA, bool /*withInputImageA*/) const {
  wtidy::detail::LittleEndianWriter out(outA);
  out.text("BD");
  out.i32(type());
  out.u16(descriptorVersionC);
  out.i32(instanceM);
  out.u64(sampleIdM.high);
  out.u64(sampleIdM.low);
  out.u64(idRecordKeyM.personId());
  out.u64(idRecordKeyM.transactionId());
  out.u32(qualityClassM);
  out.f32(qualityValueM);
  out.u8(validM ? 1 : 0);
  out.i32(ageClassM);
  return outA;
}

std::istream& BioDescriptor::read(std::istream& inA, const wtimg::Image* /*imageA*/) {
  wtidy::detail::LittleEndianReader in(inA);
  if (in.magic() != "BD")
    kqxcp::throwCodedError("BioDescriptor::read:  Invalid Magic Number", revisionC, descriptorErrorC);
  in.u32();  // the type: create() chose the kind already
  if (in.u16() != descriptorVersionC)
    kqxcp::throwCodedError("BioDescriptor::read:  Invalid version", revisionC, descriptorErrorC);
  instanceM = static_cast<wtidy::Instance>(in.i32());
  sampleIdM.high = in.u64();
  sampleIdM.low = in.u64();
  idRecordKeyM.setPersonId(in.u64());
  idRecordKeyM.setTransactionId(in.u64());
  qualityClassM = in.u32();
  qualityValueM = in.f32();
  validM = in.u8() != 0;
  ageClassM = static_cast<AgeClass>(in.i32());
  return inA;
}

BioDescriptor* BioDescriptor::create(std::istream& inA, const wtimg::Image* imageA) {
  char magic[2] = {0, 0};
  inA.read(magic, 2);
  if (inA.gcount() != 2 || magic[0] != 'B' || magic[1] != 'D')
    kqxcp::throwCodedError("BioDescriptor::create:  Invalid Magic Number", revisionC, descriptorErrorC);
  unsigned char typeBytes[4] = {0, 0, 0, 0};
  inA.read(reinterpret_cast<char*>(typeBytes), 4);
  bool typeRead = inA.gcount() == 4;
  if (typeRead) inA.seekg(-6, std::ios::cur);
  if (!typeRead || !inA.good())
    kqxcp::throwCodedError("BioDescriptor::create:  Invalid stream.", revisionC, descriptorErrorC);
  KQint32 type = platform::bytes::readI32(typeBytes);
  std::unique_ptr<BioDescriptor> descriptor;
  switch (type) {
    case eyeDescriptorType: descriptor = std::make_unique<EyeDescriptor>(); break;
    case faceDescriptorType: descriptor = std::make_unique<FaceDescriptor>(); break;
    case fingerprintDescriptorType: descriptor = std::make_unique<FingerprintDescriptor>(); break;
    case irisDescriptorType: descriptor = std::make_unique<IrisDescriptor>(); break;
    default:
      kqxcp::throwCodedError("BioDescriptor::create: Invalid BioDesciptor type.", revisionC, descriptorErrorC);
  }
  descriptor->read(inA, imageA);
  return descriptor.release();
}

}  // namespace wtcva
