// The binary and ASCII matrix files, the stream form, the column dump and
// matrices written inline in a text.
#include <cstring>
#include <fstream>
#include <istream>
#include <locale>
#include <ostream>
#include <sstream>
#include <tuple>
#include <vector>

#include "MatrixSupport.h"
#include "MatrixText.h"
#include "core/StringUtils.h"

namespace wtmtx {

using detail::raise;

namespace {

constexpr const char* versionLineC = "# version 2.0";
constexpr const char* noVersionC = "not a valid matrix ascii data file '# version 2.0' not found: ";
// "ro" kept as readers of these messages expect.
constexpr const char* badSizeLineC = "not a valid matrix ascii data file second ro must be (cols,rows): ";
constexpr const char* badRoiLineC = "not a valid matrix ascii data file third row must be # roi(x,y,width,height): ";
constexpr std::size_t chunkElementsC = std::size_t(1) << 18;

void putUint32(std::ostream& outA, std::uint32_t valueA) {
  const char bytes[4] = {char(valueA & 0xFF), char((valueA >> 8) & 0xFF), char((valueA >> 16) & 0xFF),
                         char(valueA >> 24)};
  outA.write(bytes, 4);
}

[[nodiscard]] bool getUint32(std::istream& inA, std::uint32_t& valueA) {
  unsigned char bytes[4];
  if (!inA.read(reinterpret_cast<char*>(bytes), 4)) return false;
  valueA = std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
  return true;
}

// Bytes from the read position to the end; -1 when the stream cannot tell.
std::int64_t bytesLeft(std::istream& inA) {
  const std::istream::pos_type here = inA.tellg();
  if (here == std::istream::pos_type(-1)) return -1;
  inA.seekg(0, std::ios::end);
  const std::istream::pos_type end = inA.tellg();
  inA.seekg(here);
  if (end == std::istream::pos_type(-1) || !inA) {
    inA.clear();
    inA.seekg(here);
    return -1;
  }
  return std::int64_t(end - here);
}

std::string sizeText(std::uint32_t colsA, std::uint32_t rowsA) {
  return std::to_string(colsA) + " x " + std::to_string(rowsA);
}

}  // namespace

void Matrix::write(std::ostream& outA) const {
  outA.write("VM", 2);
  putUint32(outA, colsM);
  putUint32(outA, rowsM);
  std::vector<char> bytes(std::size_t(numberOfElements()) * 4);
  for (std::size_t i = 0; i < numberOfElements(); ++i) {
    std::uint32_t bits;
    std::memcpy(&bits, dataM + i, 4);
    for (int k = 0; k < 4; ++k) bytes[i * 4 + k] = char((bits >> (8 * k)) & 0xFF);
  }
  outA.write(bytes.data(), std::streamsize(bytes.size()));
}

void Matrix::write(const std::string& fileNameA) const {
  std::ofstream out(fileNameA, std::ios::binary | std::ios::trunc);
  if (!out) raise("Matrix::write(): could not open matrix data file");
  write(out);
  out.close();
  if (!out) raise("Matrix::write(): could not open matrix data file");
}

// The elements are read before the matrix is touched, so a header that claims
// more than the file holds allocates nothing and leaves the matrix as it was.
void Matrix::read(std::istream& inA) {
  char magic[2] = {0, 0};
  inA.read(magic, 2);
  if (inA.gcount() != 2 || magic[0] != 'V' || magic[1] != 'M')
    raise(std::string("not a valid matrix binary data file (magic number 'VM' not found): ") +
              std::string(magic, std::size_t(inA.gcount())));
  std::uint32_t cols = 0, rows = 0;
  if (!getUint32(inA, cols) || !getUint32(inA, rows))
    raise("not a valid matrix binary data file (size missing)");
  const std::uint64_t count = std::uint64_t(cols) * rows;
  const std::int64_t left = bytesLeft(inA);
  if (count > maxElementsC || (left >= 0 && std::uint64_t(left) < count * 4))
    raise("not a valid matrix binary data file (too short for " + sizeText(cols, rows) + " elements)");
  std::vector<char> bytes;
  for (std::uint64_t done = 0; done < count;) {
    const std::size_t chunk = std::size_t(std::min<std::uint64_t>(count - done, chunkElementsC));
    bytes.resize(std::size_t(done + chunk) * 4);
    inA.read(bytes.data() + done * 4, std::streamsize(chunk * 4));
    if (std::size_t(inA.gcount()) != chunk * 4)
      raise("not a valid matrix binary data file (too short for " + sizeText(cols, rows) + " elements)");
    done += chunk;
  }
  resetDimension(cols, rows);
  for (std::size_t i = 0; i < count; ++i) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + i * 4);
    const std::uint32_t bits = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                               std::uint32_t(b[3]) << 24;
    std::memcpy(dataM + i, &bits, 4);
  }
}

