#include "WsqIO.h"

#include "CvaImage/ByteImage.h"
#include "CvaImage/IOImage.h"

#include "wsq/Wsq.h"

#include <cmath>
#include <istream>
#include <iterator>
#include <memory>
#include <ostream>
#include <sstream>
#include <vector>

namespace wtimg {
namespace {
constexpr int readErrorC = 6500;
constexpr int writeErrorC = 602;
}  // namespace

bool isWsqStream(std::istream& inA) {
  auto start = inA.tellg();
  if (start == std::streampos(-1)) {  // not seekable: only the PNG reader takes it
    inA.clear();
    return false;
  }
  unsigned char marker[2] = {};
  inA.read(reinterpret_cast<char*>(marker), 2);
  bool wsq = inA.gcount() == 2 && marker[0] == 0xFF && marker[1] == 0xA0;
  inA.clear();
  inA.seekg(start);
  return wsq;
}

Image* readWsq(std::istream& inA) {
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(inA), std::istreambuf_iterator<char>()};
  try {
    wsq::DecodedImage decoded = wsq::decode(bytes);
    auto image = std::make_unique<ByteImage>(decoded.width, decoded.height, 0, ~0ull, decoded.pixels.data(),
                                             unitNone, 0, 0);
    if (decoded.ppi > 0)
      image->setResolution(unitPerInch, static_cast<unsigned>(decoded.ppi), static_cast<unsigned>(decoded.ppi));
    return image.release();
  } catch (const wsq::Error& e) {
    throw ImageIOException(std::string("Error Reading WSQ Image: ") + e.what(), readErrorC);
  } catch (const std::bad_alloc&) {
    throw ImageIOException("Error Reading WSQ Image: out of memory", readErrorC);
  }
}

void IOImage::writeWsq(std::ostream& outA, const WriteParams* paramsA) const {
  const WriteParams params = paramsA != nullptr ? *paramsA : WriteParams{};
  const std::string prefix = "Error Writing To Specified Image Format: ";
  if (imageM.channels() != 1)
    throw ImageIOException(prefix + "WSQ takes grey images only, not " + std::to_string(imageM.channels()) +
                               " channels",
                           writeErrorC);
  if (!std::isfinite(params.wsqBitRate) || params.wsqBitRate <= 0)
    throw ImageIOException(prefix + "WSQ bit rate " + std::to_string(params.wsqBitRate) +
                               " is not finite and positive",
                           writeErrorC);
  wsq::EncodeParams encode;
  encode.bitRate = params.wsqBitRate;
  if (imageM.unitResolution() == unitPerInch && imageM.xResolution() > 0)
    encode.ppi = static_cast<int>(imageM.xResolution());
  else if (imageM.unitResolution() == unitPerMeter && imageM.xResolution() > 0)
    encode.ppi = static_cast<int>(std::lround(imageM.xResolution() * 0.0254));
  std::vector<std::uint8_t> bytes;
  try {
    bytes = wsq::encode({imageM.pixelPtr(), imageM.byteCount()}, static_cast<int>(imageM.width()),
                        static_cast<int>(imageM.height()), encode);
  } catch (const wsq::Error& e) {
    throw ImageIOException(prefix + e.what(), writeErrorC);
  }
  outA.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!outA) throw ImageIOException(prefix + "cannot write to the output stream", writeErrorC);
}

}  // namespace wtimg
