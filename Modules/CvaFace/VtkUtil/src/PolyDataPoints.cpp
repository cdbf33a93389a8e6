/*
 * Parses the header lines of VTK legacy polydata and then its point coordinates into one flat
 * float vector. A cursor walks once over the caller's bytes and each parsing step moves its
 * position on, so the header lines must be taken in file order. The words cut from those lines are
 * views into the same bytes. The point count is compared with the bytes left before the result is
 * allocated. Bytes after the last coordinate are not looked at.
 */
#include "PolyDataPoints.h"

#include "VtkSupport.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace kqvut {

namespace {

constexpr const char* revisionC = "$Revision: 1.1 $";

// Holds a view and a reference, not copies, so the bytes and the source name must outlive it.
// Lines it returns point into the bytes and not into the cursor.
class Cursor {
public:
  Cursor(std::string_view bytesA, const std::string& sourceA) : bytesM(bytesA), sourceM(sourceA) {}

  [[noreturn]] void fail(const std::string& whatA) const {
    detail::raise("VTK polydata " + sourceM + ": " + whatA, revisionC);
  }
  bool atEnd() const { return posM >= bytesM.size(); }
  std::size_t left() const { return bytesM.size() - posM; }
  // One line without its line end; fails at the end of the data.
  std::string_view line(const char* expectedA) {
    if (atEnd()) fail(std::string("ends before the ") + expectedA);
    // Without a '\n' find gives npos, and the minimum makes the rest of the data the last line.
    // For "ab\r\ncd" the first call returns "ab" and leaves posM at 4, the second returns "cd" and
    // leaves it at the end.
    const std::size_t end = std::min(bytesM.find('\n', posM), bytesM.size());
    std::string_view text = bytesM.substr(posM, end - posM);
    posM = std::min(end + 1, bytesM.size());
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    return text;
  }
  // The next line that holds more than white space.
  std::string_view contentLine(const char* expectedA) {
    for (;;) {
      std::string_view text = line(expectedA);
      if (text.find_first_not_of(" \t\r\f\v") != std::string_view::npos) return text;
    }
  }
  void skipSpace() {
    while (!atEnd() && std::isspace(static_cast<unsigned char>(bytesM[posM]))) ++posM;
  }
  double asciiNumber(std::size_t indexA) {
    // from_chars does not skip white space itself. At the end of the data it consumes nothing,
    // which fails below; it does accept "inf" and "nan", which the caller refuses.
    skipSpace();
    double value = 0;
    const char* begin = bytesM.data() + posM;
    const auto [end, error] = std::from_chars(begin, bytesM.data() + bytesM.size(), value);
    if (error != std::errc() || end == begin) fail("coordinate " + std::to_string(indexA) + " is not a number");
    posM += std::size_t(end - begin);
    return value;
  }
  template <class T, class Bits>
  T binaryNumber() {
    // The first byte ends up highest whatever the host's byte order: 3F 80 00 00 builds
    // 0x3F800000, which is 1.0f. The bytes left are not checked here, so that is up to the caller.
    Bits bits = 0;
    for (std::size_t i = 0; i < sizeof(Bits); ++i) bits = Bits(bits << 8) | static_cast<unsigned char>(bytesM[posM + i]);
    posM += sizeof(Bits);
    return std::bit_cast<T>(bits);
  }

private:
  std::string_view bytesM;
  const std::string& sourceM;
  std::size_t posM = 0;
};

std::vector<std::string_view> words(std::string_view lineA) {
  std::vector<std::string_view> result;
  std::size_t pos = 0;
  while ((pos = lineA.find_first_not_of(" \t\r\f\v", pos)) != std::string_view::npos) {
    const std::size_t end = std::min(lineA.find_first_of(" \t\r\f\v", pos), lineA.size());
    result.push_back(lineA.substr(pos, end - pos));
    pos = end;
  }
  return result;
}

// Ignores letter case, so "Points" matches "POINTS". The casts are needed because toupper is
// undefined for negative char values.
bool same(std::string_view aA, std::string_view bA) {
  return aA.size() == bA.size() && std::equal(aA.begin(), aA.end(), bA.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

// Cut to 40 characters so that a very long line cannot swamp the message.
std::string shown(std::string_view textA) { return "\"" + std::string(textA.substr(0, 40)) + "\""; }

}  // namespace

std::vector<float> readPolyDataPoints(std::string_view bytesA, const std::string& sourceA) {
  Cursor in(bytesA, sourceA);
  if (!in.line("header").starts_with("# vtk DataFile")) in.fail("does not begin with \"# vtk DataFile\"");
  // The title may be blank, so it is taken with line(); contentLine() would skip a blank title and
  // swallow the encoding line instead.
  in.line("title");
  const std::vector<std::string_view> encoding = words(in.line("ASCII or BINARY line"));
  const bool binary = encoding.size() == 1 && same(encoding[0], "BINARY");
  if (!binary && !(encoding.size() == 1 && same(encoding[0], "ASCII")))
    in.fail("the third line is neither ASCII nor BINARY");
  const std::vector<std::string_view> dataset = words(in.contentLine("DATASET line"));
  if (dataset.size() != 2 || !same(dataset[0], "DATASET") || !same(dataset[1], "POLYDATA"))
    in.fail("holds no DATASET POLYDATA line");
  const std::string_view pointsLine = in.contentLine("POINTS section");
  const std::vector<std::string_view> points = words(pointsLine);
  if (points.size() != 3 || !same(points[0], "POINTS")) in.fail("expected POINTS n type, found " + shown(pointsLine));
  std::uint64_t count = 0;
  const auto [end, error] = std::from_chars(points[1].data(), points[1].data() + points[1].size(), count);
  // The whole word must be used up: "12x" stops at the x and is refused, and so is "-1", as the
  // count is unsigned.
  if (error != std::errc() || end != points[1].data() + points[1].size())
    in.fail("point count " + shown(points[1]) + " is not a number");
  const bool isDouble = same(points[2], "double");
  if (!isDouble && !same(points[2], "float")) in.fail("point type " + shown(points[2]) + " is neither float nor double");
  // Each ASCII value takes at least a digit and a separator.
  const std::uint64_t bytesPerPoint = binary ? (isDouble ? 24 : 12) : 6;
  // Dividing the bytes left, rather than multiplying the count, keeps a huge count from
  // overflowing. In ASCII the added 1 stands for the separator that the last value may lack: "1 2
  // 3" has 5 bytes, and (5 + 1) / 6 admits 1 point.
  if (count > (in.left() + 1) / bytesPerPoint)
    in.fail(std::to_string(count) + " points do not fit the " + std::to_string(in.left()) + " bytes left");

  std::vector<float> result(std::size_t(count) * 3);
  for (std::size_t i = 0; i < result.size(); ++i) {
    double value;
    if (!binary)
      value = in.asciiNumber(i);
    else
      value = isDouble ? in.binaryNumber<double, std::uint64_t>() : in.binaryNumber<float, std::uint32_t>();
    // Tested before the cast, because converting a double beyond the float range is undefined;
    // 1e39 is refused here. Index i is axis i % 3 of point i / 3, so coordinate 4 is the y of the
    // second point.
    if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max())
      in.fail("coordinate " + std::to_string(i) + " is not a finite float");
    result[i] = float(value);
  }
  return result;
}

}  // namespace kqvut
