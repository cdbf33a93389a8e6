/*
 * Supplies the do-nothing base behaviour of the transforms and the helpers their implementations
 * share. The base methods let a derived class override just the operations it supports. In the
 * helpers, errors from the image primitives pass through checkIppStatus to raise, which throws,
 * whereas toGray reports an unsuitable image by its return value, so that the caller can choose
 * its own message.
 */
#include "Feature/Transform.h"

#include "TransformSupport.h"

#include "CvaImage/Image.h"
#include "core/CorvanaInformation.h"
#include "core/Throw.h"
#include "core/Notification.h"
#include "platform/ipp/convert.h"

#include <string>

namespace kqfea {

Transform::~Transform() = default;
// Calling an operation that a derived class did not override leaves the output buffer unwritten
// and raises no error, so callers must not read results from it.
void Transform::transform(wtimg::Point2DT<int>, float*, bool) {}
void Transform::transform(const wtimg::Image&, const std::vector<wtimg::Point2DT<int>>&, float*) {}
void Transform::transform(const wtimg::Image&, FeatureImage&) {}
// Zero makes loops over frequencies or orientations run no rounds for a class that does not
// override these.
unsigned Transform::nFrequencies() const { return 0; }
unsigned Transform::nOrientations() const { return 0; }
void Transform::setImage(const wtimg::Image&) {}

namespace detail {

void raise(const ErrorSource& sourceA, const std::string& messageA, unsigned lineA, const char* functionA,
           std::source_location whereA) {
  kqxcp::throwError(messageA, sourceA.revision, {functionA, sourceA.source, lineA}, whereA);
}

void checkIppStatus(const ErrorSource& sourceA, platform::ipp::IppStatus statusA, unsigned lineA,
                    const char* functionA, std::source_location whereA) {
  if (statusA >= 0) return;
  const platform::ipp::LibraryVersion library = platform::ipp::Version(platform::ipp::Domain::kImage);
  // The library's name and version are looked up only on failure, so the check costs one
  // comparison otherwise.
  raise(sourceA,
        std::string("IPP (library version = ") + library.name + " " + library.version +
            ") error: " + platform::ipp::StatusText(statusA),
        lineA, functionA, whereA);
}

// The base constructor has already switched the modes when this body runs; the body does nothing
// but log.
DenormalsFlushed::DenormalsFlushed(bool logA) : FloatingPointScope(platform::fp::flushingStateC) {
  // Both modes are set at once; each reports success.
  if (!logA || kqutl::CorvanaInformation::debugLevelS < 1) return;
  for (const char* mode : {"Set DAZ mode: Status: ", "Set FTZ mode: Status: "})
    kqntc::log << mode << int(platform::ipp::kOk) << ": " << platform::ipp::StatusText(platform::ipp::kOk)
               << std::endl
               << kqntc::notify;
}

// A refused image leaves dstA untouched. Grey pixels are read as tightly packed rows, so a padded
// image must be turned away beforehand, as SpaceGaborTrafo::setImage does.
GrayInput toGray(const wtimg::Image& imageA, float* dstA, platform::ipp::IppStatus& conversionStatusA) {
  conversionStatusA = platform::ipp::kOk;
  const int width = int(imageA.width()), height = int(imageA.height());
  const std::uint8_t* pixels = imageA.bytePixelPtr();
  if (imageA.channelsPerPixel() == 1) {
    if (imageA.channelSequence() != wtimg::channelSequenceGray) return GrayInput::notGray;
    conversionStatusA = platform::ipp::Convert(
        platform::ipp::Whole(platform::ipp::Packed<const std::uint8_t>(pixels, width, height)),
        platform::ipp::Whole(platform::ipp::Packed<float>(dstA, width, height)));
    return GrayInput::ok;
  }
  if (imageA.channelsPerPixel() != 3) return GrayInput::badChannelCount;
  const wtimg::ChannelSequence sequence = imageA.channelSequence();
  if (sequence != wtimg::channelSequenceRgb && sequence != wtimg::channelSequenceBgr) return GrayInput::notRgbOrBgr;
  // Planar colour images are read through data(), which knows the order.
  const int red = sequence == wtimg::channelSequenceRgb ? 0 : 2, blue = 2 - red;
  std::size_t index = 0;
  for (unsigned y = 0; y < imageA.height(); ++y)
    for (unsigned x = 0; x < imageA.width(); ++x, ++index)
      dstA[index] = 0.212671f * float(*imageA.data(x, y, red)) + 0.71516f * float(*imageA.data(x, y, 1)) +
                    0.072169f * float(*imageA.data(x, y, blue));
  return GrayInput::ok;
}

}  // namespace detail

}  // namespace kqfea
