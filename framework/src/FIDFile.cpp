#include "framework/FIDFile.h"

#include <cstring>
#include <vector>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
constexpr KQint32 usedLinkC = -1;
constexpr std::size_t zeroBlockC = 4096;
const char magicC[4] = {'B', 'F', 'I', 'D'};

void putWord(unsigned char* bytesA, KQuint32 valueA) {
  for (int i = 0; i < 4; ++i) bytesA[i] = static_cast<unsigned char>(valueA >> (8 * i));
}

KQuint32 getWord(const unsigned char* bytesA) {
  return static_cast<KQuint32>(bytesA[0]) | static_cast<KQuint32>(bytesA[1]) << 8 |
         static_cast<KQuint32>(bytesA[2]) << 16 | static_cast<KQuint32>(bytesA[3]) << 24;
}

bool fileExists(const std::string& pathA) {
  std::FILE* file = std::fopen(pathA.c_str(), "rb");
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}
}  // namespace

void (*CFIDFile::writeCallHookS)() = nullptr;

void CFIDFile::beforeWrite() {
  if (writeCallHookS != nullptr) writeCallHookS();
}

CFIDFile::~CFIDFile() { CFIDFile::close(); }

bool CFIDFile::create(const char* pathA, unsigned entrySizeA, unsigned growthStepA, unsigned preallocateBytesA) {
  if (entrySizeA == 0 || growthStepA == 0 || pathA == nullptr) return false;
  beforeWrite();
  std::FILE* file = std::fopen(pathA, "wb");
  if (file == nullptr) return false;
  unsigned char header[headerSizeC] = {};
  std::memcpy(header, magicC, 4);
  putWord(header + 4, versionC);
  putWord(header + 8, entrySizeA + 8);
  putWord(header + 12, growthStepA);
  bool written = std::fwrite(header, sizeof header, 1, file) == 1;
  std::vector<unsigned char> zeros(zeroBlockC, 0);
  for (unsigned size = headerSizeC; written && size < preallocateBytesA;) {
    const unsigned step = std::min<unsigned>(zeroBlockC, preallocateBytesA - size);
    written = std::fwrite(zeros.data(), step, 1, file) == 1;
    size += step;
  }
  return std::fclose(file) == 0 && written;
}

KQuint32 CFIDFile::entryChecksum(const unsigned char* bytesA, std::size_t lengthA) {
  KQuint32 h = 0;
  for (std::size_t i = 0; i < lengthA; ++i) h = h * 13 + bytesA[i];
  return h;
}

KQuint32 CFIDFile::checksumAdd(KQuint32 sumA, KQuint32 valueA) {
  KQuint64 s = static_cast<KQuint64>(sumA) + (valueA & 0xFFFF) + (valueA >> 16);
  while (s > 0xFFFF) s = (s & 0xFFFF) + (s >> 16);
  return static_cast<KQuint32>(s);
}

KQuint32 CFIDFile::checksumSubtract(KQuint32 sumA, KQuint32 valueA) {
  const KQuint32 d = (valueA & 0xFFFF) + (valueA >> 16);
  if (d <= sumA) return sumA - d;
  return 0xFFFE - ((d - sumA - 1) % 0xFFFF);
}

bool CFIDFile::checksumEqual(KQuint32 aA, KQuint32 bA) {
  return aA == bA || ((aA == 0 || aA == 0xFFFF) && (bA == 0 || bA == 0xFFFF));
}

bool CFIDFile::open(const char* pathA, int slotLimitA) {
  CFIDFile::close();
  fileM = std::fopen(pathA, "r+b");
  if (fileM == nullptr) return false;
  if (!readHeader()) {
    CFIDFile::close();
    return false;
  }
  slotLimitM = slotLimitA > 0 ? static_cast<KQuint32>(slotLimitA) : 0;
  return recoverJournal();
}

