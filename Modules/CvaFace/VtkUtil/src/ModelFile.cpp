#include "ModelFile.h"

#include "PolyDataPoints.h"
#include "VtkSupport.h"

#include "core/Blowfish.h"
#include "core/Throw.h"

#include <cstring>
#include <fstream>
#include <source_location>

namespace kqvut {

namespace {

constexpr const char* revisionC = "$Revision: 1.1 $";

[[noreturn]] void cannotOpen(const std::string& nameA,
                             std::source_location whereA = std::source_location::current()) {
  kqxcp::throwIOError("cannot open file : " + nameA, revisionC, {}, whereA);
}

}  // namespace

bool ModelFile::isAscii(const std::string& nameA) {
  std::ifstream in(nameA);
  if (!in) cannotOpen(nameA);
  char head[14] = {};
  in.read(head, sizeof head);
  return in.gcount() == sizeof head && std::memcmp(head, "# vtk DataFile", sizeof head) == 0;
}

std::string ModelFile::readWhole(const std::string& nameA) {
  std::ifstream in(nameA, std::ios::binary | std::ios::ate);
  if (!in) cannotOpen(nameA);
  const std::streamoff size = in.tellg();
  if (size < 0 || std::uint64_t(size) > maxBytesC)
    detail::raise("model file " + nameA + " has " + std::to_string(size) + " bytes, more than the " +
                      std::to_string(maxBytesC) + " allowed", revisionC);
  std::string bytes(std::size_t(size), '\0');
  in.seekg(0);
  in.read(bytes.data(), size);
  if (in.gcount() != size)
    detail::raise("model file " + nameA + " could not be read whole", revisionC);
  return bytes;
}

std::string ModelFile::decrypt(const std::string& nameA, const std::string& keyA) {
  const std::string cipherText = readWhole(nameA);
  kqcry::Blowfish cipher(keyA);
  cipher.decrypt(cipherText);
  std::string plain = cipher.output();
  const std::size_t zero = plain.find('\0', plain.size() < 8 ? 0 : plain.size() - 8);
  if (zero != std::string::npos) plain.resize(zero);
  return plain;
}

std::vector<float> ModelFile::readPoints(const std::string& nameA, const std::string& keyA) {
  const std::string bytes = isAscii(nameA) ? readWhole(nameA) : decrypt(nameA, keyA);
  return readPolyDataPoints(bytes, nameA);
}

}  // namespace kqvut
