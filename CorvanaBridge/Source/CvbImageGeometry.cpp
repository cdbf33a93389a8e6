/*
 * Derives new data from an image held by a C handle: grey, RGB and JPEG token blobs, and new
 * images that are cropped, mirrored, rotated, resized or turned into a token. Each entry point
 * runs its work inside runFrame, which gives it the ImageStruct behind the handle. The work resets
 * the error, empties or renews the caller's output variable, and then computes. So when a later
 * step refuses, the variable no longer holds what it held before the call. Only
 * cvbImageConvertToGray replaces the pixels of the handle it is given.
 */
#include "BlobStruct.h"
#include "CallFrame.h"
#include "CorvanaBridge.h"
#include "ImageStruct.h"
#include "LandmarkListStruct.h"
#include "RoiStruct.h"
#include "WriteImageDescriptorStruct.h"

#include "CvaImage/ByteImage.h"
#include "CvaImage/IOImage.h"
#include "FaceCommands/CreateTokenImage.h"

#include <cstring>
#include <sstream>

namespace cvb {
namespace {

// The three weights add up to exactly 1, so a weighted sum of equal channels keeps their value:
// 200, 200, 200 gives 200. The blob getter and the in-place conversion share them and therefore
// agree on the grey values.
constexpr float redWeightC = 0.212671f;
constexpr float greenWeightC = 0.71516f;
constexpr float blueWeightC = 0.072169f;

// Releases the blob in the caller's variable after its reference-copy check.
void clearBlobVariable(void* variableA) {
  requireArgument(variableA, "blob variable");
  void** variable = static_cast<void**>(variableA);
  // The check comes before the release, so a refusal here leaves the caller's variable and its
  // blob as they were.
  if (BaseStruct* held = findHandle(*variable)) held->modify();
  releaseVariable(variable);
}

// Puts a new, empty image handle into the caller's variable, after the
// reference-copy check of the handle it held.
ImageStruct& newResultHandle(void* variableA, bool checkHeldA = true) {
  requireArgument(variableA, "image variable");
  void** variable = static_cast<void**>(variableA);
  if (BaseStruct* held = findHandle(*variable); held != nullptr && checkHeldA) held->modify();
  // The handle starts with a null image. The caller of this function must fill imagePtrM through
  // the returned reference.
  return putNewImage(nullptr, variable);
}

// Refuses a side of a new image outside 1 .. 100000 with codeA, naming it.
void requireSide(long long sideA, const char* nameA, int codeA) {
  // The long long parameter takes int and unsigned sides without changing their value: an unsigned
  // 4294967295 stays that large and is refused, and an int of -5 stays negative.
  if (sideA < 1 || sideA > 100000) {
    refuse(codeA, std::string(nameA) + " is out of range 1 .. 100000 (" + std::to_string(sideA) + ").");
  }
}

// Copies byteCount() bytes, row padding included, so callers run removePadding first. The length
// is passed explicitly because pixels may be zero, which would otherwise end the string early.
std::string pixelBytes(const wtimg::Image& imageA) {
  return std::string(reinterpret_cast<const char*>(imageA.bytePixelPtr()), imageA.byteCount());
}

// Runs workA on the image handle to fill a new image handle in the caller's
// variable.
template <class Work>
bool intoNewImage(CvbImageHandle imageA, void* outA, Work&& workA) {
  return runFrame<ImageStruct>(imageA, [&](ImageStruct& image) {
    // The source is checked before the output variable is touched; workA runs last, on a const
    // image, and hands its result to the new handle.
    image.resetErrorAndCheckConsistency();
    ImageStruct& result = newResultHandle(outA);
    workA(*image.imagePtrM, result);
  });
}

}  // namespace
}  // namespace cvb

using cvb::ImageStruct;
using cvb::refuse;
using cvb::requireArgument;
using cvb::runFrame;

