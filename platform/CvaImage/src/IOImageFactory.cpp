/*
 * Turns encoded bytes from memory, a stream or a named file into a new image that the caller owns.
 * The format is recognised from the leading bytes, never from the file name. The entry points
 * gather the data and pass it through decodeChecked() to decode(), except that a PNG stream goes
 * straight to its reader. guarded() wraps both routes and gives unexpected exceptions one common
 * error type.
 */
#include "CvaImage/IOImage.h"

#include "Codecs.h"

#include "CvaImage/Image.h"

#include <cstring>
#include <fstream>
#include <istream>
#include <iterator>
#include <new>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace kqioi {
namespace {
using namespace detail;

// Files larger than this are refused before they are read.
constexpr std::uint64_t maxFileBytesC = std::uint64_t(1) << 30;

// The length is passed explicitly because some signatures contain zero bytes. Testing the size
// first keeps short or empty data from being read past its end.
bool startsWith(const std::uint8_t* bytesA, std::size_t sizeA, const char* prefixA, std::size_t lengthA) {
  return sizeA >= lengthA && std::memcmp(bytesA, prefixA, lengthA) == 0;
}

bool isPnm(const std::uint8_t* bytesA, std::size_t sizeA) {
  // Accepts the plain and raw grey and colour variants; the bitmap variants P1 and P4 are not
  // recognised.
  return sizeA >= 2 && bytesA[0] == 'P' && (bytesA[1] == '2' || bytesA[1] == '3' || bytesA[1] == '5' || bytesA[1] == '6');
}

ImagePtr decode(const std::uint8_t* bytesA, std::size_t sizeA) {
  if (startsWith(bytesA, sizeA, "\xFF\xD8\xFF", 3)) return readJpeg(bytesA, sizeA);
  // JPEG 2000 comes in two forms, the boxed file with its 12-byte signature and the bare
  // codestream; both go to the same reader.
  if (startsWith(bytesA, sizeA, "\0\0\0\x0CjP  \r\n\x87\n", 12) || startsWith(bytesA, sizeA, "\xFF\x4F\xFF\x51", 4))
    return readJp2(bytesA, sizeA);
  if (startsWith(bytesA, sizeA, "\x89PNG", 4)) {
    // The PNG reader works on a stream, so the bytes are copied into one.
    std::istringstream in(std::string(reinterpret_cast<const char*>(bytesA), sizeA), std::ios::binary);
    return readPng(in);
  }
  if (startsWith(bytesA, sizeA, "II*\0", 4) || startsWith(bytesA, sizeA, "MM\0*", 4)) return readTiff(bytesA, sizeA);
  if (startsWith(bytesA, sizeA, "GIF87a", 6) || startsWith(bytesA, sizeA, "GIF89a", 6)) return readGif(bytesA, sizeA);
  if (startsWith(bytesA, sizeA, "BM", 2)) return readBmp(bytesA, sizeA);
  if (isPnm(bytesA, sizeA)) return readPnm(bytesA, sizeA);
  if (startsWith(bytesA, sizeA, "\xFF\xA0", 2)) return readWsq(bytesA, sizeA);
  fail(unknownFormatC, "the data (" + std::to_string(sizeA) + " bytes) start with no known image signature");
}

// Failures other than the readers' own (allocation above all) become
// ImageIOException 601.
template <class Read>
wtimg::Image* guarded(Read readA) {
  try {
    return readA().release();
  } catch (const ImageIOException&) {
    throw;
  } catch (const std::bad_alloc&) {
    // bad_alloc derives from std::exception, so its handler has to stand before the general one.
    fail(readErrorC, "out of memory while decoding");
  } catch (const std::exception& e) {
    fail(readErrorC, e.what());
  }
}

wtimg::Image* decodeChecked(const std::uint8_t* bytesA, std::size_t sizeA) {
  return guarded([&] { return decode(bytesA, sizeA); });
}
}  // namespace

wtimg::Image* IOImageFactory::createFromBlob(const std::uint8_t* bytesA, std::size_t sizeA) {
  // Null with size 0 is let through: no signature matches, and decode() reports an unknown format.
  if (bytesA == nullptr && sizeA != 0) fail(readErrorC, "no data");
  return decodeChecked(bytesA, sizeA);
}

wtimg::Image* IOImageFactory::createFromFile(std::istream& inA) {
  if (inA.peek() == 0x89) return guarded([&] { return readPng(inA); });  // PNG: only as far as its end
  // On an empty stream peek() sets the end-of-file flag, which is reset here so that the loop
  // starts from a clear state.
  inA.clear();
  std::vector<std::uint8_t> bytes;
  char piece[64 * 1024];
  // The last piece is usually short: read() then fails, yet gcount() still counts its bytes. A
  // stream of 100,000 bytes gives 65,536, then 34,464, then 0, which ends the loop.
  while (inA.read(piece, sizeof piece) || inA.gcount() > 0) {
    if (bytes.size() + std::size_t(inA.gcount()) > maxFileBytesC) fail(readErrorC, "the stream holds more than 1 GiB");
    bytes.insert(bytes.end(), piece, piece + inA.gcount());
  }
  return decodeChecked(bytes.data(), bytes.size());
}

wtimg::Image* IOImageFactory::createFromFile(const std::string& fileNameA) {
  std::ifstream in(fileNameA, std::ios::binary | std::ios::ate);
  if (!in) fail(readErrorC, "cannot open \"" + fileNameA + "\"");
  // The file was opened at its end, so the position is its size; tellg() gives -1 on failure.
  // Exactly 1 GiB is still accepted.
  const std::streamoff size = in.tellg();
  if (size < 0 || std::uint64_t(size) > maxFileBytesC)
    fail(readErrorC, "\"" + fileNameA + "\" is not a readable file of at most 1 GiB");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) fail(readErrorC, "cannot read \"" + fileNameA + "\"");
  return decodeChecked(bytes.data(), bytes.size());
}

}  // namespace kqioi
