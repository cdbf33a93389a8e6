// Aligned face images: one face image through the generator's illumination-
// model mode, giving the aligned face image and its landmarks; and the
// in-place preprocessing of grey face images.
#include "AlignedFaceImageGeneratorStruct.h"
#include "CallFrame.h"
#include "CorvanaBridge.h"
#include "GeneratorInputs.h"

#include "core/CorvanaInformation.h"
#include "core/Notification.h"
#include "framework/IdRecordImp.h"
#include "framework/ImagePreprocessing.h"

#include <string>

namespace cvb {
namespace {

constexpr int faceFrontalInstanceC = 11;
constexpr int alignedFaceImageModeC = 4;

void createAlignedFaceImage(AlignedFaceImageGeneratorStruct& generatorA, CvbImageHandle imageA,
                            CvbImageDescriptorHandle descriptorA, CvbImageHandle outputImageA,
                            CvbImageDescriptorHandle outputDescriptorA) {
  if (kqutl::CorvanaInformation::debugLevelS > 2)
    kqntc::log << "cvbAlignedFaceImageGeneratorCreateAlignedFaceImage:" << kqntc::notify;
  generatorA.resetErrorAndCheckConsistency();
  auto& image = checkedArgument<ImageStruct>(imageA, "image");
  auto& descriptor = checkedArgument<ImageDescriptorStruct>(descriptorA, "image descriptor");
  descriptor.modify();
  auto& outputImage = argumentHandle<ImageStruct>(outputImageA, "output image");
  outputImage.modify();
  auto& outputDescriptor = checkedArgument<ImageDescriptorStruct>(outputDescriptorA, "output image descriptor");
  outputDescriptor.modify();
  generatorA.initM.require(noSpecificCodeC);

  ImageCollectionStruct::IC entry;
  entry.imageStructM.reset(static_cast<ImageStruct*>(image.addReference()));
  entry.descStructM.reset(static_cast<ImageDescriptorStruct*>(descriptor.addReference()));
  InputList list;
  wtcva::MBTG_InputStruct& input = list.add(entry, KQuint128(), wtcva::TemplateCreationTypeGallery);
  // Face frontal whatever the descriptor says; its own algorithms are not asked for.
  input.modalityM = wtidy::face;
  input.instanceM = wtidy::Instance(faceFrontalInstanceC);
  input.algorithmsPtrM = nullptr;
  input.numberOfAlgorithmsM = 0;
  input.enableLandmarkModificationM = descriptor.enableLandmarkModificationM;
  input.ilmDataCreationM = true;
  if (!descriptor.nameM.empty()) image.imagePtrM->setName(descriptor.nameM);

  wtidy::IdRecordImp scratch;
  const std::vector<std::string> texts = generatorA.generatorPtrM->createTemplateEx(list.inputs(), scratch, false);
  const std::string text = texts.empty() ? std::string("unknown exception caught") : texts.front();
  descriptor.errorTextM = text;
  if (!text.empty()) {
    const int code = input.errorCodeM != 0 ? input.errorCodeM : noSpecificCodeC;
    descriptor.errorCodeM = code;
    descriptor.statusM = 2;
    const std::string message = "Aligned image creation error.\nError Msg: " + text + ".\n";
    generatorA.errorCodeM = code;
    generatorA.errorTextM += message;
    kqntc::error << message << kqntc::notify;
  } else {
    descriptor.statusM = 4;
  }
  descriptor.autoLandmarkListM.reset(newLandmarkHandle(input.foundLandmarksPtrM));
  if (!putQuality(descriptor, input.qualityResultPtrM) && descriptor.statusM != 2) descriptor.statusM = 3;
  if (input.irisIsoImagePtrM != nullptr) {
    auto* iso = newHandle<ImageStruct>();
    iso->imagePtrM.reset(input.irisIsoImagePtrM->deepCopy());
    descriptor.irisIsoImageM.reset(iso);
  }
  outputDescriptor.ilmLandmarkListM.reset(newLandmarkHandle(input.ilmLandmarksPtrM));
  // A failed call leaves no aligned image: the output keeps the image it had.
  if (input.ilmImagePtrM != nullptr) {
    outputImage.imagePtrM.reset(input.ilmImagePtrM);
    input.ilmImagePtrM = nullptr;
  }
}

}  // namespace
}  // namespace cvb

using cvb::AlignedFaceImageGeneratorStruct;

extern "C" {

CvbAlignedFaceImageGeneratorHandle cvbCreateAlignedFaceImageGenerator(void) {
  return cvb::toC<CvbAlignedFaceImageGenerator>(
      cvb::createInFrame<AlignedFaceImageGeneratorStruct>([](AlignedFaceImageGeneratorStruct&) {}));
}

bool cvbAlignedFaceImageGeneratorInit(CvbAlignedFaceImageGeneratorHandle generatorA, int faceParameterA) {
  return cvb::runFrame<AlignedFaceImageGeneratorStruct>(generatorA, [&](AlignedFaceImageGeneratorStruct& generator) {
    generator.modify();
    generator.resetErrorAndCheckConsistency();
    generator.initM.run(
        generator,
        [&] {
          generator.generatorPtrM->init(wtidy::face, wtcva::TemplateCreationMode(cvb::alignedFaceImageModeC),
                                        nullptr, 0u, 1u, float(faceParameterA));
        },
        [&] {
          generator.generatorPtrM = std::make_unique<wtcva::MultibiometricTemplateGenerator>(generator.engineId());
        });
  });
}

bool cvbAlignedFaceImageGeneratorCreateAlignedFaceImage(CvbAlignedFaceImageGeneratorHandle generatorA,
                                                        CvbImageHandle imageA, CvbImageDescriptorHandle descriptorA,
                                                        CvbImageHandle outputImageA,
                                                        CvbImageDescriptorHandle outputDescriptorA) {
  return cvb::runFrame<AlignedFaceImageGeneratorStruct>(generatorA, [&](AlignedFaceImageGeneratorStruct& generator) {
    cvb::createAlignedFaceImage(generator, imageA, descriptorA, outputImageA, outputDescriptorA);
  });
}

bool cvbApplyIlluminationCorrection(unsigned char* pixelsA, int widthA, int heightA) {
  return wtcva::applyIlluminationCorrection(pixelsA, widthA, heightA);
}

bool cvbApplyBackgroundSupression(unsigned char* pixelsA, int widthA, int heightA) {
  return wtcva::applyBackgroundSupression(pixelsA, widthA, heightA);
}

bool cvbApplyBackgroundSupressionMode(unsigned char* pixelsA, int widthA, int heightA, int modeA,
                                      int firstParameterA, int secondParameterA) {
  return wtcva::applyBackgroundSupression(pixelsA, widthA, heightA, modeA, firstParameterA, secondParameterA);
}

}  // extern "C"