void Matrix::read(const std::string& fileNameA) {
  char head[2] = {0, 0};
  std::streamsize got = 0;
  {
    std::ifstream probe(fileNameA, std::ios::binary);
    if (!probe) raise("Matrix::read(fileNameA): matrix data file not found : " + fileNameA);
    probe.read(head, 2);
    got = probe.gcount();
  }
  if (got == 2 && head[0] == 'V' && head[1] == 'M') {
    std::ifstream in(fileNameA, std::ios::binary);
    read(in);
  } else if (got == 2 && head[0] == '#' && head[1] == ' ') {
    std::ifstream in(fileNameA);
    readASCII(in);
  } else {
    raise("not a valid matrix (ascii or binary) data file. " + std::string(head, std::size_t(got)));
  }
}

namespace {

struct AsciiHeader {
  unsigned cols = 0;
  unsigned rows = 0;
  bool hasRoi = false;
  Roi roi;
  std::string firstValueLine;  // read while looking for the region line
  bool haveFirstValueLine = false;
};

[[nodiscard]] bool parseRoiLine(const std::string& lineA, Roi& roiA) {
  if (lineA.rfind("# roi", 0) != 0) return false;
  std::vector<std::string> pieces = kqutl::separateString(lineA.substr(5), ",");
  unsigned v[4];
  if (pieces.size() != 4) return false;
  for (int i = 0; i < 4; ++i)
    if (!detail::parseUnsigned(pieces[std::size_t(i)], v[i])) return false;
  roiA = Roi(v[0], v[1], v[2], v[3]);
  return true;
}

AsciiHeader readAsciiHeader(std::istream& inA, std::source_location whereA = std::source_location::current()) {
  AsciiHeader header;
  std::string line;
  inA >> std::ws;
  // A missing line reads as empty, which the checks below refuse.
  std::ignore = detail::readLine(inA, line);
  if (line != versionLineC) raise(noVersionC, detail::matrixSourceC, whereA);
  inA >> std::ws;
  std::ignore = detail::readLine(inA, line);
  if (!line.empty()) line[0] = ' ';
  std::vector<std::string> pieces = kqutl::separateString(line, ",");
  if (pieces.size() != 2 || !detail::parseUnsigned(pieces[0], header.cols) ||
      !detail::parseUnsigned(pieces[1], header.rows) || header.cols == 0 || header.rows == 0)
    raise(badSizeLineC, detail::matrixSourceC, whereA);
  inA >> std::ws;
  if (inA.peek() == '#') {
    std::ignore = detail::readLine(inA, line);
    if (line.rfind("# roi", 0) == 0) {
      if (!parseRoiLine(line, header.roi)) raise(badRoiLineC, detail::matrixSourceC, whereA);
      if (!detail::fits(header.roi, header.cols, header.rows))
        raise(detail::roiMissesMatrixC, detail::matrixSourceC, whereA);
      header.hasRoi = true;
    } else {
      header.firstValueLine = line;
      header.haveFirstValueLine = true;
    }
  }
  return header;
}

}  // namespace

