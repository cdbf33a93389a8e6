/*
 * Builds 8-bit images on top of Image and makes sure that channel count and channel sequence agree
 * before the base class sees them. Both constructors end in the longer one, the shorter one
 * deriving the channel count from the sequence. An unknown sequence or a mismatch throws
 * std::invalid_argument. Grey conversion is left to the base class, and its result is assigned to
 * the caller's image.
 */
#include "CvaImage/ByteImage.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.2 $";

wtimg::ChannelSequence checkedSequence(int sequenceA) {
  if (sequenceA < wtimg::channelSequenceGray || sequenceA > wtimg::channelSequenceBgr)
    throw std::invalid_argument("ByteImage: unsupported channel sequence " + std::to_string(sequenceA));
  return static_cast<wtimg::ChannelSequence>(sequenceA);
}

unsigned channelsOf(int sequenceA) { return checkedSequence(sequenceA) == wtimg::channelSequenceGray ? 1 : 3; }

// Three channels with the grey sequence throw, because channelsOf() gives 1 for grey and 3 for the
// other accepted sequences.
unsigned checkedChannels(unsigned channelsA, int sequenceA) {
  if (channelsA != channelsOf(sequenceA))
    throw std::invalid_argument("ByteImage: " + std::to_string(channelsA) + " channels do not fit channel sequence " +
                                std::to_string(sequenceA));
  return channelsA;
}
}  // namespace

namespace wtimg {

const float ByteImage::inchPerMeterS = 39.3700787f;

ByteImage::ByteImage(unsigned widthA, unsigned heightA, int channelSequenceA, std::uint64_t idA,
                     const std::uint8_t* dataA, UnitResolution unitA, unsigned xResolutionA, unsigned yResolutionA)
    : ByteImage(widthA, heightA, channelsOf(channelSequenceA), channelSequenceA, idA, dataA, unitA, xResolutionA,
                yResolutionA) {}

ByteImage::ByteImage(unsigned widthA, unsigned heightA, unsigned channelsA, int channelSequenceA, std::uint64_t idA,
                     const std::uint8_t* dataA, UnitResolution unitA, unsigned xResolutionA, unsigned yResolutionA)
    : Image(widthA, heightA, checkedChannels(channelsA, channelSequenceA), checkedSequence(channelSequenceA), dataA) {
  setId(idA);
  setResolution(unitA, xResolutionA, yResolutionA);
}

ByteImage::~ByteImage() = default;

void ByteImage::convertToGray(ByteImage& destinationA, float wrA, float wgA, float wbA) const {
  // The grey image is finished before the destination is touched, so a conversion that throws
  // leaves destinationA as it was.
  const std::unique_ptr<Image> grey(Image::convertToGray(wrA, wgA, wbA));
  destinationA.assign(*grey);
}

}  // namespace wtimg