bool CFIDFile::close() {
  slotSizeM = slotCountM = usedM = freeM = growthStepM = dataOffsetM = 0;
  journalM = 0;
  freeHeadM = -1;
  if (fileM != nullptr) {
    std::fclose(fileM);
    fileM = nullptr;
  }
  return true;
}

bool CFIDFile::readAt(long offsetA, void* bufferA, std::size_t lengthA) {
  return std::fseek(fileM, offsetA, SEEK_SET) == 0 && std::fread(bufferA, lengthA, 1, fileM) == 1;
}

bool CFIDFile::writeAt(long offsetA, const void* bufferA, std::size_t lengthA) {
  beforeWrite();
  return std::fseek(fileM, offsetA, SEEK_SET) == 0 && std::fwrite(bufferA, lengthA, 1, fileM) == 1 &&
         std::fflush(fileM) == 0;
}

bool CFIDFile::zeroFill(long offsetA, std::size_t lengthA) {
  beforeWrite();
  if (std::fseek(fileM, offsetA, SEEK_SET) != 0) return false;
  std::vector<unsigned char> zeros(zeroBlockC, 0);
  for (std::size_t written = 0; written < lengthA;) {
    const std::size_t step = std::min(zeroBlockC, lengthA - written);
    if (std::fwrite(zeros.data(), step, 1, fileM) != 1) return false;
    written += step;
  }
  return std::fflush(fileM) == 0;
}

bool CFIDFile::readHeader() {
  unsigned char header[headerSizeC];
  if (!readAt(0, header, sizeof header) || std::memcmp(header, magicC, 4) != 0) return false;
  const KQuint32 version = getWord(header + 4);
  slotSizeM = getWord(header + 8);
  growthStepM = getWord(header + 12);
  slotCountM = getWord(header + 16);
  fullM = getWord(header + 20);
  freeHeadM = static_cast<KQint32>(getWord(header + 24));
  usedM = getWord(header + 28);
  freeM = getWord(header + 32);
  checksumM = getWord(header + 36);
  journalM = static_cast<KQint32>(getWord(header + 40));
  dataOffsetM = headerSizeC;
  // A slot must hold its slot header and an entry; counts must fit the slots.
  return version == versionC && slotSizeM > 8 && slotSizeM <= CMultiPartFIDFile::partBytesC &&
         static_cast<KQuint64>(usedM) + freeM == slotCountM &&
         static_cast<KQuint64>(slotCountM) * slotSizeM <= 0x7FFFFFFFull - headerSizeC;
}

bool CFIDFile::writeHeader() {
  unsigned char fields[28];
  const KQuint32 values[7] = {slotCountM, fullM, static_cast<KQuint32>(freeHeadM), usedM, freeM, checksumM, 0};
  for (int i = 0; i < 7; ++i) putWord(fields + 4 * i, values[i]);
  if (!writeAt(16, fields, sizeof fields)) return false;
  journalM = 0;
  return true;
}

bool CFIDFile::writeJournal(bool additionA, unsigned indexA) {
  const KQint32 word = additionA ? static_cast<KQint32>(indexA + 1) : -static_cast<KQint32>(indexA + 1);
  unsigned char bytes[4];
  putWord(bytes, static_cast<KQuint32>(word));
  if (!writeAt(40, bytes, 4)) return false;
  journalM = word;
  return true;
}

bool CFIDFile::recoverJournal() {
  if (journalM == 0) return true;
  const bool addition = journalM > 0;
  const unsigned index = static_cast<unsigned>(addition ? journalM - 1 : -journalM - 1);
  if (index >= slotCountM) return false;
  unsigned char link[4];
  putWord(link, addition ? 0 : static_cast<KQuint32>(usedLinkC));
  if (addition) freeHeadM = -1;
  if (!writeAt(slotOffset(index), link, 4)) return false;
  unsigned char fields[20];
  const KQuint32 values[5] = {static_cast<KQuint32>(freeHeadM), usedM, freeM, checksumM, 0};
  for (int i = 0; i < 5; ++i) putWord(fields + 4 * i, values[i]);
  if (!writeAt(24, fields, sizeof fields)) return false;
  journalM = 0;
  return true;
}

