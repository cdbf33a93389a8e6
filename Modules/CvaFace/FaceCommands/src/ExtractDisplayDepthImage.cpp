#include "FaceCommands/DepthImageCommands.h"

#include "Command/CommandData.h"

#include "CvaImage/Image.h"
#include "EGM/DepthImage.h"

#include <memory>

namespace kqcmd {

std::string ExtractDisplayDepthImage::initHeader() const { return "ExtractDisplayDepthImage::init(...)\n"; }

std::span<const Attribute<ExtractDisplayDepthImage>> ExtractDisplayDepthImage::attributes() {
  static constexpr Attribute<ExtractDisplayDepthImage> rowsC[] = {
      {"depthImageId", &ExtractDisplayDepthImage::depthImageIdM, requiredC},
      {"xImageId", &ExtractDisplayDepthImage::xImageIdM, requiredC},
      {"yImageId", &ExtractDisplayDepthImage::yImageIdM, requiredC},
      {"zImageId", &ExtractDisplayDepthImage::zImageIdM, requiredC},
      {"debug", &ExtractDisplayDepthImage::debugM, optionalC, "false"},
  };
  return rowsC;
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
