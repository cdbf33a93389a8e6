#include "framework/BioDescriptorList.h"

#include "FrameworkError.h"
#include "framework/EyeDescriptor.h"
#include "framework/FaceDescriptor.h"
#include "framework/FingerprintDescriptor.h"
#include "framework/IrisDescriptor.h"

#include <stdexcept>
#include <string>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";

std::string notA(unsigned indexA, const char* kindA) {
  return "dynamic cast failed, descriptorList with index " + std::to_string(indexA) + "is not a " + kindA;
}
}  // namespace

namespace wtcva {

BioDescriptorList::~BioDescriptorList() = default;

BioDescriptor* BioDescriptorList::getBioDescriptor(unsigned indexA) {
  try {
    if (indexA >= descriptorsM.size()) throw std::out_of_range("invalid vector<T> subscript");
    return descriptorsM[indexA].get();
  } catch (...) {
    wtidy::detail::rethrowCaughtWithLineBreak(revisionC);
  }
}

EyeDescriptor* BioDescriptorList::getEyeDescriptor(unsigned indexA) {
  try {
    auto* eye = dynamic_cast<EyeDescriptor*>(getBioDescriptor(indexA));
    if (eye == nullptr) kqxcp::throwError(notA(indexA, "EyeDescriptor"), revisionC);
    return eye;
  } catch (...) {
    wtidy::detail::rethrowCaughtWithLineBreak(revisionC);
  }
}

FaceDescriptor* BioDescriptorList::getFaceDescriptor(unsigned indexA) {
  try {
    auto* faceDescriptor = dynamic_cast<FaceDescriptor*>(getBioDescriptor(indexA));
    if (faceDescriptor == nullptr) kqxcp::throwError(notA(indexA, "FaceDescriptor"), revisionC);
    return faceDescriptor;
  } catch (...) {
    wtidy::detail::rethrowCaughtWithLineBreak(revisionC);
  }
}

FingerprintDescriptor* BioDescriptorList::getFingerprintDescriptor(unsigned indexA) {
  auto* finger = dynamic_cast<FingerprintDescriptor*>(getBioDescriptor(indexA));
  if (finger == nullptr) {
    kqxcp::throwError(notA(indexA, "FingerprintDescriptor"), revisionC);
  }
  return finger;
}

IrisDescriptor* BioDescriptorList::getIrisDescriptor(unsigned indexA) {
  auto* irisDescriptor = dynamic_cast<IrisDescriptor*>(getBioDescriptor(indexA));
  if (irisDescriptor == nullptr) {
    kqxcp::throwError(notA(indexA, "IrisDescriptor"), revisionC);
  }
  return irisDescriptor;
}

}  // namespace wtcva
