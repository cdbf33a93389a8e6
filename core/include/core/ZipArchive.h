// ZIP archives of stored (uncompressed) entries. ZipFiles collects entries
// in memory and writes the archive to a file or a string; UnzipFiles reads
// such an archive into memory, gives out each entry's name and bytes and
// extracts all entries into a folder. The reader accepts exactly the kind of
// entry the writer produces (stored, no flags, no extra fields) and refuses
// anything else, and input that ends inside a record, with
// kqxcp::Exception. Sizes and offsets are 32-bit, the entry count 16-bit.
// Not safe for concurrent use: one object serves one thread at a time.
#pragma once

#include "core/KQtypes.h"

#include <iosfwd>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kqutl {

class ZipFiles {
public:
  ZipFiles();
  ZipFiles(const ZipFiles& otherA) = default;
  ZipFiles& operator=(const ZipFiles& otherA) = default;
  ~ZipFiles();

  // Throws kqxcp::Exception when the entry or the archive would exceed what
  // the format's 16- and 32-bit fields hold.
  void addFile(const std::string& nameA, const std::string& dataA);
  // Adds the file's bytes under its name without folders.
  void addFile(const std::string& pathA);
  void clearArchive();
  void writeArchive(const std::string& fileNameA);
  void archive(std::string& outA);

private:
  struct CentralRecord {
    KQuint16 time = 0;
    KQuint16 date = 0;
    KQuint32 crc = 0;
    KQuint32 size = 0;
    KQuint32 localOffset = 0;
    std::string name;
  };

  void writeArchive(std::ostream& outA);
  KQuint32 calculateCRC32(const std::string& dataA) const;

  std::vector<KQuint32> crcTableM;
  std::vector<CentralRecord> centralDirectoryM;
  std::string localDataM;
  KQuint64 centralSizeM = 0;  // bytes of the central directory
};

class UnzipFiles {
public:
  UnzipFiles() = default;
  UnzipFiles(const UnzipFiles& otherA) = default;
  UnzipFiles& operator=(const UnzipFiles& otherA) = default;
  ~UnzipFiles();

  // A file that does not open leaves the reader empty; a damaged archive
  // throws kqxcp::Exception and keeps the entries read before the damage.
  void archive(const std::string& fileNameA);
  unsigned numFiles() const { return unsigned(entriesM.size()); }
  // Throw kqxcp::Exception for an index at or beyond numFiles().
  const std::string& getFilename(unsigned iA) const;
  const std::string& getFiledata(unsigned iA) const;
  // The bytes of the last entry of that name.
  const std::string& getFiledata(const std::string& nameA) const;
  // Writes every entry into dirA; names that would leave it are refused.
  void extractTo(const std::string& dirA);

  // Reads an archive's bytes (what archive() does with a file's content).
  void read(std::istream& inA);

private:
  std::map<std::string, unsigned> nameIndexM;
  std::vector<std::pair<std::string, std::string>> entriesM;
};

}  // namespace kqutl
