#include "Codecs.h"

#include "CvaImage/ByteImage.h"

#include "wsq/Wsq.h"

#include <cmath>
#include <new>

namespace kqioi::detail {

ImagePtr readWsq(const std::uint8_t* bytesA, std::size_t sizeA) {
  try {
    const wsq::DecodedImage decoded = wsq::decode({bytesA, bytesA + sizeA});
    auto image = std::make_unique<wtimg::ByteImage>(decoded.width, decoded.height, wtimg::channelSequenceGray, 0,
                                                    decoded.pixels.data(), wtimg::unitNone, 0, 0);
    if (decoded.ppi > 0)
      image->setResolution(wtimg::unitPerInch, static_cast<unsigned>(decoded.ppi), static_cast<unsigned>(decoded.ppi));
    return image;
  } catch (const wsq::Error& e) {
    fail(wsqReadC, e.what());
  } catch (const std::bad_alloc&) {
    fail(wsqReadC, "out of memory");
  }
}

std::string encodeWsq(const wtimg::Image& imageA, float bitRateA) {
  if (imageA.channels() != 1)
    fail(writeErrorC, "WSQ takes grey images only, not " + std::to_string(imageA.channels()) + " channels");
  if (!std::isfinite(bitRateA) || bitRateA <= 0)
    fail(writeErrorC, "WSQ bit rate " + std::to_string(bitRateA) + " is not finite and positive");
  wsq::EncodeParams encode;
  encode.bitRate = bitRateA;
  if (imageA.unitResolution() == wtimg::unitPerInch && imageA.xResolution() > 0)
    encode.ppi = static_cast<int>(imageA.xResolution());
  else if (imageA.unitResolution() == wtimg::unitPerMeter && imageA.xResolution() > 0)
    encode.ppi = static_cast<int>(std::lround(imageA.xResolution() * 0.0254));
  try {
    const std::vector<std::uint8_t> bytes =
        wsq::encode({imageA.pixelPtr(), imageA.byteCount()}, static_cast<int>(imageA.width()),
                    static_cast<int>(imageA.height()), encode);
    return {bytes.begin(), bytes.end()};
  } catch (const wsq::Error& e) {
    fail(writeErrorC, e.what());
  }
}

}  // namespace kqioi::detail
