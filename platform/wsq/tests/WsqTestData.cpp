#include "WsqTestData.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace wsqtest {

std::optional<std::filesystem::path> fingerprintData() {
  std::filesystem::path dir = std::filesystem::path(STATION_SHARED_DATA_DIR) / "fingerprint";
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
  Bytes data = readBytes(pathA);
  std::size_t pos = 2;
  int fields[3] = {};
  for (int k = 0; k < 3; ++k) {
    while (pos < data.size() && (std::isspace(data[pos]) || data[pos] == '#')) {
      if (data[pos] == '#')
        while (pos < data.size() && data[pos] != '\n') ++pos;
      else
        ++pos;
    }
    while (pos < data.size() && std::isdigit(data[pos])) fields[k] = fields[k] * 10 + (data[pos++] - '0');
  }
  ++pos;
  GreyImage image{fields[0], fields[1], Bytes(data.begin() + static_cast<long>(pos), data.end())};
  if (data.size() < 2 || data[0] != 'P' || data[1] != '5' || fields[2] != 255 ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * image.height)
    throw std::runtime_error("not an 8-bit binary PGM: " + pathA.string());
  return image;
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