extern "C" {

bool cvbImageGetGrayscaleBlob(CvbImageHandle imageA, CvbBlobHandle* blobA) {
  return runFrame<ImageStruct>(imageA, [&](ImageStruct& image) {
    image.resetErrorAndCheckConsistency();
    cvb::clearBlobVariable(blobA);
    // convertToGray returns a raw pointer that the caller owns; the unique_ptr frees it on the
    // refusal path too.
    std::unique_ptr<wtimg::Image> grey(
        image.imagePtrM->convertToGray(cvb::redWeightC, cvb::greenWeightC, cvb::blueWeightC));
    // The blob is meant to hold one byte per pixel, so a missing result, another pixel type and a
    // second channel all end in the same refusal.
    if (!grey || grey->type() != wtimg::byteImage || grey->channelsPerPixel() != 1) {
      refuse(402, "convertToGray returned a NULL pointer");
    }
    // A blob carries bytes only, without a row stride. Without padding a 5 x 4 image gives 20
    // bytes, which a reader can index as y * width + x.
    grey->removePadding();
    cvb::putNewBlob(cvb::pixelBytes(*grey), reinterpret_cast<void**>(blobA));
  });
}

bool cvbImageConvertToGray(CvbImageHandle imageA) {
  return runFrame<ImageStruct>(imageA, [&](ImageStruct& image) {
    // The pixels of this very handle are replaced, so the reference-copy check must come first.
    image.modify();
    image.resetErrorAndCheckConsistency();
    // Images without exactly three channels stay as they are, and this does not count as an error.
    if (image.imagePtrM->channelsPerPixel() != 3) return;
    // The conversion finishes reading the old image before reset deletes it.
    image.imagePtrM.reset(image.imagePtrM->convertToGray(cvb::redWeightC, cvb::greenWeightC, cvb::blueWeightC));
  });
}

bool cvbImageGetRgbBlob(CvbImageHandle imageA, CvbBlobHandle* blobA) {
  return runFrame<ImageStruct>(imageA, [&](ImageStruct& image) {
    image.resetErrorAndCheckConsistency();
    cvb::clearBlobVariable(blobA);
    const wtimg::Image& source = *image.imagePtrM;
    std::unique_ptr<wtimg::Image> rgb;
    if (source.channelsPerPixel() == 1) {
      // The cast makes the whole product std::size_t. For 40000 x 40000 pixels it is 4800000000,
      // more than 32 bits can hold.
      std::string bytes(std::size_t(source.width()) * source.height() * 3, '\0');
      const std::uint8_t* grey = source.bytePixelPtr();
      for (std::size_t i = 0; i < std::size_t(source.width()) * source.height(); ++i) {
        // Repeats the grey byte for all three channels: the pixels 10, 200 become 10, 10, 10, 200,
        // 200, 200.
        std::memset(&bytes[3 * i], grey[i], 3);
      }
      rgb = std::make_unique<wtimg::ByteImage>(source.width(), source.height(), 3u, int(wtimg::channelSequenceRgb),
                                               source.id(), reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                               wtimg::unitNone, 0, 0);
    } else {
      // convertColor works in place, so it gets a deep copy and the image behind the handle keeps
      // its channel order.
      rgb.reset(source.deepCopy());
      rgb->convertColor(wtimg::channelSequenceRgb);
    }
    rgb->removePadding();
    cvb::putNewBlob(cvb::pixelBytes(*rgb), reinterpret_cast<void**>(blobA));
  });
}

bool cvbImageGenerateToken(CvbImageHandle imageA, CvbLandmarkListHandle landmarksA, unsigned tokenWidthA,
                           CvbImageHandle* tokenA) {
  return runFrame<ImageStruct>(imageA, [&](ImageStruct& image) {
    image.resetErrorAndCheckConsistency();
    // The landmark list is checked before the output is renewed, but the eye and width checks
    // below come after it. When one of those refuses, the token variable already holds a new,
    // empty image.
    const auto& landmarks = cvb::checkedArgument<cvb::LandmarkListStruct>(landmarksA, "landmark list");
    // With false, the handle already in the variable is replaced without the reference-copy check
    // that the other functions make.
    ImageStruct& token = cvb::newResultHandle(tokenA, false);
    const wtimg::Landmark right = landmarks.landmarkListPtrM->landmark(wtimg::Landmark::rightEyeCenterC);
    const wtimg::Landmark left = landmarks.landmarkListPtrM->landmark(wtimg::Landmark::leftEyeCenterC);
    if (!right.isValid() || !left.isValid()) refuse(1, "Lefteye and/or Righteye landmark invalid.");
    // Two distinct points are required, as a single point gives neither an eye distance nor a
    // direction.
    if (right.position() == left.position()) refuse(1, "Left and right eye are at the same position.");
    if (tokenWidthA == 0) refuse(1, "Token width is 0.");
    wtimg::FacialFeaturePoints points;
    points.setPoint(wtimg::FacialFeaturePoints::rightEyeCenterC, right.position());
    points.setPoint(wtimg::FacialFeaturePoints::leftEyeCenterC, left.position());
    // scale, padded and region are only there to be passed to createTokenImage; nothing reads them
    // after the call.
    double scale = 0.0;
    bool padded = false;
    wtimg::Roi region;
    token.imagePtrM.reset(kqcmd::CreateTokenImage::createTokenImage(*image.imagePtrM, points, tokenWidthA, scale,
                                                                     padded, nullptr, true, region, 128));
  });
}

bool cvbImageWriteJpegTokenBlob(CvbImageHandle imageA, CvbWriteImageDescriptorHandle descriptorA,
                                CvbBlobHandle* blobA) {
  return runFrame<ImageStruct>(imageA, [&](ImageStruct& image) {
    image.resetErrorAndCheckConsistency();
    cvb::clearBlobVariable(blobA);
    kqioi::WriteParams params;
    // Without a descriptor the parameters keep the values they were constructed with. A non-null
    // handle must be a write image descriptor.
    if (descriptorA != nullptr) {
      const auto& descriptor = cvb::argumentHandle<cvb::WriteImageDescriptorStruct>(descriptorA, "write image descriptor");
      params.setJpegRoiNumRegions(descriptor.jpegRoiNumRegionsM);
      params.setjpegRoiMaxFileSize(descriptor.jpegRoiMaxDataSizeM);
    }
    // The JPEG is collected in memory and becomes a blob only once the writer has returned, so a
    // failed write leaves no partial blob.
    std::ostringstream out(std::ios::binary);
    kqioi::IOImage(*image.imagePtrM).writeJpegToken(out, &params);
    cvb::putNewBlob(out.str(), reinterpret_cast<void**>(blobA));
  });
}

bool cvbImageCrop(CvbImageHandle imageA, int widthA, int heightA, int x1A, int y1A, int x2A, int y2A, int x3A,
                  int y3A, int x4A, int y4A, CvbImageHandle* outA) {
  return cvb::intoNewImage(imageA, outA, [&](const wtimg::Image& source, ImageStruct& result) {
    // Both sides are checked before the casts to unsigned below, where -1 would turn into
    // 4294967295.
    cvb::requireSide(widthA, "Crop width", 3);
    cvb::requireSide(heightA, "Crop height", 3);
    result.imagePtrM.reset(source.affineTransform(unsigned(widthA), unsigned(heightA), {x1A, y1A}, {x2A, y2A},
                                                  {x3A, y3A}, {x4A, y4A}));
  });
}

bool cvbImageMirror(CvbImageHandle imageA, CvbImageHandle* outA) {
  return cvb::intoNewImage(imageA, outA, [&](const wtimg::Image& source, ImageStruct& result) {
    result.imagePtrM.reset(source.mirror());
  });
}

bool cvbImageRoiCrop(CvbImageHandle imageA, CvbRoiHandle roiA, CvbImageHandle* outA) {
  return cvb::intoNewImage(imageA, outA, [&](const wtimg::Image& source, ImageStruct& result) {
    // A refused region leaves the new, empty image in the output variable, since that was put
    // there before this work runs.
    const auto& roi = cvb::checkedArgument<cvb::RoiStruct>(roiA, "region of interest");
    const wtimg::Roi& r = *roi.roiM;
    result.imagePtrM.reset(source.crop(r.left(), r.top(), r.width(), r.height()));
  });
}

bool cvbImageRotate(CvbImageHandle imageA, int xA, int yA, float angleA, CvbImageHandle* outA) {
  return cvb::intoNewImage(imageA, outA, [&](const wtimg::Image& source, ImageStruct& result) {
    // The centre must be an existing pixel: a width of 640 accepts 0 to 639. Testing for negative
    // values first keeps the cast to unsigned exact.
    if (xA < 0 || unsigned(xA) >= source.width()) {
      refuse(1, "Rotate: X coordinate of rotation center is out of range 0 .. image width (" + std::to_string(xA) + ").");
    }
    if (yA < 0 || unsigned(yA) >= source.height()) {
      refuse(1, "Rotate: Y coordinate of rotation center is out of range 0 .. image height (" + std::to_string(yA) +
                    ").");
    }
    result.imagePtrM.reset(source.rotate(xA, yA, angleA));
  });
}

bool cvbImageResize(CvbImageHandle imageA, unsigned widthA, unsigned heightA, CvbImageHandle* outA) {
  return cvb::intoNewImage(imageA, outA, [&](const wtimg::Image& source, ImageStruct& result) {
    // The unsigned sides widen to long long without loss, so 0 and anything above 100000 are
    // refused before the resize.
    cvb::requireSide(widthA, "Resize width", 1);
    cvb::requireSide(heightA, "Resize height", 1);
    result.imagePtrM.reset(source.ippResize(widthA, heightA));
  });
}

}  // extern "C"