bool CFIDFile::setFull(int flagA) {
  fullM = static_cast<KQuint32>(flagA);
  unsigned char bytes[4];
  putWord(bytes, fullM);
  return writeAt(20, bytes, 4);
}

bool CFIDFile::grow() {
  if (slotLimitM != 0 && slotCountM >= slotLimitM) return false;
  KQuint32 n = growthStepM == 0 ? 1 : growthStepM;
  if (slotLimitM != 0 && slotCountM + n > slotLimitM) n = slotLimitM - slotCountM;
  if (!zeroFill(slotOffset(slotCountM), static_cast<std::size_t>(n) * slotSizeM)) return false;
  // The counters change only once the new slots are on disk.
  const KQint32 firstNew = static_cast<KQint32>(slotCountM);
  slotCountM += n;
  freeM += n;
  if (freeHeadM == -1 || static_cast<KQuint32>(freeHeadM) >= slotCountM - n) freeHeadM = firstNew;
  return writeHeader();
}

bool CFIDFile::writeFreeSlot(unsigned* indexA, const void* entryA, unsigned* outChecksumA) {
  if (entryA == nullptr || slotSizeM == 0 || *indexA >= slotCountM) return false;
  const unsigned index = *indexA;
  unsigned char link[4];
  if (!readAt(slotOffset(index), link, 4)) return false;
  const KQint32 linkWord = static_cast<KQint32>(getWord(link));
  if (linkWord == usedLinkC) return false;
  const unsigned next = linkWord == 0 ? index + 1 : static_cast<unsigned>(linkWord - 1);
  const KQuint32 entryChecksumValue = entryChecksum(static_cast<const unsigned char*>(entryA), slotSizeM - 8);
  if (!writeJournal(true, index)) return false;
  if (!writeAt(slotOffset(index) + 8, entryA, slotSizeM - 8)) return false;
  unsigned char slotHeader[8];
  putWord(slotHeader, static_cast<KQuint32>(usedLinkC));
  putWord(slotHeader + 4, entryChecksumValue);
  if (!writeAt(slotOffset(index), slotHeader, 8)) return false;
  *indexA = next;
  if (outChecksumA != nullptr) *outChecksumA = entryChecksumValue;
  return true;
}

int CFIDFile::add(const void* entryA, unsigned* outChecksumA) {
  if (fileM == nullptr || fullM != 0) return -1;
  if (freeHeadM == -1 || slotCountM == 0 || static_cast<KQuint32>(freeHeadM) >= slotCountM) {
    freeHeadM = -1;
    if (!grow()) return -1;
  }
  const unsigned index = static_cast<unsigned>(freeHeadM);
  unsigned head = index;
  unsigned entryChecksumValue = 0;
  if (!writeFreeSlot(&head, entryA, &entryChecksumValue)) return -1;
  freeHeadM = static_cast<KQint32>(head);
  checksumM = checksumAdd(checksumM, entryChecksumValue);
  --freeM;
  ++usedM;
  if (!writeHeader()) return -1;
  if (outChecksumA != nullptr) *outChecksumA = entryChecksumValue;
  if (slotLimitM != 0 && static_cast<KQuint32>(freeHeadM) >= slotLimitM && !setFull(1)) return -1;
  return static_cast<int>(index);
}

