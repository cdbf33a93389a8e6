#include "FaceCommands/DepthImageCommands.h"

#include "Command/CommandData.h"

#include "CvaImage/Image.h"
#include "EGM/DepthImage.h"

#include <memory>

namespace kqcmd {

std::string ExtractDisplayDepthImage::initHeader() const { return "ExtractDisplayDepthImage::init(...)\n"; }

bool ExtractDisplayDepthImage::readAttribute(const std::string& nameA, const char* valueA) {
  if (nameA == "depthImageId")
    depthImageIdM = valueA;
  else if (nameA == "xImageId")
    xImageIdM = valueA;
  else if (nameA == "yImageId")
    yImageIdM = valueA;
  else if (nameA == "zImageId")
    zImageIdM = valueA;
  else if (nameA == "debug")
    debugM = toBool(valueA);
  else
    return false;
  return true;
}

void ExtractDisplayDepthImage::checkAttributes() {
  if (depthImageIdM.empty()) errorM += "\tdepthImageId unspecified.\n";
  if (xImageIdM.empty()) errorM += "\txImageId unspecified.\n";
  if (yImageIdM.empty()) errorM += "\tyImageId unspecified.\n";
  if (zImageIdM.empty()) errorM += "\tzImageId unspecified.\n";
}

float ExtractDisplayDepthImage::execute() {
  const kqegm::DepthImage* depth = dataM->getDepthImageById(depthImageIdM);
  const auto publish = [this](const std::string& idA, std::unique_ptr<wtimg::Image> imageA) {
    if (idA.empty()) return;
    dataM->destroyImage(idA);
    dataM->addImage(idA, imageA.release(), nullptr, nullptr, 0, 0);
  };
  publish(zImageIdM, depth->displayDepthImage());
  publish(xImageIdM, depth->getDepthImageX());
  publish(yImageIdM, depth->getDepthImageY());
  return 1.0f;
}

}  // namespace kqcmd
