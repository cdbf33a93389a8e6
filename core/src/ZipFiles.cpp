#include "core/ZipArchive.h"

#include "ZipFormat.h"
#include "core/DateTime.h"
#include "core/Exception.h"
#include "core/Throw.h"
#include "core/StringUtils.h"

#include <fstream>
#include <limits>
#include <sstream>

namespace kqutl {
namespace {

void put16(std::string& outA, KQuint16 valueA) {
  outA.push_back(char(valueA & 0xFF));
  outA.push_back(char(valueA >> 8));
}

void put32(std::string& outA, KQuint32 valueA) {
  put16(outA, KQuint16(valueA & 0xFFFF));
  put16(outA, KQuint16(valueA >> 16));
}

[[noreturn]] void failZip(const std::string& messageA, std::source_location whereA = std::source_location::current()) {
  kqxcp::throwError(messageA, zipformat::zipRevisionC, {}, whereA);
}

// Times before 1980 cannot be written in the DOS form; they become its start.
void dosTimeAndDate(KQuint16& timeA, KQuint16& dateA) {
  DateTime now;
  now.now();
  if (now.year() < 1980) {
    timeA = 0;
    dateA = 1 * 32 + 1;
    return;
  }
  timeA = KQuint16(now.hour() * 2048 + now.minute() * 32 + now.second() / 2);
  dateA = KQuint16((now.year() - 1980) * 512 + now.month() * 32 + now.day());
}

}  // namespace

ZipFiles::ZipFiles() : crcTableM(256) {
  for (KQuint32 n = 0; n < 256; ++n) {
    KQuint32 c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    crcTableM[n] = c;
  }
}

ZipFiles::~ZipFiles() = default;

KQuint32 ZipFiles::calculateCRC32(const std::string& dataA) const {
  KQuint32 crc = 0xFFFFFFFFu;
  for (unsigned char byte : dataA) crc = (crc >> 8) ^ crcTableM[(crc ^ byte) & 0xFF];
  return crc ^ 0xFFFFFFFFu;
}

void ZipFiles::addFile(const std::string& nameA, const std::string& dataA) {
  constexpr KQuint64 limitC = std::numeric_limits<KQuint32>::max();
  if (nameA.empty()) failZip("Failed to add file to zip archive: the file name is empty");
  if (nameA.size() > 0xFFFF) failZip("Failed to add file to zip archive: file name too long: " + nameA);
  if (centralDirectoryM.size() >= 0xFFFF) {
    failZip("Failed to add file to zip archive: an archive holds at most 65535 files: " + nameA);
  }
  const KQuint64 centralSize = centralSizeM + zipformat::centralHeaderSizeC + nameA.size();
  const KQuint64 total = localDataM.size() + zipformat::localHeaderSizeC + nameA.size() + dataA.size() + centralSize +
                         zipformat::endRecordSizeC;
  if (total > limitC) failZip("Failed to add file to zip archive: the archive would reach 4 GiB: " + nameA);

  CentralRecord record;
  dosTimeAndDate(record.time, record.date);
  record.crc = calculateCRC32(dataA);
  record.size = KQuint32(dataA.size());
  record.localOffset = KQuint32(localDataM.size());
  record.name = nameA;

  std::string header;
  put32(header, zipformat::localSignatureC);
  put16(header, zipformat::versionC);
  put16(header, 0);  // flags
  put16(header, 0);  // stored
  put16(header, record.time);
  put16(header, record.date);
  put32(header, record.crc);
  put32(header, record.size);
  put32(header, record.size);
  put16(header, KQuint16(nameA.size()));
  put16(header, 0);  // extra field length
  localDataM += header;
  localDataM += nameA;
  localDataM += dataA;
  centralDirectoryM.push_back(record);
  centralSizeM = centralSize;
}

void ZipFiles::addFile(const std::string& pathA) {
  std::ifstream file(pathA, std::ios::binary);
  if (!file) failZip("Failed to read from harddisk: " + pathA);
  std::ostringstream content;
  content << file.rdbuf();
  std::string name = pathA;
  StringUtils::removePath(name);
  addFile(name, content.str());
}

void ZipFiles::clearArchive() {
  localDataM.clear();
  centralDirectoryM.clear();
  centralSizeM = 0;
}

void ZipFiles::writeArchive(const std::string& fileNameA) {
  std::ofstream file(fileNameA, std::ios::binary | std::ios::trunc);
  if (!file) failZip("Failed to write zip archive to harddisk: " + fileNameA);
  writeArchive(file);
  file.flush();
  if (!file) failZip("Failed to write zip archive to harddisk: " + fileNameA);
}

void ZipFiles::archive(std::string& outA) {
  std::ostringstream out;
  writeArchive(out);
  outA = out.str();
}

void ZipFiles::writeArchive(std::ostream& outA) {
  std::string central;
  for (const CentralRecord& record : centralDirectoryM) {
    put32(central, zipformat::centralSignatureC);
    put16(central, zipformat::versionC);  // made by
    put16(central, zipformat::versionC);  // needed
    put16(central, 0);         // flags
    put16(central, 0);         // stored
    put16(central, record.time);
    put16(central, record.date);
    put32(central, record.crc);
    put32(central, record.size);
    put32(central, record.size);
    put16(central, KQuint16(record.name.size()));
    put16(central, 0);  // extra field length
    put16(central, 0);  // comment length
    put16(central, 0);  // disk number start
    put16(central, 0);  // internal attributes
    put32(central, 0);  // external attributes
    put32(central, record.localOffset);
    central += record.name;
  }
  std::string end;
  put32(end, zipformat::endSignatureC);
  put16(end, 0);
  put16(end, 0);
  put16(end, KQuint16(centralDirectoryM.size()));
  put16(end, KQuint16(centralDirectoryM.size()));
  put32(end, KQuint32(central.size()));
  put32(end, KQuint32(localDataM.size()));
  put16(end, 0);  // comment length
  outA.write(localDataM.data(), std::streamsize(localDataM.size()));
  outA.write(central.data(), std::streamsize(central.size()));
  outA.write(end.data(), std::streamsize(end.size()));
}

}  // namespace kqutl
