#include "BlobStruct.h"
#include "CallFrame.h"
#include "CorvanaBridge.h"
#include "ImageDescriptorStruct.h"

#include "framework/TemplateBlockImp.h"

#include <sstream>
#include <stdexcept>
#include <string>

namespace cvb {

namespace {

template <class K>
K* deepCopyHandle(const HeldHandle<K>& heldA);

template <>
LandmarkListStruct* deepCopyHandle(const HeldHandle<LandmarkListStruct>& heldA) {
  return heldA ? copyLandmarkList(*heldA.get()->landmarkListPtrM) : nullptr;
}

template <>
QualityStruct* deepCopyHandle(const HeldHandle<QualityStruct>& heldA) {
  if (!heldA) return nullptr;
  auto* copy = newHandle<QualityStruct>();
  copy->modalityM = heldA.get()->modalityM;
  if (heldA.get()->qualityResultPtrM) {
    copy->qualityResultPtrM = std::make_unique<wtcva::QualityResultStruct>(*heldA.get()->qualityResultPtrM);
  }
  return copy;
}

template <>
ImageStruct* deepCopyHandle(const HeldHandle<ImageStruct>& heldA) {
  if (!heldA) return nullptr;
  auto* copy = newHandle<ImageStruct>();
  if (heldA.get()->imagePtrM) copy->imagePtrM.reset(heldA.get()->imagePtrM->deepCopy());
  return copy;
}

}  // namespace

void ImageDescriptorStruct::copyFrom(const ImageDescriptorStruct& sourceA) {
  if (this == &sourceA) return;
  manualLandmarkListM.reset(deepCopyHandle(sourceA.manualLandmarkListM));
  autoLandmarkListM.reset(deepCopyHandle(sourceA.autoLandmarkListM));
  qualityM.reset(deepCopyHandle(sourceA.qualityM));
  ilmLandmarkListM.reset(deepCopyHandle(sourceA.ilmLandmarkListM));
  ilmImageM.reset(deepCopyHandle(sourceA.ilmImageM));
  irisIsoImageM.reset(deepCopyHandle(sourceA.irisIsoImageM));
  nativeTemplateM.reset();
  standardTemplateM.reset();
  algorithmsM = sourceA.algorithmsM;
  enableLandmarkModificationM = sourceA.enableLandmarkModificationM;
  modalityM = sourceA.modalityM;
  instanceM = sourceA.instanceM;
  qualityProfileM = sourceA.qualityProfileM;
  dpiM = sourceA.dpiM;
  impressionTypeM = sourceA.impressionTypeM;
  statusM = sourceA.statusM;
  maxMinutiaCountM = sourceA.maxMinutiaCountM;
  rotationAngleM = sourceA.rotationAngleM;
  rotationAngleConfidenceM = sourceA.rotationAngleConfidenceM;
  rotationToleranceM = sourceA.rotationToleranceM;
  slapAlgorithmM = sourceA.slapAlgorithmM;
  nameM = sourceA.nameM;
  youthFlagM = sourceA.youthFlagM;
  ilmDataCreationM = sourceA.ilmDataCreationM;
  irisIsoImageTypeM = sourceA.irisIsoImageTypeM;
}

namespace {

using Descriptor = ImageDescriptorStruct;

template <class Work>
bool change(const void* descriptorA, Work&& workA) {
  return runFrame<Descriptor>(descriptorA, [&](Descriptor& descriptor) {
    descriptor.modify();
    descriptor.resetErrorAndCheckConsistency();
    workA(descriptor);
  });
}

template <class Work>
bool read(const void* descriptorA, Work&& workA) {
  return runFrame<Descriptor>(descriptorA, [&](Descriptor& descriptor) {
    descriptor.resetErrorAndCheckConsistency();
    workA(descriptor);
  });
}

template <class T>
void put(T* outA, T valueA) {
  requireArgument(outA, "output");
  *outA = valueA;
}

// The quality profiles that name a set of checks; any other value would run
// no check at all and report that as passed.
void requireDefinedQualityProfile(int profileA) {
  const bool defined = (profileA >= 0 && profileA <= 5) || (profileA >= 20 && profileA <= 23) ||
                       (profileA >= 30 && profileA <= 34) || profileA == 100 || profileA == 200 || profileA == 201;
  if (!defined) {
    refuse(3, "Quality profile " + std::to_string(profileA) +
                  " is not defined: the profiles are 0 to 5, 20 to 23, 30 to 34, 100, 200 and 201.");
  }
}

void requireModality(const Descriptor& descriptorA, int modalityA) {
  if (descriptorA.modalityM != modalityA) refuse(1, "Function not supported for current modality.");
}

// Hands a held result handle out as a reference copy.
template <class K>
void handOut(const HeldHandle<K>& heldA, void* variableA) {
  requireArgument(variableA, "handle variable");
  handOutReferenceCopy(heldA.get(), static_cast<void**>(variableA));
}

std::unique_ptr<wtcva::AuxData> auxDataOf(int kindA, const std::string& bytesA) {
  return std::make_unique<wtcva::AuxData>(wtcva::AuxDataEnum(kindA), reinterpret_cast<const KQuint8*>(bytesA.data()),
                                          unsigned(bytesA.size()));
}

}  // namespace
}  // namespace cvb

