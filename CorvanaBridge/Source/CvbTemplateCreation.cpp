// Template creators: a multibiometric template generator behind a handle,
// fed from image collections and single images, with every per-image
// outcome written back into the descriptors and collection entries.
#include "BlobStruct.h"
#include "CallFrame.h"
#include "CorvanaBridge.h"
#include "CorvanaBridgeConstants.h"
#include "GeneratorInputs.h"
#include "IdRecordStruct.h"
#include "ImageCollectionStruct.h"

#include "CvaImage/Image.h"
#include "core/CorvanaInformation.h"
#include "core/Notification.h"
#include "framework/BioDescriptorList.h"
#include "framework/EyeLocator.h"
#include "framework/FaceDescriptor.h"
#include "framework/ModalityRules.h"
#include "framework/MultibiometricTemplateGenerator.h"
#include "framework/Quality.h"
#include "framework/TemplateImp.h"
#include "framework/Types.h"

#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace cvb {

struct TemplateCreatorStruct : BaseStruct {
  static constexpr const char* kindNameC = "TemplateCreatorStruct";

  std::unique_ptr<wtcva::MultibiometricTemplateGenerator> generatorPtrM;
  // The text of the last initialisation that failed; empty after a good one.
  std::string initFailureM;

  const char* className() const override { return kindNameC; }
  void resetErrorAndCheckConsistency() override {
    resetError();
    if (generatorPtrM) return;
    const std::string text =
        initFailureM.empty()
            ? "Internal template creator pointer is null. The template creator is not initialised: call "
              "cvbTemplateCreatorInit or cvbTemplateCreatorInitString first."
            : "Internal template creator pointer is null. The template creator is not initialised: its "
              "initialisation failed: " + initFailureM;
    failConsistency(text.c_str());
  }
  // Runs one initialisation (checks, then a new generator set up by initA).
  // A failure leaves no generator, as before the first initialisation, and
  // its text stays for the calls that find none.
  template <class Init>
  void initialise(Init&& initA) {
    try {
      initA();
    } catch (const Refusal& refusalA) {
      generatorPtrM.reset();
      initFailureM = refusalA.text;
      throw;
    } catch (...) {
      generatorPtrM.reset();
      recordCaughtException(*this);
      initFailureM = errorTextM;
      throw Refusal{errorCodeM, errorTextM};
    }
    initFailureM.clear();
  }
  // The generator's engine id: this handle's address.
  KQuint64 engineId() const { return reinterpret_cast<std::uintptr_t>(this); }
};

