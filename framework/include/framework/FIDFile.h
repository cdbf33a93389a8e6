// Gallery files of fixed-size entries in numbered slots ("BFID" layout):
// an 88-byte header (magic, version 5, slot size, growth step, slot count,
// full flag, free-list head, used and free counts, a 16-bit file checksum,
// a journal word), then slots of an 8-byte slot header (link word, entry
// checksum) and the entry. The journal word names the slot of an addition
// or removal in progress, so that opening the file after an interrupted
// operation puts the slot back to its committed state. CMultiPartFIDFile
// spreads one logical file over parts of at most 128 MiB of slots.
// Every write is flushed to the operating system before the next step.
// Not safe for concurrent use: one object, one thread.
#pragma once

#include "core/KQtypes.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class CFIDFile {
public:
  static constexpr KQuint32 headerSizeC = 88;
  static constexpr KQuint32 versionC = 5;

  CFIDFile() = default;
  virtual ~CFIDFile();
  CFIDFile(const CFIDFile&) = delete;
  CFIDFile& operator=(const CFIDFile&) = delete;

  // Writes the header of an empty file; false for an entry size or growth
  // step of 0 or when the file cannot be written.
  static bool create(const char* pathA, unsigned entrySizeA, unsigned growthStepA, unsigned preallocateBytesA);
  static KQuint32 entryChecksum(const unsigned char* bytesA, std::size_t lengthA);
  static KQuint32 checksumAdd(KQuint32 sumA, KQuint32 valueA);
  static KQuint32 checksumSubtract(KQuint32 sumA, KQuint32 valueA);
  static bool checksumEqual(KQuint32 aA, KQuint32 bA);

  // Opens, reads the header and repairs an interrupted operation.
  virtual bool open(const char* pathA, int slotLimitA);
  virtual bool close();
  // The slot index written, or -1.
  virtual int add(const void* entryA, unsigned* outChecksumA);
  virtual bool remove(unsigned indexA);
  virtual bool read(unsigned indexA, void* entryA, bool withChecksumA, unsigned* outChecksumA);
  virtual unsigned slotCount() { return slotCountM; }
  virtual unsigned checksum() { return checksumM; }

  unsigned slotSize() const { return slotSizeM; }
  unsigned usedCount() const { return usedM; }
  bool isOpen() const { return fileM != nullptr; }

  // Test hook: called before every call that writes to a file.
  static void (*writeCallHookS)();

protected:
  virtual bool readHeader();
  bool writeFreeSlot(unsigned* indexA, const void* entryA, unsigned* outChecksumA);
  bool setFull(int flagA);
  bool readAt(long offsetA, void* bufferA, std::size_t lengthA);
  bool writeAt(long offsetA, const void* bufferA, std::size_t lengthA);
  bool zeroFill(long offsetA, std::size_t lengthA);
  bool writeHeader();
  bool writeJournal(bool additionA, unsigned indexA);
  bool recoverJournal();
  bool grow();
  long slotOffset(unsigned indexA) const { return static_cast<long>(dataOffsetM + indexA * slotSizeM); }
  static void beforeWrite();

  std::FILE* fileM = nullptr;
  KQuint32 slotSizeM = 0;
  KQuint32 slotLimitM = 0;
  KQuint32 slotCountM = 0;
  KQuint32 dataOffsetM = 0;
  KQint32 freeHeadM = -1;
  KQuint32 usedM = 0;
  KQuint32 freeM = 0;
  KQuint32 growthStepM = 1000;
  KQuint32 checksumM = 0;
  KQuint32 fullM = 0;
  KQint32 journalM = 0;
};

class CFIDFileIterator;

class CMultiPartFIDFile : public CFIDFile {
public:
  static constexpr KQuint32 partBytesC = 134217728;

  CMultiPartFIDFile() = default;
  ~CMultiPartFIDFile() override;

  // Deletes every part of an earlier file, then creates part 0.
  static bool create(const char* pathA, unsigned entrySizeA, unsigned growthStepA, bool preallocateA);
  static std::string partName(int partA, const std::string& baseA);

  bool close() override;
  // Global indexes: part = index / part capacity.
  int add(const void* entryA, unsigned* outChecksumA) override;
  bool remove(unsigned indexA) override;
  bool read(unsigned indexA, void* entryA, bool withChecksumA, unsigned* outChecksumA) override;
  unsigned slotCount() override;
  unsigned checksum() override;

  // Opens every part once, each with its journal repair.
  virtual bool openParts(const char* pathA);
  std::unique_ptr<CFIDFileIterator> iterator();
  unsigned partCapacity() const { return partCapacityM; }

protected:
  bool readHeader() override;

private:
  friend class CFIDFileIterator;

  bool selectPart(int partA);
  void recordPart();
  KQint32 usedCountOf(int partA) const;

  int currentPartM = -1;
  std::string basePathM;
  bool hasBaseM = false;
  unsigned partGrowthStepM = 1000;
  unsigned partCapacityM = 0;
  KQuint32 partSlotSizeM = 0;
  std::vector<KQint32> partFullM;
  std::vector<KQint32> partUsedM;
};

// Walks the used slots of a multi-part file in slot order.
class CFIDFileIterator {
public:
  explicit CFIDFileIterator(CMultiPartFIDFile& fileA) : fileM(fileA) {}
  // Copies the next used entry (slot size - 8 bytes) into bufferA.
  bool next(void* bufferA);
  int index() const { return indexM; }
  KQuint32 entryChecksum() const { return checksumM; }

private:
  CMultiPartFIDFile& fileM;
  KQint64 positionM = 0;
  int indexM = -1;
  KQuint32 checksumM = 0;
};
