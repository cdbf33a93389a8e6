#include "CallFrame.h"
#include "CorvanaBridge.h"
#include "ImageCollectionStruct.h"

namespace cvb {
namespace {

using Collection = ImageCollectionStruct;

wtidy::TemplateKey collectionKeyOf(int modalityA, int instanceA, std::uint64_t lowA, std::uint64_t highA) {
  return wtidy::TemplateKey(wtidy::Modality(modalityA), wtidy::Instance(instanceA), KQuint128(highA, lowA));
}

// Files a sample; imageVariableA is null for a sample without image.
void addSample(Collection& collectionA, std::uint64_t lowA, std::uint64_t highA, void** imageVariableA,
               void** descriptorVariableA) {
  collectionA.modify();
  collectionA.resetErrorAndCheckConsistency();
  ImageStruct* image = nullptr;
  if (imageVariableA != nullptr) {
    image = &argumentHandle<ImageStruct>(*imageVariableA, "image");
    image->modify();
    image->resetErrorAndCheckConsistency();
  }
  requireArgument(descriptorVariableA, "descriptor variable");
  auto& descriptor = argumentHandle<ImageDescriptorStruct>(*descriptorVariableA, "image descriptor");
  descriptor.modify();
  descriptor.resetErrorAndCheckConsistency();
  const wtidy::TemplateKey key = collectionKeyOf(descriptor.modalityM, descriptor.instanceM, lowA, highA);
  if (collectionA.sampleMapM.count(key) != 0) refuse(1, "Sample Id already exists in this collection.");
  HandlePtr<Collection::IC> entry(newHandle<Collection::IC>());
  entry->imageStructM.reset(image);
  entry->descStructM.reset(&descriptor);
  collectionA.sampleMapM.emplace(key, std::move(entry));
  if (imageVariableA != nullptr) *imageVariableA = nullptr;
  *descriptorVariableA = nullptr;
  collectionA.statusM = 1;
}

const Collection::IC& entryOf(const Collection& collectionA, const wtidy::TemplateKey& keyA) {
  const auto found = collectionA.sampleMapM.find(keyA);
  if (found == collectionA.sampleMapM.end()) refuse(1, "Sample id does not exist in this collection.");
  return *found->second;
}

}  // namespace
}  // namespace cvb

using cvb::Collection;
using cvb::refuse;
using cvb::requireArgument;
using cvb::runFrame;