namespace {

// The most faces one call of cvbTemplateCreatorFindMultipleFaces reports.
constexpr unsigned maxFacesC = 100;

// An algorithm of another modality would make no template of the creator's own.
void requireAlgorithmsOfModality(int modalityA, const int* algorithmsA, int countA) {
  for (int i = 0; i < countA; ++i) {
    if (wtidy::algorithmOfModality(wtidy::Modality(modalityA), wtidy::Algorithm(algorithmsA[i]))) continue;
    refuse(1, "Invalid input parameter: algorithm " +
                  wtidy::Types::algorithm2Text(wtidy::Algorithm(algorithmsA[i])) + " (" +
                  std::to_string(algorithmsA[i]) + ") is not an algorithm of modality " +
                  wtidy::Types::modality2Text(wtidy::Modality(modalityA)) + ".");
  }
}

// The creation types a caller may ask for; the generator's others (locating
// only, placeholder iris templates) are its own.
void requireCreationType(int creationTypeA) {
  if (creationTypeA >= CVB_CREATION_GALLERY && creationTypeA <= CVB_CREATION_GALLERY_AND_PROBE) return;
  refuse(3, "Parameter out of range: creation type " + std::to_string(creationTypeA) +
                "; the creation types are 1 (gallery), 2 (probe) and 3 (gallery and probe).");
}

std::string sampleErrorMessage(const KQuint128& sampleIdA, const std::string& textA) {
  return "Template creation error at image with sampleId (" + std::to_string(sampleIdA.low) + "," +
         std::to_string(sampleIdA.high) + ") .\nError Msg: " + textA + ".\n";
}

// Writes one record's outcome into its entry and descriptor; true when the
// image went through.
bool writeBack(TemplateCreatorStruct& creatorA, ImageCollectionStruct& collectionA, ImageCollectionStruct::IC& entryA,
               const KQuint128& sampleIdA, wtcva::MBTG_InputStruct& inputA, const std::string& textA,
               int& lastSpecificCodeA) {
  ImageDescriptorStruct& descriptor = *entryA.descStructM.get();
  entryA.errorTextM = textA;
  const bool succeeded = textA.empty();
  if (!succeeded) {
    entryA.errorCodeM = inputA.errorCodeM != 0 ? inputA.errorCodeM : noSpecificCodeC;
    if (inputA.errorCodeM != 0) lastSpecificCodeA = inputA.errorCodeM;
    descriptor.statusM = 2;
    const std::string message = sampleErrorMessage(sampleIdA, textA);
    creatorA.errorCodeM = 104;
    creatorA.errorTextM += message;
    collectionA.statusM = 2;
    collectionA.errorTextM += message;
    kqntc::error << message << kqntc::notify;
  } else {
    descriptor.statusM = 4;
  }
  descriptor.autoLandmarkListM.reset(newLandmarkHandle(inputA.foundLandmarksPtrM));
  const bool measured = inputA.qualityResultPtrM != nullptr;
  if (!putQuality(descriptor, inputA.qualityResultPtrM)) {
    if (descriptor.statusM != 2) {
      descriptor.statusM = 3;
      // Made, but not passed: the entry says why (the code stays 0, the templates are there).
      const char* whyC = measured ? "Templates made, but the quality checks did not pass (see the descriptor's quality)."
                                  : "Templates made, but no quality result was measured.";
      entryA.errorTextM = whyC;
      descriptor.errorTextM = whyC;
    }
    if (collectionA.statusM != 2) collectionA.statusM = 3;
  }
  if (inputA.irisIsoImagePtrM != nullptr) {
    auto* image = newHandle<ImageStruct>();
    image->imagePtrM.reset(inputA.irisIsoImagePtrM->deepCopy());
    descriptor.irisIsoImageM.reset(image);
  }
  if (inputA.modalityM == wtidy::face && inputA.ilmDataCreationM) {
    descriptor.ilmLandmarkListM.reset(newLandmarkHandle(inputA.ilmLandmarksPtrM));
    auto* image = newHandle<ImageStruct>();
    image->imagePtrM.reset(inputA.ilmImagePtrM);
    inputA.ilmImagePtrM = nullptr;
    descriptor.ilmImageM.reset(image);
  }
  return succeeded;
}

void createTemplatesFromCollection(TemplateCreatorStruct& creatorA, CvbImageCollectionHandle collectionA,
                                   int creationTypeA, CvbIdRecordHandle recordA, uint64_t personIdA,
                                   uint64_t transactionIdA, bool bestShotA) {
  if (kqutl::CorvanaInformation::debugLevelS > 2)
    kqntc::log << "cvbTemplateCreatorCreateTemplates (personId/transactionId) : " << personIdA << "/"
               << transactionIdA << kqntc::notify;
  creatorA.resetErrorAndCheckConsistency();
  auto& collection = argumentHandle<ImageCollectionStruct>(collectionA, "image collection");
  collection.resetError();
  auto& record = checkedArgument<IdRecordStruct>(recordA, "IdRecord");
  requireCreationType(creationTypeA);
  collection.statusM = 4;
  // A call that ends in an exception (a refused entry, a failing generator) leaves the collection failed.
  try {
    if (collection.sampleMapM.empty()) {
      constexpr const char* emptyC = "Imagecollection is empty.";
      collection.statusM = 2;
      collection.errorCodeM = 1;
      collection.errorTextM = emptyC;
      kqntc::error << "Error: " << emptyC << kqntc::notify;
      refuse(1, emptyC);
    }
    InputList list;
    for (auto& [key, entry] : collection.sampleMapM) {
      if (!entry->descStructM) refuse(2, "Invalid Handle: a collection entry holds no image descriptor.");
      list.add(*entry, key.sampleId, wtcva::TemplateCreationType(creationTypeA));
      const std::string& name = entry->descStructM.get()->nameM;
      if (!name.empty() && list.inputs().back().imagePtrM != nullptr) list.inputs().back().imagePtrM->setName(name);
    }
    const std::vector<std::string> texts =
        creatorA.generatorPtrM->createTemplateEx(list.inputs(), *record.idRecordPtrM, bestShotA);
    bool anySucceeded = false;
    int lastSpecificCode = 0;
    std::size_t i = 0;
    for (auto& [key, entry] : collection.sampleMapM) {
      const std::string text = i < texts.size() ? texts[i] : std::string("unknown exception caught");
      anySucceeded |= writeBack(creatorA, collection, *entry, key.sampleId, list.inputs()[i], text, lastSpecificCode);
      ++i;
    }
    if (!anySucceeded) creatorA.errorCodeM = lastSpecificCode != 0 ? lastSpecificCode : noSpecificCodeC;
  } catch (...) {
    collection.statusM = 2;
    throw;
  }
  record.idRecordPtrM->setPersonId(personIdA);
  record.idRecordPtrM->setTransactionId(transactionIdA);
}

}  // namespace
}  // namespace cvb

