#include "FaceCommands/FeatureCommands.h"

#include "Command/CommandError.h"
#include "Command/CommandData.h"
#include "Feature/FeatureImage.h"
#include "Feature/Transform.h"
#include "Feature/TransformFactory.h"

#include "core/Exception.h"
#include "core/Notification.h"
#include "core/StringUtils.h"

#include <cstdlib>
#include <new>

namespace kqcmd {
namespace {

// The leading decimal digits of a text (0 when it starts with none).
int leadingDecimal(const char* textA) { return int(std::strtol(textA, nullptr, 10)); }

}  // namespace

void CreateFeatureImage::init(const char** attributesA) {
  std::string typeText;
  for (const char** a = attributesA; a != nullptr && a[0] != nullptr; a += 2) {
    if (a[1] == nullptr) continue;
    const std::string name = a[0];
    if (name == "featureImageId") featureImageIdM = a[1];
    if (name == "featureType") typeText = a[1];
    if (name == "width") widthM = leadingDecimal(a[1]);
    if (name == "height") heightM = leadingDecimal(a[1]);
    if (name == "nOrientations") nOrientationsM = leadingDecimal(a[1]);
    if (name == "nFrequencies") nFrequenciesM = leadingDecimal(a[1]);
  }
  featureTypeM = typeText == "abs" ? 0 : typeText == "absPhase" ? 1 : 2;
  std::string error;
  if (featureTypeM == 2) error += "\t unknown feature type !!\n";
  if (featureImageIdM.empty()) error += "\t Specify a valid featureImageId !!\n";
  const struct {
    const char* name;
    int value;
  } sizes[] = {{"width", widthM}, {"height", heightM}, {"nFrequencies", nFrequenciesM}, {"nOrientations", nOrientationsM}};
  for (const auto& size : sizes) {
    if (size.value == 0) error += std::string("\t ") + size.name + " is equal 0 !!\n";
    if (size.value < 0) error += std::string("\t ") + size.name + " " + std::to_string(size.value) + " is negative !!\n";
  }
  if (!error.empty()) {
    dataM->addErrorString("CreateFeatureImage()   : init(...) \n\t featureImageId   : " + featureImageIdM +
                          "\n\t error message    :\n" + error);
  }
}

float CreateFeatureImage::execute() {
  if (widthM <= 0 || heightM <= 0 || nFrequenciesM <= 0 || nOrientationsM <= 0) {
    // Named as callers and logs know it.
    throwError("CreateFeatureImage::execute() : feature image " + featureImageIdM + " of " + std::to_string(widthM) +
                   " x " + std::to_string(heightM) + ", " + std::to_string(nFrequenciesM) + " frequencies and " +
                   std::to_string(nOrientationsM) + " orientations refused",
               nullptr, {.function = "kqcmd::CreateFeatureImage::execute"});
  }
  std::unique_ptr<kqfea::FeatureImage> image;
  try {
    image = std::make_unique<kqfea::FeatureImage>(featureTypeM, unsigned(widthM), unsigned(heightM),
                                                  unsigned(nFrequenciesM), nOrientationsM);
  } catch (const std::bad_alloc&) {
    kqntc::error << "CreateFeatureImage::execute() : bad_alloc" << kqntc::notify;
    throw;
  }
  dataM->addFeatureImage(featureImageIdM, Owned<kqfea::FeatureImage>(std::move(image)));
  return 1.0f;
}

void CreateTransform::init(const char** attributesA) {
  std::string error;
  std::string typeText;
  const auto floats = [&](const char* textA, std::vector<float>& listA) {
    listA.clear();
    for (const std::string& piece : kqutl::separateString(textA, ","))
      listA.push_back(dataM->stringToFloat(piece.c_str(), error));
  };
  for (const char** a = attributesA; a != nullptr && a[0] != nullptr; a += 2) {
    if (a[1] == nullptr) continue;
    const std::string name = a[0];
    if (name == "transformId") {
      transformIdM = a[1];
    } else if (name == "width") {
      widthM = leadingDecimal(a[1]);
    } else if (name == "height") {
      heightM = leadingDecimal(a[1]);
    } else if (name == "trafoType") {
      typeText = a[1];
    } else if (name == "kernelFile") {
      kernelFileM = dataM->checkEnvironment(a[1]);
    } else if (name == "nFrequencies") {
      nFrequenciesM = unsigned(leadingDecimal(dataM->checkEnvironment(a[1]).c_str()));
    } else if (name == "nOrientations") {
      nOrientationsM = unsigned(leadingDecimal(dataM->checkEnvironment(a[1]).c_str()));
    } else if (name == "spaceAccuracy") {
      spaceAccuracyM = unsigned(leadingDecimal(a[1]));
    } else if (name == "maximum") {
      maximumM = dataM->stringToFloat(a[1], error);
    } else if (name == "factor") {
      factorM = dataM->stringToFloat(a[1], error);
    } else if (name == "sigma") {
      sigmaM = dataM->stringToFloat(a[1], error);
    } else if (name == "sigmas") {
      floats(a[1], sigmasM);
    } else if (name == "ks") {
      floats(a[1], ksM);
    } else if (name == "kernelShift") {
      kernelShiftM.clear();
      for (const std::string& piece : kqutl::separateString(a[1], ","))
        kernelShiftM.push_back(dataM->stringToInt(piece.c_str(), error));
    }
  }
  typeM = kqfea::getTransformTypeId(typeText);
  if (!error.empty()) {
    dataM->addErrorString("CreateTransform()   : init(...) \n\t transformId      : " + transformIdM +
                          "\n\t trafotype        : " + typeText + "\n\t error message    :\n" + error);
  }
}

float CreateTransform::execute() {
  std::unique_ptr<kqfea::Transform> transform;
  if (kernelFileM.empty()) {
    transform = kqfea::TransformFactory::create(typeM, unsigned(widthM), unsigned(heightM), nFrequenciesM,
                                                nOrientationsM, maximumM, factorM, sigmaM, float(spaceAccuracyM),
                                                &sigmasM, &ksM, &kernelShiftM, dataM->getSharedBuffer());
  }
  if (!transform) {
    kqntc::error << "CreateTransform::execute() : bad_alloc" << kqntc::notify;
    throw std::bad_alloc();
  }
  dataM->addTransform(transformIdM, Owned<kqfea::Transform>(std::move(transform)));
  return 1.0f;
}

}  // namespace kqcmd