using cvb::Descriptor;
using cvb::put;
using cvb::refuse;
using cvb::requireArgument;

#define CVB_DESCRIPTOR_VALUE(setNameA, getNameA, memberA)                                                     \
  bool setNameA(CvbImageDescriptorHandle descriptorA, int valueA) {                                           \
    return cvb::change(descriptorA, [&](Descriptor& d) { d.memberA = valueA; });                              \
  }                                                                                                           \
  bool getNameA(CvbImageDescriptorHandle descriptorA, int* valueA) {                                          \
    return cvb::read(descriptorA, [&](Descriptor& d) { put(valueA, int(d.memberA)); });                       \
  }

#define CVB_FINGER_VALUE(setNameA, getNameA, memberA)                                                         \
  bool setNameA(CvbImageDescriptorHandle descriptorA, int valueA) {                                           \
    return cvb::change(descriptorA, [&](Descriptor& d) {                                                      \
      cvb::requireModality(d, 2);                                                                             \
      d.memberA = valueA;                                                                                     \
    });                                                                                                       \
  }                                                                                                           \
  bool getNameA(CvbImageDescriptorHandle descriptorA, int* valueA) {                                          \
    return cvb::read(descriptorA, [&](Descriptor& d) {                                                        \
      cvb::requireModality(d, 2);                                                                             \
      put(valueA, int(d.memberA));                                                                            \
    });                                                                                                       \
  }

