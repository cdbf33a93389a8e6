// Gallery files of fixed-size entries in numbered slots ("BFID" layout):
// an 88-byte header (magic, version 5, slot size, growth step, slot count,
// full flag, free-list head, used and free counts, a 16-bit file checksum,
// a journal word), then slots of an 8-byte slot header (link word, entry
// checksum) and the entry. The journal word names the slot of an addition
// or removal in progress, so that opening the file after an interrupted
// operation puts the slot back to its committed state. CMultiPartFIDFile
// spreads one logical file over parts of at most 128 MiB of slots.
// Every byte goes through the FileManager's callbacks; every write is
// flushed before the next step. Reads may be served from a window cache
// ("FID_DATA_CACHING"/"cacheBufferSize" bytes; 0 or less: none). While an
// iterator walks a file, a helper thread reads the window after the cached
// one ahead of the reads; it never uses the file at the same time as the
// object's own calls.
// Not safe for concurrent use: one object, one thread.
#pragma once

#include "core/KQtypes.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

class CFIDFile {
public:
  static constexpr KQuint32 headerSizeC = 88;
  static constexpr KQuint32 versionC = 5;

  // Reads the cache size from the framework configuration (throws when the
  // key is missing).
  CFIDFile();
  virtual ~CFIDFile();
  CFIDFile(const CFIDFile&) = delete;
  CFIDFile& operator=(const CFIDFile&) = delete;

  // Writes the header of an empty file (zero-padded to preallocateBytesA);
  // false for an entry size or growth step of 0 or when it cannot be written.
  static bool create(const char* pathA, unsigned entrySizeA, unsigned growthStepA, unsigned preallocateBytesA);
  // h = h * 13 + byte over the entry, modulo 2^32; in 32-byte vectors on
  // CPUs with AVX2.
  static KQuint32 entryChecksum(const unsigned char* bytesA, std::size_t lengthA);
  // The same value in 16-byte vectors only (the form for CPUs without AVX2).
  static KQuint32 entryChecksumWithoutAvx2(const unsigned char* bytesA, std::size_t lengthA);
  static KQuint32 checksumAdd(KQuint32 sumA, KQuint32 valueA);
  static KQuint32 checksumSubtract(KQuint32 sumA, KQuint32 valueA);
  static bool checksumEqual(KQuint32 aA, KQuint32 bA);
  static bool verifyEntryChecksum(const unsigned char* bytesA, std::size_t lengthA, KQuint32& computedA,
                                  KQuint32 storedA);

  // Opens, reads the header and repairs an interrupted operation.
  virtual bool open(const char* pathA, int slotLimitA);
  // Why the last open failed: "file not found" (it could not be opened),
  // "file truncated" (shorter than the header or than the slots the header
  // states) or "file damaged"; empty after an open that succeeded.
  const char* openFailure() const { return openFailureM; }
  virtual bool close();
  // Writes the entry into the given free slot (growing once when it lies
  // beyond the file); the index or -1.
  virtual int addAt(const void* entryA, unsigned indexA, unsigned* outChecksumA);
  // The slot index written, or -1.
  virtual int add(const void* entryA, unsigned* outChecksumA);
  virtual bool remove(unsigned indexA);
  // Replaces the entry of a used slot.
  virtual bool update(unsigned indexA, const void* entryA, unsigned* outChecksumA);
  virtual bool read(unsigned indexA, void* entryA, bool withChecksumA, unsigned* outChecksumA);
  virtual unsigned slotCount() { return slotCountM; }
  virtual bool setGrowthStep(unsigned stepA);
  virtual unsigned growthStep() { return growthStepM; }
  virtual unsigned checksum() { return checksumM; }
  // Undoes an addition (removes the slot) or the removal of the slot that
  // is still the free-list head.
  virtual bool rollback(bool undoAdditionA, unsigned indexA);

  // True: reads go to the file directly, bypassing the cache.
  void setBypassCache(bool bypassA) { bypassM = bypassA; }
  // Reads that walk the file forwards, as iterators do: the next cache
  // window is read ahead on a helper thread (nothing where there is no
  // cache of two slots or no thread). Calls nest; the last end stops it.
  void beginSequentialReads();
  void endSequentialReads();
  bool isFree(unsigned indexA);
  bool hasFreeSlot() const { return freeHeadM != -1 && static_cast<KQuint32>(freeHeadM) < slotCountM; }
  KQint64 fileSize();
  unsigned slotSize() const { return slotSizeM; }
  unsigned usedCount() const { return usedM; }
  unsigned slotLimit() const { return slotLimitM; }
  bool isOpen() const { return fileM != nullptr; }

