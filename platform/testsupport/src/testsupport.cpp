/*
 * Gives tests scratch folders, whole-file reads and writes, table and PGM parsing, and checks on
 * where an exception's text says it was thrown. sourceLine and readPgm both build on readFile, so
 * a file that cannot be read reaches them as empty text, which the first answers with an empty
 * line and the second with an exception. originMismatch sets a parsed thrownAt result against an
 * expected case and looks up the named source line itself. Sample data and shipped configuration
 * are found through folder paths compiled in as macros.
 */
#include "platform/testsupport.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace platform::testsupport {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "station-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the X characters in place, so it needs the string's own
  // writable buffer; afterwards pattern names the real folder.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a temporary folder " + pattern + ": " + std::strerror(errno));
  }
  pathM = std::filesystem::canonical(pattern);
}

TempDir::~TempDir() {
  // With an error code, remove_all reports a failed removal instead of throwing; an exception
  // leaving this destructor would end the test binary.
  std::error_code ignored;
  std::filesystem::remove_all(pathM, ignored);
}

std::string readFile(const std::filesystem::path& pathA) {
  std::ifstream in(pathA, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

ThrownAt thrownAt(const std::string& textA) {
  ThrownAt at;
  // Each search depends on the one before and hands on npos, so one test below catches a missing
  // piece. In "broken\nin ns::A::f[r 1] @ lib/src/A.cpp(12)" in is 6, open 18, close 22 and paren
  // 39: the function is 8 characters from 10, the source 13 from 26.
  const std::size_t in = textA.rfind("\nin ");
  const std::size_t open = in == std::string::npos ? in : textA.find('[', in);
  const std::size_t close = open == std::string::npos ? open : textA.find("] @ ", open);
  const std::size_t paren = close == std::string::npos ? close : textA.rfind('(');
  // A last parenthesis before close is no line number. back() is reached only once a parenthesis
  // was found, so never on an empty text.
  if (paren == std::string::npos || paren < close || textA.back() != ')') {
    at.message = textA;
    return at;
  }
  at.message = textA.substr(0, in);
  at.function = textA.substr(in + 4, open - in - 4);
  at.revision = textA.substr(open + 1, close - open - 1);
  at.source = textA.substr(close + 4, paren - close - 4);
  at.line = unsigned(std::strtoul(textA.c_str() + paren + 1, nullptr, 10));
  return at;
}

std::string sourceLine(const std::filesystem::path& pathA, unsigned lineA) {
  std::istringstream in(readFile(pathA));
  std::string line;
  for (unsigned n = 0; n < lineA && std::getline(in, line);) {
    if (++n == lineA) return line;
  }
  return {};
}

std::string originMismatch(const OriginCase& caseA, const ThrownAt& atA, const std::filesystem::path& fileA) {
  std::string out;
  if (atA.function != caseA.function) out += " function " + atA.function + " (" + atA.message + ");";
  if (atA.source != caseA.source) out += " source " + atA.source + ";";
  if (caseA.line != 0) {
    if (atA.line != caseA.line) out += " line " + std::to_string(atA.line) + ";";
  } else if (sourceLine(fileA, atA.line).find(caseA.token) == std::string::npos) {
    out += " line " + std::to_string(atA.line) + " of " + fileA.string() + " is \"" + sourceLine(fileA, atA.line) +
           "\"";
  }
  return out.empty() ? out : caseA.name + std::string(":") + out;
}

void writeFile(const std::filesystem::path& pathA, const std::string& contentA) {
  std::ofstream out(pathA, std::ios::binary | std::ios::trunc);
  out << contentA;
  // The stream buffers, so a failed write may show only at the flush; a failed open is caught here
  // too.
  if (!out.flush()) throw std::runtime_error("cannot write " + pathA.string());
}

std::vector<MarkedEyes> readMarkedEyes(const std::filesystem::path& pathA) {
  std::vector<MarkedEyes> rows;
  std::ifstream in(pathA);
  std::string line;
  std::getline(in, line);  // the heading
  while (std::getline(in, line)) {
    // With spaces for commas, >> splits "a.png,10,20,30,20" into a name and four numbers; file
    // names must therefore hold no white space.
    std::replace(line.begin(), line.end(), ',', ' ');
    std::istringstream fields(line);
    MarkedEyes row;
    if (fields >> row.file >> row.x1 >> row.y1 >> row.x2 >> row.y2) rows.push_back(row);
  }
  return rows;
}

std::filesystem::path sampleData(const std::filesystem::path& relativeA) {
  const std::filesystem::path root(STATION_SHARED_DATA_DIR);
  // Joining an empty path would add a trailing separator, and the result would no longer equal
  // root.
  return relativeA.empty() ? root : root / relativeA;
}

void installShippedConfiguration(const std::filesystem::path& clientA) {
  namespace fs = std::filesystem;
  const fs::path source(STATION_SOURCE_DIR);
  fs::create_directories(clientA / "config" / "6_0");
  fs::copy(source / "config" / "6_0", clientA / "config" / "6_0",
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  fs::create_directories(clientA / "scripts");
  fs::copy(source / "framework" / "scripts", clientA / "scripts",
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

std::string missingSampleData(const std::filesystem::path& pathA) {
  if (std::filesystem::exists(pathA)) return {};
  return "sample data not found at " + pathA.string() + " (../shared/data)";
}

PgmImage readPgm(const std::filesystem::path& pathA) {
  const std::string bytes = readFile(pathA);
  auto fail = [&](const std::string& whyA) -> PgmImage {
    throw std::runtime_error("not an 8-bit binary PGM (" + whyA + "): " + pathA.string());
  };
  if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] != '5') return fail("no P5 signature");
  std::size_t at = 2;
  long fields[3] = {};
  for (long& field : fields) {
    while (at < bytes.size() && (std::isspace(static_cast<unsigned char>(bytes[at])) || bytes[at] == '#')) {
      if (bytes[at] == '#') {
        at = bytes.find('\n', at);
        if (at == std::string::npos) return fail("header cut");
      }
      ++at;
    }
    const std::size_t start = at;
    // Nine digits at most keep the value within 999999999, which fits a 32-bit long.
    while (at < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[at])) && at - start < 9) {
      field = field * 10 + (bytes[at++] - '0');
    }
    if (at == start) return fail("header field missing");
  }
  // Exactly one white-space byte is passed over: the first pixel may itself have the value of a
  // space or line end.
  if (at >= bytes.size() || !std::isspace(static_cast<unsigned char>(bytes[at]))) return fail("header cut");
  ++at;
  if (fields[0] < 1 || fields[1] < 1 || fields[2] != 255) return fail("size or largest value");
  const std::size_t count = std::size_t(fields[0]) * std::size_t(fields[1]);
  // at is no larger than the size here, so the subtraction cannot wrap. For "P5\n3 2\n255\n" at is
  // 11 and six more bytes are needed; bytes beyond those are ignored.
  if (bytes.size() - at < count) return fail("pixels cut");
  PgmImage image{int(fields[0]), int(fields[1]), {}};
  image.pixels.assign(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + count));
  return image;
}

}  // namespace platform::testsupport