// Value lines hold the region's rows when a region line follows the size line.
void Matrix::readASCII(std::istream& inA) {
  AsciiHeader header = readAsciiHeader(inA);
  const Roi region = header.hasRoi ? header.roi : Roi(header.cols, header.rows);
  // A value line of w pieces takes at least max(w - 1, 1) characters.
  std::int64_t left = bytesLeft(inA);
  if (left >= 0 && header.haveFirstValueLine) left += std::int64_t(header.firstValueLine.size()) + 1;
  const std::uint64_t needed = std::uint64_t(region.height) * std::max(region.width, 2u) / 2;
  if (std::uint64_t(header.cols) * header.rows > maxElementsC || (left >= 0 && std::uint64_t(left) + 1 < needed))
    raise(badSizeLineC);
  resetDimension(header.cols, header.rows);
  setRoi(region);
  const unsigned firstLine = header.hasRoi ? 3 : 2;
  std::string line;
  for (unsigned i = 0; i < region.height; ++i) {
    if (i == 0 && header.haveFirstValueLine) {
      line = header.firstValueLine;
    } else {
      inA >> std::ws;
      // A missing line reads as empty, which the column count refuses.
      std::ignore = detail::readLine(inA, line);
    }
    std::vector<std::string> pieces = kqutl::separateString(line, ",");
    if (pieces.size() != region.width)
      raise("Wrong number of columns in line " + std::to_string(i + firstLine));
    for (unsigned x = 0; x < region.width; ++x) setValue(x, i, detail::parseFloat(pieces[x]));
  }
}

std::ostream& operator<<(std::ostream& outA, const Matrix& mtxA) {
  const Roi& roi = mtxA.roi();
  // Named as callers and logs know it.
  auto region = detail::viewOf(mtxA, roi, "wtmtx::Matrix::operator <<");
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text << versionLineC << '\n'
       << "# " << mtxA.numberOfCols() << ", " << mtxA.numberOfRows() << '\n'
       << "# roi" << roi.x << ',' << roi.y << ',' << roi.width << ',' << roi.height << '\n';
  for (int y = 0; y < region.height(); ++y) {
    for (int x = 0; x < region.width(); ++x) text << (x > 0 ? "," : "") << region.row(y)[x];
    text << '\n';
  }
  return outA << text.str();
}

void Matrix::writeASCII(std::ostream& outA) const { detail::writeColumnDump(outA, dataM, colsM, rowsM); }

std::string Matrix::writeASCII() const {
  std::ostringstream text;
  writeASCII(text);
  return text.str();
}

void Matrix::writeASCII(const std::string& fileNameA, bool appendA) const {
  std::ofstream out(fileNameA, appendA ? std::ios::app : std::ios::trunc);
  if (!out) raise("Matrix::writeASCII(fileNameA): could not open matrix data file");
  writeASCII(out);
  out.close();
  if (!out) raise("Matrix::writeASCII(fileNameA): could not open matrix data file");
}

void Matrix::readFromString(const std::string& textA, const std::string& valueSeparatorA,
                            const std::string& rowSeparatorA) {
  const std::vector<std::string> rows = kqutl::separateString(textA, rowSeparatorA);
  if (rows.empty()) return;
  std::vector<std::string> pieces = kqutl::separateString(rows[0], valueSeparatorA);
  const unsigned cols = unsigned(pieces.size());
  resetDimension(cols, unsigned(rows.size()));
  for (unsigned y = 0; y < rows.size(); ++y) {
    if (y > 0) pieces = kqutl::separateString(rows[y], valueSeparatorA);
    if (pieces.size() != cols)
      raise("StringUtils::stringToMatrix(...) : row length mismatch");
    for (unsigned x = 0; x < cols; ++x) setValue(x, y, detail::parseFloat(pieces[x]));
  }
}

Matrix::Matrix(const std::string& fileNameA) {
  try {
    read(fileNameA);
  } catch (...) {
    freeMem();
    throw;
  }
}

}  // namespace wtmtx
