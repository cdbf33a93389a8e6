#include "WsqTestData.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include "platform/testsupport.h"

namespace wsqtest {

std::optional<std::filesystem::path> fingerprintData() {
  std::filesystem::path dir = platform::testsupport::sampleData("fingerprint");
  if (std::filesystem::is_directory(dir / "nist_wsq_reference_v2")) return dir;
  return std::nullopt;
}

std::filesystem::path referenceSet() { return *fingerprintData() / "nist_wsq_reference_v2"; }

Bytes readBytes(const std::filesystem::path& pathA) {
  std::ifstream in(pathA, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + pathA.string());
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

GreyImage readPgm(const std::filesystem::path& pathA) {
  platform::testsupport::PgmImage image = platform::testsupport::readPgm(pathA);
  return GreyImage{image.width, image.height, std::move(image.pixels)};
}

std::size_t segmentOffset(const Bytes& streamA, std::uint8_t markerA) {
  std::size_t pos = 2;
  while (pos + 4 <= streamA.size() && streamA[pos] == 0xFF) {
    std::uint8_t marker = streamA[pos + 1];
    if (marker == markerA) return pos;
    if (marker == 0xA3) break;
    pos += 2 + (streamA[pos + 2] << 8 | streamA[pos + 3]);
  }
  throw std::runtime_error("marker not found among the table segments");
}

}  // namespace wsqtest