bool CFIDFile::remove(unsigned indexA) {
  if (fileM == nullptr || indexA >= slotCountM) return false;
  unsigned char slotHeader[8];
  if (!readAt(slotOffset(indexA), slotHeader, 8)) return false;
  if (static_cast<KQint32>(getWord(slotHeader)) != usedLinkC) return false;
  const KQuint32 stored = getWord(slotHeader + 4);
  const KQint32 link = freeHeadM == -1 ? static_cast<KQint32>(slotCountM + 1) : freeHeadM + 1;
  if (!writeJournal(false, indexA)) return false;
  putWord(slotHeader, static_cast<KQuint32>(link));
  if (!writeAt(slotOffset(indexA), slotHeader, 8)) return false;
  checksumM = checksumSubtract(checksumM, stored);
  ++freeM;
  --usedM;
  freeHeadM = static_cast<KQint32>(indexA);
  const bool wasFull = fullM != 0;
  if (!writeHeader()) return false;
  return !wasFull || setFull(0);
}

bool CFIDFile::read(unsigned indexA, void* entryA, bool withChecksumA, unsigned* outChecksumA) {
  if (fileM == nullptr || entryA == nullptr || slotSizeM == 0 || indexA >= slotCountM) return false;
  if (withChecksumA) {
    unsigned char slotHeader[8];
    if (!readAt(slotOffset(indexA), slotHeader, 8)) return false;
    if (static_cast<KQint32>(getWord(slotHeader)) != usedLinkC) return false;
    if (outChecksumA != nullptr) *outChecksumA = getWord(slotHeader + 4);
  }
  return readAt(slotOffset(indexA) + 8, entryA, slotSizeM - 8);
}

CMultiPartFIDFile::~CMultiPartFIDFile() { CMultiPartFIDFile::close(); }

std::string CMultiPartFIDFile::partName(int partA, const std::string& baseA) {
  if (partA == 0) return baseA;
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, ".%.4d", partA);
  return baseA + suffix;
}

bool CMultiPartFIDFile::create(const char* pathA, unsigned entrySizeA, unsigned growthStepA, bool preallocateA) {
  if (entrySizeA == 0 || growthStepA == 0 || pathA == nullptr) return false;
  for (int part = 0; fileExists(partName(part, pathA)); ++part) {
    beforeWrite();
    std::remove(partName(part, pathA).c_str());
  }
  return CFIDFile::create(pathA, entrySizeA, growthStepA, preallocateA ? partBytesC : 0);
}

bool CMultiPartFIDFile::readHeader() {
  if (!CFIDFile::readHeader()) return false;
  slotLimitM = partBytesC / slotSizeM;
  return slotCountM <= slotLimitM;
}

bool CMultiPartFIDFile::close() {
  hasBaseM = false;
  basePathM.clear();
  currentPartM = -1;
  partFullM.clear();
  partUsedM.clear();
  return CFIDFile::close();
}

void CMultiPartFIDFile::recordPart() {
  const auto part = static_cast<std::size_t>(currentPartM);
  if (partUsedM.size() <= part) {
    partUsedM.resize(part + 1000, -1);
    partFullM.resize(part + 1000, -1);
  }
  partUsedM[part] = static_cast<KQint32>(usedM);
  partFullM[part] = fullM != 0 ? 1 : 0;
}

KQint32 CMultiPartFIDFile::usedCountOf(int partA) const {
  return static_cast<std::size_t>(partA) < partUsedM.size() ? partUsedM[static_cast<std::size_t>(partA)] : -1;
}

bool CMultiPartFIDFile::selectPart(int partA) {
  if (partA == currentPartM && fileM != nullptr) return true;
  if (!hasBaseM) return false;
  const int previous = currentPartM;
  if (CFIDFile::open(partName(partA, basePathM).c_str(), static_cast<int>(partCapacityM)) &&
      slotSizeM == partSlotSizeM) {
    currentPartM = partA;
    recordPart();
    return true;
  }
  if (previous >= 0 && CFIDFile::open(partName(previous, basePathM).c_str(), static_cast<int>(partCapacityM))) {
    currentPartM = previous;
    recordPart();
  }
  return false;
}

