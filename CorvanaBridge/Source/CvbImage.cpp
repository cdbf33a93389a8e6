#include "CallFrame.h"
#include "CorvanaBridge.h"
#include "ImageStruct.h"

namespace cvb {

ImageStruct& putNewImage(std::unique_ptr<wtimg::Image> imageA, void** variableA) {
  releaseVariable(variableA);
  auto* handle = newHandle<ImageStruct>();
  handle->imagePtrM = std::move(imageA);
  *variableA = static_cast<BaseStruct*>(handle);
  return *handle;
}

}  // namespace cvb

extern "C" {

CvbImageHandle cvbCreateImage(void) {
  return cvb::toC<CvbImage>(cvb::createInFrame<cvb::ImageStruct>([](cvb::ImageStruct&) {}));
}

}  // extern "C"