extern "C" {

CvbImageCollectionHandle cvbCreateImageCollection(void) {
  return cvb::toC<CvbImageCollection>(cvb::createInFrame<Collection>([](Collection&) {}));
}

bool cvbImageCollectionAddImage128(CvbImageCollectionHandle collectionA, uint64_t lowA, uint64_t highA,
                                   CvbImageHandle* imageA, CvbImageDescriptorHandle* descriptorA) {
  return runFrame<Collection>(collectionA, [&](Collection& collection) {
    requireArgument(imageA, "image variable");
    cvb::addSample(collection, lowA, highA, reinterpret_cast<void**>(imageA), reinterpret_cast<void**>(descriptorA));
  });
}

bool cvbImageCollectionAddImage(CvbImageCollectionHandle collectionA, uint64_t sampleIdA, CvbImageHandle* imageA,
                                CvbImageDescriptorHandle* descriptorA) {
  return cvbImageCollectionAddImage128(collectionA, sampleIdA, 0, imageA, descriptorA);
}

bool cvbImageCollectionAddSample128(CvbImageCollectionHandle collectionA, uint64_t lowA, uint64_t highA,
                                    CvbImageDescriptorHandle* descriptorA) {
  return runFrame<Collection>(collectionA, [&](Collection& collection) {
    cvb::addSample(collection, lowA, highA, nullptr, reinterpret_cast<void**>(descriptorA));
  });
}

bool cvbImageCollectionAddSample(CvbImageCollectionHandle collectionA, uint64_t sampleIdA,
                                 CvbImageDescriptorHandle* descriptorA) {
  return cvbImageCollectionAddSample128(collectionA, sampleIdA, 0, descriptorA);
}

bool cvbImageCollectionGetImage(CvbImageCollectionHandle collectionA, int modalityA, int instanceA,
                                uint64_t sampleIdA, CvbImageHandle* imageA) {
  return runFrame<Collection>(collectionA, [&](Collection& collection) {
    collection.resetError();
    requireArgument(imageA, "image variable");
    cvb::releaseVariable(reinterpret_cast<void**>(imageA));
    const Collection::IC& entry = cvb::entryOf(collection, cvb::collectionKeyOf(modalityA, instanceA, sampleIdA, 0));
    if (!entry.imageStructM) refuse(17, "This sample was added without image.");
    cvb::handOutReferenceCopy(entry.imageStructM.get(), reinterpret_cast<void**>(imageA));
  });
}

bool cvbImageCollectionGetImageDescriptor128(CvbImageCollectionHandle collectionA, int modalityA, int instanceA,
                                             uint64_t lowA, uint64_t highA, CvbImageDescriptorHandle* descriptorA) {
  return runFrame<Collection>(collectionA, [&](Collection& collection) {
    collection.resetError();
    requireArgument(descriptorA, "descriptor variable");
    cvb::releaseVariable(reinterpret_cast<void**>(descriptorA));
    const Collection::IC& entry = cvb::entryOf(collection, cvb::collectionKeyOf(modalityA, instanceA, lowA, highA));
    cvb::handOutReferenceCopy(entry.descStructM.get(), reinterpret_cast<void**>(descriptorA));
  });
}

bool cvbImageCollectionGetImageDescriptor(CvbImageCollectionHandle collectionA, int modalityA, int instanceA,
                                          uint64_t sampleIdA, CvbImageDescriptorHandle* descriptorA) {
  return cvbImageCollectionGetImageDescriptor128(collectionA, modalityA, instanceA, sampleIdA, 0, descriptorA);
}

bool cvbImageCollectionGetSampleId128(CvbImageCollectionHandle collectionA, int indexA, int* modalityA,
                                      int* instanceA, uint64_t* lowA, uint64_t* highA) {
  return runFrame<Collection>(collectionA, [&](Collection& collection) {
    collection.resetError();
    requireArgument(modalityA, "modality output");
    requireArgument(instanceA, "instance output");
    requireArgument(lowA, "sample id output");
    *modalityA = *instanceA = 0;
    *lowA = 0;
    if (highA != nullptr) *highA = 0;
    if (indexA < 0 || std::size_t(indexA) >= collection.sampleMapM.size()) {
      refuse(1, "Index does not exist in this collection.");
    }
    const wtidy::TemplateKey& key = std::next(collection.sampleMapM.begin(), indexA)->first;
    *modalityA = key.modality;
    *instanceA = key.instance;
    *lowA = key.sampleId.low;
    if (highA != nullptr) *highA = key.sampleId.high;
  });
}

bool cvbImageCollectionGetSampleId(CvbImageCollectionHandle collectionA, int indexA, int* modalityA, int* instanceA,
                                   uint64_t* sampleIdA) {
  return cvbImageCollectionGetSampleId128(collectionA, indexA, modalityA, instanceA, sampleIdA, nullptr);
}

bool cvbImageCollectionGetSize(CvbImageCollectionHandle collectionA, int* sizeA) {
  return runFrame<Collection>(collectionA, [&](Collection& collection) {
    collection.resetError();
    requireArgument(sizeA, "size output");
    *sizeA = int(collection.sampleMapM.size());
  });
}

bool cvbImageCollectionGetStatus(CvbImageCollectionHandle collectionA, int* statusA) {
  return runFrame<Collection>(collectionA, [&](Collection& collection) {
    collection.resetError();
    requireArgument(statusA, "status output");
    *statusA = collection.statusM;
  });
}

bool cvbImageCollectionGetModalityQuality(CvbImageCollectionHandle collectionA, int modalityA,
                                          CvbQualityHandle* qualityA) {
  return runFrame<Collection>(collectionA, [&](Collection& collection) {
    collection.resetError();
    requireArgument(qualityA, "quality variable");
    cvb::releaseVariable(reinterpret_cast<void**>(qualityA));
    if (modalityA < 1 || modalityA > 3) {
      refuse(1, "Only fingerprint, face and iris modalities are supported in this function.");
    }
    auto* combined = cvb::newHandle<cvb::QualityStruct>();
    collection.modalityQualityM.reset(combined);
    combined->modalityM = modalityA;
    combined->qualityResultPtrM = std::make_unique<wtcva::QualityResultStruct>();
    // Face and iris: the lowest value counts; fingerprint: the highest.
    const bool highestWins = modalityA == 2;
    float best = highestWins ? -1.0f : 200000.0f;
    bool passed = false;
    bool found = false;
    for (const auto& [key, entry] : collection.sampleMapM) {
      const cvb::ImageDescriptorStruct* descriptor = entry->descStructM.get();
      if (descriptor == nullptr || descriptor->modalityM != modalityA || !descriptor->qualityM) continue;
      const auto& result = descriptor->qualityM.get()->qualityResultPtrM;
      if (!result) continue;
      const float value = result->overallQualityM;
      if (highestWins ? value > best : value < best) {
        best = value;
        passed = result->overallPassedM;
        found = true;
      }
    }
    if (!found) refuse(2, "No quality check results available.");
    combined->qualityResultPtrM->overallQualityM = best;
    combined->qualityResultPtrM->overallPassedM = passed;
    cvb::handOutReferenceCopy(combined, reinterpret_cast<void**>(qualityA));
  });
}

}  // extern "C"