extern "C" {

CvbImageDescriptorHandle cvbCreateImageDescriptor(void) {
  return cvb::toC<CvbImageDescriptor>(cvb::createInFrame<Descriptor>([](Descriptor&) {}));
}

CVB_DESCRIPTOR_VALUE(cvbImageDescriptorSetModality, cvbImageDescriptorGetModality, modalityM)
CVB_DESCRIPTOR_VALUE(cvbImageDescriptorSetInstance, cvbImageDescriptorGetInstance, instanceM)

bool cvbImageDescriptorSetQualityProfile(CvbImageDescriptorHandle descriptorA, int valueA) {
  return cvb::change(descriptorA, [&](Descriptor& d) {
    cvb::requireDefinedQualityProfile(valueA);
    d.qualityProfileM = valueA;
  });
}

bool cvbImageDescriptorGetQualityProfile(CvbImageDescriptorHandle descriptorA, int* valueA) {
  return cvb::read(descriptorA, [&](Descriptor& d) { put(valueA, int(d.qualityProfileM)); });
}

CVB_DESCRIPTOR_VALUE(cvbImageDescriptorSetDPI, cvbImageDescriptorGetDPI, dpiM)
CVB_DESCRIPTOR_VALUE(cvbImageDescriptorSetImpressionType, cvbImageDescriptorGetImpressionType, impressionTypeM)
CVB_FINGER_VALUE(cvbImageDescriptorSetMaxMinutiaCount, cvbImageDescriptorGetMaxMinutiaCount, maxMinutiaCountM)
CVB_FINGER_VALUE(cvbImageDescriptorSetFingerRotationTolerance, cvbImageDescriptorGetFingerRotationTolerance,
                 rotationToleranceM)
CVB_FINGER_VALUE(cvbImageDescriptorSetSlapAlgorithm, cvbImageDescriptorGetSlapAlgorithm, slapAlgorithmM)

bool cvbImageDescriptorSetEnableLandmarkModification(CvbImageDescriptorHandle descriptorA, int valueA) {
  return cvb::change(descriptorA, [&](Descriptor& d) { d.enableLandmarkModificationM = (valueA & 0xFF) != 0; });
}

bool cvbImageDescriptorGetEnableLandmarkModification(CvbImageDescriptorHandle descriptorA, bool* valueA) {
  return cvb::read(descriptorA, [&](Descriptor& d) { put(valueA, d.enableLandmarkModificationM); });
}

bool cvbImageDescriptorGetStatus(CvbImageDescriptorHandle descriptorA, int* valueA) {
  return cvb::read(descriptorA, [&](Descriptor& d) { put(valueA, int(d.statusM)); });
}

bool cvbImageDescriptorSetFingerRotationAngle(CvbImageDescriptorHandle descriptorA, int angleA, int confidenceA) {
  return cvb::change(descriptorA, [&](Descriptor& d) {
    cvb::requireModality(d, 2);
    d.rotationAngleM = angleA;
    d.rotationAngleConfidenceM = confidenceA;
  });
}

bool cvbImageDescriptorGetFingerRotationAngle(CvbImageDescriptorHandle descriptorA, int* angleA, int* confidenceA) {
  return cvb::read(descriptorA, [&](Descriptor& d) {
    cvb::requireModality(d, 2);
    requireArgument(angleA, "angle output");
    requireArgument(confidenceA, "confidence output");
    *angleA = d.rotationAngleM;
    *confidenceA = d.rotationAngleConfidenceM;
  });
}

bool cvbImageDescriptorSetFingerPalmRotationAngle(CvbImageDescriptorHandle descriptorA, int angleA, int confidenceA) {
  return cvbImageDescriptorSetFingerRotationAngle(descriptorA, angleA, confidenceA);
}
bool cvbImageDescriptorGetFingerPalmRotationAngle(CvbImageDescriptorHandle descriptorA, int* angleA,
                                                  int* confidenceA) {
  return cvbImageDescriptorGetFingerRotationAngle(descriptorA, angleA, confidenceA);
}
bool cvbImageDescriptorSetFingerPalmRotationTolerance(CvbImageDescriptorHandle descriptorA, int valueA) {
  return cvbImageDescriptorSetFingerRotationTolerance(descriptorA, valueA);
}
bool cvbImageDescriptorGetFingerPalmRotationTolerance(CvbImageDescriptorHandle descriptorA, int* valueA) {
  return cvbImageDescriptorGetFingerRotationTolerance(descriptorA, valueA);
}

bool cvbImageDescriptorSetYouthFlag(CvbImageDescriptorHandle descriptorA, int valueA) {
  return cvb::change(descriptorA, [&](Descriptor& d) {
    cvb::requireModality(d, 2);
    d.youthFlagM = (valueA & 0xFF) != 0;
  });
}

bool cvbImageDescriptorGetYouthFlag(CvbImageDescriptorHandle descriptorA, bool* valueA) {
  return cvb::read(descriptorA, [&](Descriptor& d) {
    cvb::requireModality(d, 2);
    put(valueA, d.youthFlagM);
  });
}

bool cvbImageDescriptorEnableIlmDataCreation(CvbImageDescriptorHandle descriptorA, int valueA) {
  return cvb::change(descriptorA, [&](Descriptor& d) {
    cvb::requireModality(d, 1);
    d.ilmDataCreationM = (valueA & 0xFF) != 0;
  });
}

bool cvbImageDescriptorSetIrisOutputISOImageType(CvbImageDescriptorHandle descriptorA, int valueA) {
  return cvb::change(descriptorA, [&](Descriptor& d) {
    cvb::requireModality(d, 3);
    d.irisIsoImageTypeM = valueA;
  });
}

bool cvbImageDescriptorSetAlgorithms(CvbImageDescriptorHandle descriptorA, const int* algorithmsA, int countA) {
  return cvb::change(descriptorA, [&](Descriptor& d) {
    if (algorithmsA != nullptr && countA <= 0) refuse(1, "number of algorithms is 0.");
    if (algorithmsA == nullptr && countA != 0) refuse(1, "Pointer to algorithms is Null.");
    d.algorithmsM.assign(algorithmsA, algorithmsA + (algorithmsA != nullptr ? countA : 0));
  });
}

bool cvbImageDescriptorGetAlgorithms(CvbImageDescriptorHandle descriptorA, const int** algorithmsA, int* countA) {
  return cvb::read(descriptorA, [&](Descriptor& d) {
    requireArgument(algorithmsA, "algorithms output");
    requireArgument(countA, "count output");
    *algorithmsA = d.algorithmsM.empty() ? nullptr : d.algorithmsM.data();
    *countA = int(d.algorithmsM.size());
  });
}

bool cvbImageDescriptorSetName(CvbImageDescriptorHandle descriptorA, const char* nameA) {
  return cvb::change(descriptorA, [&](Descriptor& d) {
    requireArgument(nameA, "name");
    d.nameM = nameA;
  });
}

bool cvbImageDescriptorGetName(CvbImageDescriptorHandle descriptorA, CvbBlobHandle* blobA) {
  return cvb::read(descriptorA, [&](Descriptor& d) {
    requireArgument(blobA, "blob variable");
    cvb::checkedArgument<cvb::BlobStruct>(*blobA, "blob").assign(d.nameM);
  });
}

bool cvbImageDescriptorSetManualLandmarkList(CvbImageDescriptorHandle descriptorA, CvbLandmarkListHandle* listA) {
  return cvb::change(descriptorA, [&](Descriptor& d) {
    requireArgument(listA, "landmark list variable");
    const auto& list = cvb::checkedArgument<cvb::LandmarkListStruct>(*listA, "landmark list");
    d.manualLandmarkListM.reset(cvb::copyLandmarkList(*list.landmarkListPtrM));
  });
}

bool cvbImageDescriptorGetManualLandmarkList(CvbImageDescriptorHandle descriptorA, CvbLandmarkListHandle* listA) {
  return cvb::read(descriptorA, [&](Descriptor& d) {
    requireArgument(listA, "landmark list variable");
    cvb::releaseVariable(reinterpret_cast<void**>(listA));
    if (!d.manualLandmarkListM) refuse(17, "ManualLandmarkList was not set on this image descriptor.");
    cvb::handOut(d.manualLandmarkListM, listA);
  });
}

bool cvbImageDescriptorGetAutoLandmarkList(CvbImageDescriptorHandle descriptorA, CvbLandmarkListHandle* listA) {
  return cvb::read(descriptorA, [&](Descriptor& d) {
    requireArgument(listA, "landmark list variable");
    if (d.autoLandmarkListM) {
      cvb::handOut(d.autoLandmarkListM, listA);
      return;
    }
    if (auto* held = dynamic_cast<cvb::LandmarkListStruct*>(cvb::findHandle(*listA))) {
      held->modify();
      if (held->landmarkListPtrM) *held->landmarkListPtrM = wtimg::LandmarkList();
    }
  });
}

bool cvbImageDescriptorGetQuality(CvbImageDescriptorHandle descriptorA, CvbQualityHandle* qualityA) {
  return cvb::read(descriptorA, [&](Descriptor& d) {
    requireArgument(qualityA, "quality variable");
    cvb::releaseVariable(reinterpret_cast<void**>(qualityA));
    if (!d.qualityM) refuse(2, "No quality check results available.");
    cvb::handOut(d.qualityM, qualityA);
  });
}

bool cvbImageDescriptorGetIlmLandmarkList(CvbImageDescriptorHandle descriptorA, CvbLandmarkListHandle* listA) {
  return cvb::read(descriptorA, [&](Descriptor& d) {
    requireArgument(listA, "landmark list variable");
    cvb::releaseVariable(reinterpret_cast<void**>(listA));
    if (!d.ilmLandmarkListM) refuse(2, "No illumination model landmarks available.");
    cvb::handOut(d.ilmLandmarkListM, listA);
  });
}

bool cvbImageDescriptorGetIlmImage(CvbImageDescriptorHandle descriptorA, CvbImageHandle* imageA) {
  return cvb::read(descriptorA, [&](Descriptor& d) {
    requireArgument(imageA, "image variable");
    cvb::releaseVariable(reinterpret_cast<void**>(imageA));
    if (!d.ilmImageM) refuse(2, "No illumination model image available.");
    cvb::handOut(d.ilmImageM, imageA);
  });
}

bool cvbImageDescriptorGetIrisOutputISOImage(CvbImageDescriptorHandle descriptorA, CvbImageHandle* imageA) {
  return cvb::read(descriptorA, [&](Descriptor& d) {
    requireArgument(imageA, "image variable");
    if (!d.irisIsoImageM) refuse(105, "ISO image not available.");
    cvb::handOut(d.irisIsoImageM, imageA);
  });
}

bool cvbImageDescriptorSetRqMNativeTemplate(CvbImageDescriptorHandle descriptorA, CvbBlobHandle blobA) {
  return cvb::change(descriptorA, [&](Descriptor& d) {
    const auto& blob = cvb::checkedArgument<cvb::BlobStruct>(blobA, "blob");
    d.nativeTemplateM = cvb::auxDataOf(2, *blob.dataPtrM);
  });
}

bool cvbImageDescriptorSetRqMNativeTemplateBlock(CvbImageDescriptorHandle descriptorA, CvbBlobHandle blobA) {
  return cvb::change(descriptorA, [&](Descriptor& d) {
    const auto& blob = cvb::checkedArgument<cvb::BlobStruct>(blobA, "blob");
    std::unique_ptr<wtidy::TemplateBlockImp> block(wtidy::TemplateBlockImp::createTemplateBlock(wtidy::Algorithm(152)));
    std::istringstream in(*blob.dataPtrM, std::ios::binary);
    block->read(in);
    if (block->algorithm() != 152) {
      refuse(400, "Incomming algorithm parameter does not match to algorithm in serialized template block.");
    }
    const std::string gallery(reinterpret_cast<const char*>(block->galleryDataPtr()), block->gallerySize());
    d.nativeTemplateM = cvb::auxDataOf(2, gallery);
  });
}

bool cvbImageDescriptorSetStandardTemplate(CvbImageDescriptorHandle descriptorA, CvbBlobHandle blobA,
                                           unsigned typeA) {
  return cvb::change(descriptorA, [&](Descriptor& d) {
    const auto& blob = cvb::checkedArgument<cvb::BlobStruct>(blobA, "blob");
    if (typeA > 3) refuse(1, "Function not supported for the specified standard type.");
    d.standardTemplateM = cvb::auxDataOf(int(typeA) + 3, *blob.dataPtrM);
  });
}

CvbImageDescriptorListHandle cvbCreateImageDescriptorList(void) {
  return cvb::toC<CvbImageDescriptorList>(
      cvb::createInFrame<cvb::ImageDescriptorListStruct>([](cvb::ImageDescriptorListStruct&) {}));
}

bool cvbImageDescriptorListGetSize(CvbImageDescriptorListHandle listA, int* sizeA) {
  return cvb::runFrame<cvb::ImageDescriptorListStruct>(listA, [&](cvb::ImageDescriptorListStruct& list) {
    list.resetError();
    put(sizeA, int(list.descriptorsM.size()));
  });
}

bool cvbImageDescriptorListAt(CvbImageDescriptorListHandle listA, int indexA, CvbImageDescriptorHandle* descriptorA) {
  return cvb::runFrame<cvb::ImageDescriptorListStruct>(listA, [&](cvb::ImageDescriptorListStruct& list) {
    list.resetError();
    requireArgument(descriptorA, "descriptor variable");
    if (indexA < 0 || std::size_t(indexA) >= list.descriptorsM.size()) {
      throw std::out_of_range("Index " + std::to_string(indexA) + " is outside the list of " +
                              std::to_string(list.descriptorsM.size()) + " descriptors.");
    }
    if (*descriptorA == nullptr) *descriptorA = cvbCreateImageDescriptor();
    auto& target = cvb::argumentHandle<Descriptor>(*descriptorA, "descriptor");
    target.resetErrorAndCheckConsistency();
    target.copyFrom(*list.descriptorsM[std::size_t(indexA)]);
  });
}

}  // extern "C"
