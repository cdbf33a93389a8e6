// The multibiometric generator's input records built from collection
// entries, and the write-back of what the generator leaves in them into
// descriptor handles; shared by the template creator and the aligned face
// image generator.
#pragma once

#include "ImageCollectionStruct.h"

#include "framework/MultibiometricTemplateGenerator.h"

#include <cstdint>
#include <vector>

namespace cvb {

constexpr int noSpecificCodeC = 100;

// The generator's input records of one call with the algorithm arrays they
// borrow; whatever out members the generator left in them are released with
// the list unless they were taken over.
class InputList {
public:
  InputList() = default;
  InputList(const InputList&) = delete;
  InputList& operator=(const InputList&) = delete;
  ~InputList() {
    for (wtcva::MBTG_InputStruct& input : inputsM) {
      delete input.foundLandmarksPtrM;
      delete input.qualityResultPtrM;
      delete input.ilmLandmarksPtrM;
      delete input.ilmImagePtrM;
    }
  }
  std::vector<wtcva::MBTG_InputStruct>& inputs() { return inputsM; }
  // The record of one collection entry; its algorithm array lives as long as the list.
  wtcva::MBTG_InputStruct& add(const ImageCollectionStruct::IC& entryA, const KQuint128& sampleIdA,
                               wtcva::TemplateCreationType typeA) {
    const ImageDescriptorStruct& descriptor = *entryA.descStructM.get();
    wtcva::MBTG_InputStruct input;
    input.imagePtrM = entryA.imageStructM ? entryA.imageStructM.get()->imagePtrM.get() : nullptr;
    input.modalityM = wtidy::Modality(descriptor.modalityM);
    input.instanceM = wtidy::Instance(descriptor.instanceM);
    if (descriptor.manualLandmarkListM) input.manualLandmarksPtrM = descriptor.manualLandmarkListM.get()->landmarkListPtrM.get();
    algorithmsM.emplace_back(descriptor.algorithmsM.begin(), descriptor.algorithmsM.end());
    if (!algorithmsM.back().empty()) {
      input.algorithmsPtrM = reinterpret_cast<wtidy::Algorithm*>(algorithmsM.back().data());
      input.numberOfAlgorithmsM = static_cast<unsigned>(algorithmsM.back().size());
    }
    input.templateCreationTypeM = typeA;
    input.sampleIdM = sampleIdA;
    input.qualityProfileM = wtcva::QualityProfile(descriptor.qualityProfileM);
    input.rqmAuxDataPtrM = descriptor.nativeTemplateM.get();
    input.standardAuxDataPtrM = descriptor.standardTemplateM.get();
    input.irisIsoImageTypeM = wtcva::IrisIsoImageType(descriptor.irisIsoImageTypeM);
    if (input.modalityM == wtidy::face) {
      input.enableLandmarkModificationM = descriptor.enableLandmarkModificationM;
      input.ilmDataCreationM = descriptor.ilmDataCreationM;
    }
    if (input.modalityM == wtidy::fingerprint) {
      input.impressionTypeM = wtidy::FingerImpressionType(descriptor.impressionTypeM);
      input.dpiM = descriptor.dpiM;
      input.maxMinutiaCountM = static_cast<KQuint8>(descriptor.maxMinutiaCountM);
      input.rotationAngleM = static_cast<KQint16>(descriptor.rotationAngleM);
      input.rotationAngleConfidenceM = descriptor.rotationAngleConfidenceM;
      input.rotationToleranceM = static_cast<KQuint8>(descriptor.rotationToleranceM);
      input.youthFlagM = descriptor.youthFlagM;
    }
    inputsM.push_back(input);
    return inputsM.back();
  }

private:
  std::vector<std::vector<std::int32_t>> algorithmsM;  // Algorithm has the width of int32
  std::vector<wtcva::MBTG_InputStruct> inputsM;
};

static_assert(sizeof(wtidy::Algorithm) == sizeof(std::int32_t));

// A new landmark list handle taking listA over (an empty list for null).
inline LandmarkListStruct* newLandmarkHandle(wtimg::LandmarkList*& listA) {
  auto* handle = newHandle<LandmarkListStruct>();
  if (listA != nullptr) handle->landmarkListPtrM.reset(listA);
  listA = nullptr;
  return handle;
}

// Replaces the descriptor's quality handle by one taking resultA over (an
// empty result for null); false when the checks did not pass or gave no result.
inline bool putQuality(ImageDescriptorStruct& descriptorA, wtcva::QualityResultStruct*& resultA) {
  auto* quality = newHandle<QualityStruct>();
  quality->modalityM = descriptorA.modalityM;
  quality->qualityResultPtrM.reset(resultA != nullptr ? resultA : new wtcva::QualityResultStruct());
  const bool passed = resultA != nullptr && resultA->overallPassedM;
  resultA = nullptr;
  descriptorA.qualityM.reset(quality);
  return passed;
}

}  // namespace cvb