bool CMultiPartFIDFile::openParts(const char* pathA) {
  close();
  if (pathA == nullptr) return false;
  basePathM = pathA;
  hasBaseM = true;
  if (!CFIDFile::open(pathA, 0)) {
    close();
    return false;
  }
  partSlotSizeM = slotSizeM;
  partCapacityM = partBytesC / slotSizeM;
  slotLimitM = partCapacityM;
  currentPartM = 0;
  recordPart();
  for (int part = 1; selectPart(part); ++part) {
  }
  return true;
}

int CMultiPartFIDFile::add(const void* entryA, unsigned* outChecksumA) {
  if (!hasBaseM) return -1;
  const auto globalIndex = [&](int partA, int slotA) {
    return slotA < 0 ? -1 : static_cast<int>(static_cast<KQint64>(partA) * partCapacityM + slotA);
  };
  if (currentPartM >= 0 && fileM != nullptr) {
    const int slot = CFIDFile::add(entryA, outChecksumA);
    recordPart();
    if (slot >= 0) return globalIndex(currentPartM, slot);
  }
  int part = 0;
  for (;; ++part) {
    if (static_cast<std::size_t>(part) < partFullM.size() && partFullM[static_cast<std::size_t>(part)] == 1) continue;
    if (!selectPart(part)) break;
    const int slot = CFIDFile::add(entryA, outChecksumA);
    recordPart();
    if (slot >= 0) return globalIndex(part, slot);
  }
  if (!CFIDFile::create(partName(part, basePathM).c_str(), partSlotSizeM - 8, partGrowthStepM, 0) ||
      !selectPart(part)) {
    return -1;
  }
  const int slot = CFIDFile::add(entryA, outChecksumA);
  recordPart();
  return globalIndex(part, slot);
}

bool CMultiPartFIDFile::remove(unsigned indexA) {
  if (static_cast<int>(indexA) < 0 || partCapacityM == 0 || !selectPart(static_cast<int>(indexA / partCapacityM))) {
    return false;
  }
  const bool removed = CFIDFile::remove(indexA % partCapacityM);
  recordPart();
  return removed;
}

bool CMultiPartFIDFile::read(unsigned indexA, void* entryA, bool withChecksumA, unsigned* outChecksumA) {
  if (static_cast<int>(indexA) < 0 || partCapacityM == 0 || !selectPart(static_cast<int>(indexA / partCapacityM))) {
    return false;
  }
  return CFIDFile::read(indexA % partCapacityM, entryA, withChecksumA, outChecksumA);
}

unsigned CMultiPartFIDFile::slotCount() {
  if (!hasBaseM) return 0;
  const int previous = currentPartM;
  unsigned count = 0;
  for (int part = 0; selectPart(part); ++part) count += slotCountM;
  selectPart(previous);
  return count;
}

unsigned CMultiPartFIDFile::checksum() {
  if (!hasBaseM) return 0;
  const int previous = currentPartM;
  KQuint32 sum = 0;
  for (int part = 0; selectPart(part); ++part) sum = checksumAdd(sum, checksumM);
  selectPart(previous);
  return sum;
}

std::unique_ptr<CFIDFileIterator> CMultiPartFIDFile::iterator() { return std::make_unique<CFIDFileIterator>(*this); }

bool CFIDFileIterator::next(void* bufferA) {
  if (positionM < 0 || fileM.partCapacityM == 0) return false;
  const KQint64 capacity = fileM.partCapacityM;
  for (int part = static_cast<int>(positionM / capacity);; ++part) {
    const KQint32 used = fileM.usedCountOf(part);
    if (used < 0) break;
    KQint64 slot = part == positionM / capacity ? positionM % capacity : 0;
    if (used == 0 || !fileM.selectPart(part)) continue;
    for (; slot < fileM.slotCountM; ++slot) {
      KQuint32 checksum = 0;
      if (!fileM.CFIDFile::read(static_cast<unsigned>(slot), bufferA, true, &checksum)) continue;
      indexM = static_cast<int>(part * capacity + slot);
      checksumM = checksum;
      positionM = indexM + 1;
      return true;
    }
  }
  positionM = -1;
  return false;
}
