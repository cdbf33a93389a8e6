#include "core/ZipArchive.h"

#include "ZipFormat.h"
#include "core/Exception.h"
#include "core/Throw.h"
#include "core/FilePath.h"

#include <atomic>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kqutl {
namespace {

// Reads little-endian fields of an archive held in memory.
class ByteReader {
public:
  ByteReader(const std::string& bytesA, std::size_t atA) : bytesM(bytesA), atM(atA) {}
  KQuint16 u16() {
    const KQuint16 value = KQuint16(byte(atM) | byte(atM + 1) << 8);
    atM += 2;
    return value;
  }
  KQuint32 u32() {
    const KQuint32 low = u16();
    return low | KQuint32(u16()) << 16;
  }
  void skip(std::size_t nA) { atM += nA; }

private:
  unsigned byte(std::size_t iA) const { return static_cast<unsigned char>(bytesM[iA]); }
  const std::string& bytesM;
  std::size_t atM;
};

[[noreturn]] void failRead(const std::string& linesA, std::source_location whereA = std::source_location::current()) {
  kqxcp::throwError("Failed to extract zip arcive. \ndetails:" + linesA, zipformat::zipRevisionC, {}, whereA);
}

std::string expectedLine(const char* whatA, KQuint64 expectedA, KQuint64 foundA) {
  return std::string(whatA) + " (expected/current): " + std::to_string(expectedA) + "/ " + std::to_string(foundA) +
         "\n";
}

// The lines for every header field the writer would not have produced.
std::string headerProblems(KQuint32 signatureA, ByteReader fieldsA) {
  std::string lines;
  if (signatureA != zipformat::localSignatureC) lines += "Wrong file signature : " + std::to_string(signatureA) + "\n";
  const KQuint16 version = fieldsA.u16();
  const KQuint16 flags = fieldsA.u16();
  const KQuint16 method = fieldsA.u16();
  fieldsA.skip(8);  // time, date and CRC-32 are not checked
  const KQuint32 compressed = fieldsA.u32();
  const KQuint32 uncompressed = fieldsA.u32();
  const KQuint16 nameLength = fieldsA.u16();
  const KQuint16 extraLength = fieldsA.u16();
  if (version != zipformat::versionC) lines += expectedLine("Version needed to extract is invalid", zipformat::versionC, version);
  if (flags != 0) lines += expectedLine("GeneralPurpose flags should be zero", 0, flags);
  if (method != 0) lines += expectedLine("Compression Method flags should be zero", 0, method);
  if (compressed != uncompressed) {
    lines += "compressed and uncompressed filesize are not equal. (com/un)" + std::to_string(compressed) + "/ " +
             std::to_string(uncompressed) + "\n";
  }
  if (nameLength == 0) lines += "Length of the filename is null: \n";
  if (extraLength != 0) lines += "Extra field length should be zero : " + std::to_string(extraLength) + "\n";
  return lines;
}

// A name is written only below the target folder.
bool staysBelow(const std::string& nameA) {
  if (nameA.empty() || nameA[0] == '/' || nameA[0] == '\\') return false;
  if (nameA.size() > 1 && nameA[1] == ':') return false;
  std::size_t start = 0;
  while (start <= nameA.size()) {
    const std::size_t end = std::min(nameA.find_first_of("/\\", start), nameA.size());
    if (nameA.compare(start, end - start, "..") == 0 && end - start == 2) return false;
    start = end + 1;
  }
  return true;
}

// An open file descriptor, closed on scope exit.
class Descriptor {
public:
  explicit Descriptor(int fdA) : fdM(fdA) {}
  ~Descriptor() {
    if (fdM >= 0) ::close(fdM);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor& operator=(Descriptor&& otherA) noexcept {
    std::swap(fdM, otherA.fdM);
    return *this;
  }
  int get() const { return fdM; }
  int release() { return std::exchange(fdM, -1); }

private:
  int fdM;
};

bool writeAllToFd(int fdA, const std::string& dataA) {
  for (std::size_t done = 0; done < dataA.size();) {
    const ssize_t n = ::write(fdA, dataA.data() + done, dataA.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += std::size_t(n);
  }
  return true;
}

// Writes dataA to a new file beside leafA in folderA and renames it over leafA,
// so that an existing hard link never sees the bytes. An existing entry that is
// not a regular file (a folder, FIFO, socket, device or link) is refused; nothing
// is opened under its name, so a FIFO never blocks.
bool replaceFile(int folderA, const std::string& leafA, const std::string& dataA) {
  struct stat existing {};
  if (::fstatat(folderA, leafA.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!S_ISREG(existing.st_mode)) return false;
  } else if (errno != ENOENT) {
    return false;
  }
  static std::atomic<unsigned> serial{0};
  const std::string temp = "." + leafA.substr(0, 200) + ".unzip-" + std::to_string(::getpid()) + "-" +
                           std::to_string(serial.fetch_add(1));
  Descriptor file(::openat(folderA, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (file.get() < 0) return false;
  bool written = writeAllToFd(file.get(), dataA);
  written = ::close(file.release()) == 0 && written;
  if (written && ::renameat(folderA, temp.c_str(), folderA, leafA.c_str()) == 0) return true;
  ::unlinkat(folderA, temp.c_str(), 0);
  return false;
}

// Writes dataA to nameA below the open folder folderA. Folders of the name
// must exist; no symbolic link on the way (one already in the folder, say)
// is followed, so the file never lands outside it.
bool writeBelow(int folderA, const std::string& nameA, const std::string& dataA) {
  if (!staysBelow(nameA) || nameA.find('\0') != std::string::npos) return false;
  Descriptor folder(::dup(folderA));
  std::size_t start = 0;
  for (std::size_t slash = nameA.find('/'); slash != std::string::npos; slash = nameA.find('/', start)) {
    const std::string part = nameA.substr(start, slash - start);
    start = slash + 1;
    if (part.empty()) continue;
    folder = Descriptor(
        ::openat(folder.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (folder.get() < 0) return false;
  }
  const std::string leaf = nameA.substr(start);
  return !leaf.empty() && leaf != "." && replaceFile(folder.get(), leaf, dataA);
}

// The name as the error report shows it: a zero byte would end the text.
std::string reportedName(std::string nameA) {
  for (auto at = nameA.find('\0'); at != std::string::npos; at = nameA.find('\0', at)) nameA.replace(at, 1, "\\0");
  return nameA;
}

}  // namespace

UnzipFiles::~UnzipFiles() = default;

void UnzipFiles::archive(const std::string& fileNameA) {
  entriesM.clear();
  nameIndexM.clear();
  std::ifstream file(fileNameA, std::ios::binary);
  if (file) read(file);
}

// Reads local records until the central directory, the end record or the
// end of the input; every size is checked against the bytes that are left.
void UnzipFiles::read(std::istream& inA) {
  const std::string bytes{std::istreambuf_iterator<char>(inA), std::istreambuf_iterator<char>()};
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t left = bytes.size() - at;
    if (left < 4) failRead(expectedLine("Record signature is truncated", 4, left));
    const KQuint32 signature = ByteReader(bytes, at).u32();
    if (signature == zipformat::centralSignatureC || signature == zipformat::endSignatureC) return;
    if (left < zipformat::localHeaderSizeC) {
      std::string lines;
      if (signature != zipformat::localSignatureC) lines += "Wrong file signature : " + std::to_string(signature) + "\n";
      failRead(lines + expectedLine("Local file header is truncated", zipformat::localHeaderSizeC, left));
    }
    const std::string problems = headerProblems(signature, ByteReader(bytes, at + 4));
    if (!problems.empty()) failRead(problems);
    ByteReader fields(bytes, at + 18);
    const KQuint32 size = fields.u32();
    fields.skip(4);
    const KQuint16 nameLength = fields.u16();
    const std::size_t bodyLeft = left - zipformat::localHeaderSizeC;
    if (KQuint64(nameLength) + size > bodyLeft) {
      failRead(expectedLine("File name and data are truncated", nameLength + KQuint64(size), bodyLeft));
    }
    std::string name = bytes.substr(at + zipformat::localHeaderSizeC, nameLength);
    std::string data = bytes.substr(at + zipformat::localHeaderSizeC + nameLength, size);
    nameIndexM[name] = unsigned(entriesM.size());
    entriesM.emplace_back(std::move(name), std::move(data));
    at += zipformat::localHeaderSizeC + nameLength + std::size_t(size);
  }
}

const std::string& UnzipFiles::getFilename(unsigned iA) const {
  if (iA >= entriesM.size()) {
    const std::string message = "Entry " + std::to_string(iA) + " does not exist in the zip archive of " +
                                std::to_string(entriesM.size()) + " files.";
    kqxcp::throwError(message, zipformat::zipRevisionC);
  }
  return entriesM[iA].first;
}

const std::string& UnzipFiles::getFiledata(unsigned iA) const {
  getFilename(iA);
  return entriesM[iA].second;
}

const std::string& UnzipFiles::getFiledata(const std::string& nameA) const {
  const auto found = nameIndexM.find(nameA);
  if (found == nameIndexM.end()) {
    const std::string message = "The file with the name " + nameA + "does not exist in the zip archive.";
    kqxcp::throwError(message, nullptr);
  }
  return entriesM[found->second].second;
}

void UnzipFiles::extractTo(const std::string& dirA) {
  FilePath folder;
  folder.setCompletePath(dirA, true);
  folder.mkdir();
  const Descriptor target(::open(folder.completePath().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  std::string errors;
  for (const auto& [name, data] : entriesM) {
    if (target.get() < 0 || !writeBelow(target.get(), name, data)) {
      errors += "Failed to extract file : " + folder.completePath() + reportedName(name) + "\n";
    }
  }
  if (!errors.empty()) {
    kqxcp::throwError(errors, zipformat::zipRevisionC);
  }
}

}  // namespace kqutl