  // Test hook: called before every call that writes to or deletes a file.
  static std::atomic<void (*)()> writeCallHookS;

protected:
  virtual bool readHeader();
  virtual bool writeFreeSlot(unsigned* indexA, const void* entryA, unsigned* outChecksumA);
  virtual bool setFull(int flagA);
  // The bytes read (lengthA or 0; from the cache a shorter count may come).
  std::size_t readAt(KQint64 offsetA, void* bufferA, std::size_t lengthA);
  bool readWhole(KQint64 offsetA, void* bufferA, std::size_t lengthA);
  bool writeAt(KQint64 offsetA, const void* bufferA, std::size_t lengthA);
  std::size_t zeroFill(KQint64 offsetA, std::size_t lengthA);
  bool writeHeader();
  bool writeJournal(bool additionA, unsigned indexA);
  bool recoverJournal();
  // Appends the growth step of zeroed slots; the first becomes the head
  // when makeHeadA is set.
  bool grow(bool makeHeadA);
  bool commitAddition(KQuint32 entryChecksumA, unsigned* outChecksumA);
  // The header fields an addition or removal changes.
  struct HeaderState {
    KQuint32 slotCount;
    KQuint32 full;
    KQuint32 used;
    KQuint32 free;
    KQuint32 checksum;
    KQint32 freeHead;
  };
  HeaderState headerState() const;
  void restoreHeaderState(const HeaderState& stateA);
  void undoChange(const HeaderState& stateA, unsigned indexA, const unsigned char* slotHeaderA);
  KQint64 slotOffset(unsigned indexA) const { return dataOffsetM + static_cast<KQint64>(indexA) * slotSizeM; }
  static void beforeWrite();

  struct FreeBytes {
    void operator()(unsigned char* bytesA) const { std::free(bytesA); }
  };
  // On a cache-line boundary: the kernel copies a read into a buffer that
  // starts 16 bytes past a page (where large heap blocks start) several
  // times slower.
  std::unique_ptr<unsigned char[], FreeBytes> cacheM;
  const char* openFailureM = "";
  KQint32 cacheSizeM = 0;
  KQint64 cacheValidM = 0;
  KQint64 cacheStartM = -1;
  bool cacheInvalidM = true;
  bool bypassM = false;

  KQuint32 slotSizeM = 0;
  KQuint32 slotLimitM = 0;
  KQuint32 slotCountM = 0;
  KQuint32 versionM = 0;
  KQuint32 dataOffsetM = 0;
  KQint32 freeHeadM = -1;
  KQuint32 usedM = 0;
  KQuint32 freeM = 0;
  KQuint32 growthStepM = 1000;
  KQuint32 checksumM = 0;
  KQuint32 fullM = 0;
  KQint32 journalM = 0;
  void* fileM = nullptr;

private:
  class ReadAhead;
  // Waits for a read ahead in progress, whose window is then dropped: the
  // file is the caller's alone afterwards.
  void settleReadAhead();
  // Serves the read from the window read ahead when that holds it.
  bool takeReadAhead(KQint64 offsetA, void* bufferA, std::size_t lengthA);
  // Starts reading the window after the cached one.
  void readNextWindowAhead();

  std::unique_ptr<ReadAhead> readAheadM;
  unsigned sequentialReadersM = 0;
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
  bool update(unsigned indexA, const void* entryA, unsigned* outChecksumA) override;
  bool read(unsigned indexA, void* entryA, bool withChecksumA, unsigned* outChecksumA) override;
  unsigned slotCount() override;
  // Entries in use in all parts, as their headers gave when opened.
  KQuint64 usedCountOfParts() const;
  bool setGrowthStep(unsigned stepA) override;
  unsigned checksum() override;
  bool rollback(bool undoAdditionA, unsigned indexA) override;

  // Opens every part once, each with its journal repair.
  virtual bool openParts(const char* pathA);
  virtual bool setPreallocate(bool onA);
  virtual bool preallocate() const { return preallocateM; }
  virtual bool setPartGrowthStep(unsigned stepA);
  virtual unsigned partGrowthStep() const { return partGrowthStepM; }
  std::unique_ptr<CFIDFileIterator> iterator();

  // Slots per part: 128 MiB of slots unless set (0: that default again).
  // A file must always be opened with the capacity its parts were made with.
  unsigned partCapacity() const { return partCapacityM; }
  void setPartCapacity(unsigned slotsA);
  int toLocalIndex(int globalA);
  bool isFree(int globalA);

protected:
  bool readHeader() override;
  bool setFull(int flagA) override;

private:
  friend class CFIDFileIterator;

  bool selectPart(int partA);
  bool selectPartOf(unsigned globalA);
  void recordPart();
  KQint32 usedCountOf(int partA) const;

  int currentPartM = -1;
  std::string basePathM;
  bool hasBaseM = false;
  bool preallocateM = false;
  unsigned partGrowthStepM = 1000;
  unsigned partCapacityM = 0;
  unsigned capacityOverrideM = 0;
  KQuint32 partSlotSizeM = 0;
  std::vector<KQint8> partFullM;
  std::vector<KQint32> partUsedM;
};

// Walks the used slots of a multi-part file in slot order.
class CFIDFileIterator {
public:
  explicit CFIDFileIterator(CMultiPartFIDFile& fileA) : fileM(fileA) { fileM.beginSequentialReads(); }
  ~CFIDFileIterator() { fileM.endSequentialReads(); }
  CFIDFileIterator(const CFIDFileIterator&) = delete;
  CFIDFileIterator& operator=(const CFIDFileIterator&) = delete;
  // Copies the next used entry (slot size - 8 bytes) into bufferA.
  bool next(void* bufferA);
  int index() const { return indexM; }
  KQuint32 entryChecksum() const { return checksumM; }

private:
  bool scanPart(int partA, KQint64 slotA, void* bufferA);

  KQint64 positionM = 0;
  int indexM = -1;
  KQuint32 checksumM = 0;
  KQint32 countM = 0;
  CMultiPartFIDFile& fileM;
};
