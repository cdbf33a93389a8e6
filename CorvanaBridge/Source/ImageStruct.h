// An image of the image library handed across the C boundary.
#pragma once

#include "PrivateHeader/CorvanaBridgeSDKprivate.h"

#include "CvaImage/Image.h"

#include <memory>

namespace cvb {

struct ImageStruct : BaseStruct {
  static constexpr const char* kindNameC = "ImageStruct";

  std::unique_ptr<wtimg::Image> imagePtrM;

  const char* className() const override { return kindNameC; }
  void resetErrorAndCheckConsistency() override {
    resetError();
    if (!imagePtrM) failConsistency("Internal image pointer is null.");
  }
};

// A new image handle (holding imageA, which may be null) in the caller's
// variable, whose previous handle is released first.
ImageStruct& putNewImage(std::unique_ptr<wtimg::Image> imageA, void** variableA);

}  // namespace cvb
