/*
 * Prepares caller images, eye points and configuration values for the engines. Both pixel
 * functions first refuse unsupported images, then copy the pixels into a tightly packed buffer of
 * one or three bytes per pixel, so the engine does not depend on the caller's memory or its
 * padding. Failures are reported under the engine class that the passed function name belongs to.
 * The configuration getters forward to the framework's configuration file.
 */
#include "EGM/EngineInput.h"

#include "CvaImage/Geometry.h"
#include "CvaImage/Image.h"
#include "core/CorvanaInformation.h"
#include "ErrorFrame.h"

#include <memory>
#include <string>
#include <string_view>

namespace kqegm {

namespace {
// The source of the engine class that functionA ("kqegm::LFAEngine::init")
// belongs to: "EGM/src/LFAEngine".
std::string engineSource(const char* functionA) {
  std::string_view name(functionA != nullptr ? functionA : "");
  if (name.starts_with("kqegm::")) name.remove_prefix(7);
  // For "kqegm::LFAEngine::init" the prefix is gone by now and the text up to the next "::" is
  // "LFAEngine". A name without "::" is taken whole, and a null name gives just the folder.
  return "EGM/src/" + std::string(name.substr(0, name.find("::")));
}

// A null image counts as neither grey nor colour and is refused with the same message. Once this
// returns, the image has one or three channels, which both callers rely on without testing again.
void checkKind(const wtimg::Image* imageA, const char* engineA, const char* functionA) {
  const bool grey = imageA != nullptr && imageA->channelSequence() == wtimg::channelSequenceGray &&
                    imageA->channels() == 1;
  const bool colour = imageA != nullptr &&
                      (imageA->channelSequence() == wtimg::channelSequenceRgb ||
                       imageA->channelSequence() == wtimg::channelSequenceBgr) &&
                      imageA->channels() == 3;
  // Named as callers and logs know it, under the engine's source.
  if (!grey && !colour) {
    // Kept in a named string because the origin holds only a pointer to its characters, which must
    // stay valid during the throw.
    const std::string source = engineSource(functionA);
    kqegm::throwError(std::string("Cannot create ") + engineA + " template, image type not supported.", nullptr,
                      {.function = functionA, .source = source.c_str()});
  }
}

EnginePixels pixelsOf(const wtimg::Image& imageA) {
  // Declared outside the branch, since image may point into this copy until the bytes have been
  // taken.
  std::unique_ptr<wtimg::Image> unpadded;
  const wtimg::Image* image = &imageA;
  if (imageA.padded() || imageA.dataOrder() != wtimg::dataOrderPixel) {
    // Padding and data order are changed on a copy, so the caller's image stays as it is. An image
    // already packed in pixel order skips this extra copy.
    unpadded.reset(imageA.deepCopy());
    unpadded->removePadding();
    unpadded->convertDataOrder(wtimg::dataOrderPixel);
    image = unpadded.get();
  }
  EnginePixels pixels;
  pixels.width = image->width();
  pixels.height = image->height();
  // Widened before multiplying so that the product is not formed in int. An RGB image of 640 by
  // 480 gives 921600 bytes.
  const std::size_t count = std::size_t(image->width()) * image->height() * image->channels();
  pixels.bytes.assign(image->pixelPtr(), image->pixelPtr() + count);
  return pixels;
}
}  // namespace

EngineConfig::~EngineConfig() = default;

float FrameworkEngineConfig::getFloat(const std::string& blockA, const std::string& keyA) const {
  return kqutl::CorvanaInformation::getFloatFromConfigFile(blockA, keyA);
}
int FrameworkEngineConfig::getInt(const std::string& blockA, const std::string& keyA) const {
  return kqutl::CorvanaInformation::getIntFromConfigFile(blockA, keyA);
}
std::string FrameworkEngineConfig::getString(const std::string& blockA, const std::string& keyA) const {
  return kqutl::CorvanaInformation::getStdStringFromConfigFile(blockA, keyA);
}

EnginePixels greyPixels(const wtimg::Image* imageA, const char* engineA, const char* functionA) {
  checkKind(imageA, engineA, functionA);
  if (imageA->channels() == 1) return pixelsOf(*imageA);
  // The three weights add up to 1.0. The converted image belongs to this function and is freed
  // after its pixels have been copied.
  std::unique_ptr<wtimg::Image> grey(imageA->convertToGray(0.3f, 0.585f, 0.115f));
  return pixelsOf(*grey);
}

EnginePixels colourBlockPixels(const wtimg::Image* imageA, const char* engineA, const char* functionA) {
  checkKind(imageA, engineA, functionA);
  EnginePixels pixels = pixelsOf(*imageA);
  if (imageA->channels() == 3) return pixels;
  std::vector<std::uint8_t> colour(pixels.bytes.size() * 3);
  // Each grey byte is repeated for the three channels: 10, 200 becomes 10, 10, 10, 200, 200, 200.
  // Width and height still count pixels.
  for (std::size_t i = 0; i < pixels.bytes.size(); ++i) colour[3 * i] = colour[3 * i + 1] = colour[3 * i + 2] = pixels.bytes[i];
  pixels.bytes = std::move(colour);
  return pixels;
}

std::vector<int> eyePositions(const wtimg::FacialFeaturePoints* pointsA, const char* functionA) {
  // Named as callers and logs know it, under the engine's source.
  if (pointsA == nullptr) {
    const std::string source = engineSource(functionA);
    kqegm::throwError("no facial feature points given", nullptr, {.function = functionA, .source = source.c_str()});
  }
  const auto left = pointsA->point(wtimg::FacialFeaturePoints::leftEyeCenterC);
  const auto right = pointsA->point(wtimg::FacialFeaturePoints::rightEyeCenterC);
  // Callers depend on this order: x and y of the left eye, then x and y of the right.
  return {left.x, left.y, right.x, right.y};
}

}  // namespace kqegm