using cvb::refuse;
using cvb::TemplateCreatorStruct;

extern "C" {

bool cvbDestroyTemplateCreator(CvbTemplateCreatorHandle* variableA) {
  return cvb::destroyOfKind<TemplateCreatorStruct>(reinterpret_cast<void**>(variableA));
}

CvbTemplateCreatorHandle cvbCreateTemplateCreator(void) {
  return cvb::toC<CvbTemplateCreator>(cvb::createInFrame<TemplateCreatorStruct>([](TemplateCreatorStruct&) {}));
}

bool cvbTemplateCreatorInit(CvbTemplateCreatorHandle creatorA, int modalityA, int creationModeA,
                            const int* algorithmsA, int countA, int threadsA) {
  return cvb::runFrame<TemplateCreatorStruct>(creatorA, [&](TemplateCreatorStruct& creator) {
    creator.modify();
    creator.initialise([&] {
      // A negative count would reach the generator as billions.
      if (countA < 0) refuse(1, "Invalid input parameter: the number of algorithms is negative.");
      if (countA > 0 && algorithmsA == nullptr) refuse(1, "Invalid input parameter: algorithms is null.");
      if (threadsA < 0) refuse(1, "Invalid input parameter: the number of threads is negative.");
      cvb::requireAlgorithmsOfModality(modalityA, algorithmsA, countA);
      creator.generatorPtrM = std::make_unique<wtcva::MultibiometricTemplateGenerator>(creator.engineId());
      creator.resetErrorAndCheckConsistency();
      creator.generatorPtrM->init(wtidy::Modality(modalityA), wtcva::TemplateCreationMode(creationModeA),
                                  reinterpret_cast<const wtidy::Algorithm*>(algorithmsA), unsigned(countA),
                                  unsigned(threadsA), 0.0f);
    });
  });
}

bool cvbTemplateCreatorInitString(CvbTemplateCreatorHandle creatorA, const char* sectionIdA) {
  return cvb::runFrame<TemplateCreatorStruct>(creatorA, [&](TemplateCreatorStruct& creator) {
    creator.modify();
    creator.initialise([&] {
      creator.generatorPtrM = std::make_unique<wtcva::MultibiometricTemplateGenerator>(creator.engineId());
      creator.resetErrorAndCheckConsistency();
      creator.generatorPtrM->init(sectionIdA);
    });
  });
}

bool cvbTemplateCreatorCreateTemplates(CvbTemplateCreatorHandle creatorA, CvbImageCollectionHandle collectionA,
                                       int creationTypeA, CvbIdRecordHandle recordA, uint64_t personIdA,
                                       uint64_t transactionIdA) {
  return cvb::runFrame<TemplateCreatorStruct>(creatorA, [&](TemplateCreatorStruct& creator) {
    cvb::createTemplatesFromCollection(creator, collectionA, creationTypeA, recordA, personIdA, transactionIdA, false);
  });
}

bool cvbTemplateCreatorCreateTemplatesBestShot(CvbTemplateCreatorHandle creatorA,
                                               CvbImageCollectionHandle collectionA, int creationTypeA,
                                               CvbIdRecordHandle recordA, uint64_t personIdA,
                                               uint64_t transactionIdA) {
  return cvb::runFrame<TemplateCreatorStruct>(creatorA, [&](TemplateCreatorStruct& creator) {
    cvb::createTemplatesFromCollection(creator, collectionA, creationTypeA, recordA, personIdA, transactionIdA, true);
  });
}

bool cvbTemplateCreatorFindLandmarks(CvbTemplateCreatorHandle creatorA, CvbImageHandle imageA,
                                     CvbImageDescriptorHandle descriptorA) {
  return cvb::runFrame<TemplateCreatorStruct>(creatorA, [&](TemplateCreatorStruct& creator) {
    creator.resetErrorAndCheckConsistency();
    auto& image = cvb::checkedArgument<cvb::ImageStruct>(imageA, "image");
    auto& descriptor = cvb::argumentHandle<cvb::ImageDescriptorStruct>(descriptorA, "image descriptor");
    descriptor.resetError();
    if (descriptor.modalityM == wtidy::fingerprint) {
      constexpr const char* refusedC = "Not supported for modality fingerprint.";
      descriptor.errorTextM = refusedC;
      descriptor.errorCodeM = 1;
      descriptor.statusM = 2;
      refuse(1, std::string("FindLandmarks error.\nError Msg: ") + refusedC);
    }
    cvb::ImageCollectionStruct::IC entry;
    entry.imageStructM.reset(static_cast<cvb::ImageStruct*>(image.addReference()));
    entry.descStructM.reset(static_cast<cvb::ImageDescriptorStruct*>(descriptor.addReference()));
    cvb::InputList list;
    wtcva::MBTG_InputStruct& input = list.add(entry, KQuint128(), wtcva::TemplateCreationTypeLocateOnly);
    // Locating and quality only: no algorithms, no auxiliary data.
    input.algorithmsPtrM = nullptr;
    input.numberOfAlgorithmsM = 0;
    input.rqmAuxDataPtrM = input.standardAuxDataPtrM = nullptr;
    input.ilmDataCreationM = false;
    wtidy::IdRecordImp scratch;
    const std::string text = creator.generatorPtrM->createTemplate(input, scratch);
    if (!text.empty()) {
      descriptor.errorTextM = text;
      descriptor.errorCodeM = 102;
      descriptor.statusM = 2;
      creator.errorCodeM = 102;
      creator.errorTextM += "Template creation error.\nError Msg: " + text + ".\n";
    } else {
      descriptor.statusM = 4;
    }
    if (input.foundLandmarksPtrM != nullptr) {
      descriptor.autoLandmarkListM.reset(cvb::newLandmarkHandle(input.foundLandmarksPtrM));
    } else {
      // No list found: the handle holds none.
      auto* none = cvb::newHandle<cvb::LandmarkListStruct>();
      none->landmarkListPtrM.reset();
      descriptor.autoLandmarkListM.reset(none);
    }
    if (!cvb::putQuality(descriptor, input.qualityResultPtrM) && descriptor.statusM != 2) descriptor.statusM = 3;
  });
}

bool cvbTemplateCreatorFindMultipleFaces(CvbTemplateCreatorHandle creatorA, CvbImageHandle imageA,
                                         CvbImageDescriptorListHandle listA) {
  return cvb::runFrame<TemplateCreatorStruct>(creatorA, [&](TemplateCreatorStruct& creator) {
    creator.resetErrorAndCheckConsistency();
    auto& image = cvb::checkedArgument<cvb::ImageStruct>(imageA, "image");
    auto& list = cvb::argumentHandle<cvb::ImageDescriptorListStruct>(listA, "image descriptor list");
    list.resetError();
    wtcva::BioDescriptorList faces;
    creator.generatorPtrM->getEyeLocatorPtr()->locateEyes(*image.imagePtrM, faces, wtcva::qualityProfileMinChecks,
                                                          nullptr, cvb::maxFacesC);
    list.descriptorsM.clear();
    for (unsigned i = 0; i < faces.size(); ++i) {
      const wtcva::FaceDescriptor* face = faces.getFaceDescriptor(i);
      // Without a face the locator's list holds one descriptor marked not valid.
      if (face == nullptr || !face->isValid()) continue;
      cvb::HandlePtr<cvb::ImageDescriptorStruct> descriptor(cvb::newHandle<cvb::ImageDescriptorStruct>());
      wtimg::LandmarkList* landmarks = new wtimg::LandmarkList(*face->facialFeaturePoints());
      descriptor->autoLandmarkListM.reset(cvb::newLandmarkHandle(landmarks));
      wtcva::QualityResultStruct* quality = new wtcva::QualityResultStruct(face);
      std::ignore = cvb::putQuality(*descriptor, quality);  // the descriptor keeps status 1 whatever the checks say
      list.descriptorsM.push_back(std::move(descriptor));
    }
  });
}

bool cvbTemplateCreatorValidateIdRecord(CvbTemplateCreatorHandle creatorA, CvbIdRecordHandle recordA) {
  return cvb::runFrame<TemplateCreatorStruct>(creatorA, [&](TemplateCreatorStruct& creator) {
    creator.resetErrorAndCheckConsistency();
    // A call without a record to validate is no validation.
    std::ignore = cvb::checkedArgument<cvb::IdRecordStruct>(recordA, "IdRecord");
  });
}

bool cvbTemplateCreatorConvertFingerPalmTemplate(CvbTemplateCreatorHandle creatorA, CvbIdRecordHandle recordA,
                                                 int instanceA, uint64_t sampleIdLowA, uint64_t sampleIdHighA,
                                                 int templateTypeA, CvbBlobHandle* blobA) {
  const int templateType = templateTypeA >= 0 && templateTypeA <= 3 ? templateTypeA : 2;
  const int instance = instanceA >= wtidy::fingerUnknown && instanceA <= wtidy::fingerLeftLittle ? instanceA
                                                                                                : wtidy::fingerUnknown;
  return cvb::runFrame<TemplateCreatorStruct>(creatorA, [&](TemplateCreatorStruct& creator) {
    creator.resetErrorAndCheckConsistency();
    cvb::requireArgument(blobA, "blob variable");
    if (*blobA != nullptr) {
      if (cvb::BaseStruct* held = cvb::findHandle(*blobA)) held->modify();
      cvb::releaseVariable(reinterpret_cast<void**>(blobA));
    }
    auto& record = cvb::checkedArgument<cvb::IdRecordStruct>(recordA, "IdRecord");
    std::ostringstream out(std::ios::binary);
    creator.generatorPtrM->convertFingerTemplate(record.idRecordPtrM.get(), wtidy::Instance(instance),
                                                 KQuint128(sampleIdHighA, sampleIdLowA), templateType, out);
    cvb::putNewBlob(out.str(), reinterpret_cast<void**>(blobA));
  });
}

bool cvbTemplateCreatorExportToVersion(CvbTemplateCreatorHandle creatorA, CvbBlobHandle templateBlobA, int versionA,
                                       CvbBlobHandle* blobA) {
  return cvb::runFrame<TemplateCreatorStruct>(creatorA, [&](TemplateCreatorStruct& creator) {
    creator.resetErrorAndCheckConsistency();
    auto& input = cvb::checkedArgument<cvb::BlobStruct>(templateBlobA, "template blob");
    cvb::requireArgument(blobA, "blob variable");
    cvb::releaseVariable(reinterpret_cast<void**>(blobA));
    std::istringstream in(*input.dataPtrM, std::ios::binary);
    wtidy::TemplateImp sample;
    sample.read(in);
    KQuint8* buffer = nullptr;
    int length = 0;
    creator.generatorPtrM->exportToVersion(sample, versionA, buffer, length);
    std::unique_ptr<KQuint8[]> owned(buffer);
    CvbBlobHandle output = cvbCreateBlob();
    if (output == nullptr || !cvbBlobLoadFromMemory(output, owned.get(), length)) {
      int code = 401;
      const char* text = "";
      if (output != nullptr) cvbGetLastError(output, &code, &text);
      const std::string message = std::string("Error creating output blob: ") + (text != nullptr ? text : "");
      cvbDestroyBlob(&output);
      refuse(code, message);
    }
    *blobA = output;
  });
}

}  // extern "C"
