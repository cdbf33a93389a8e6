#include "framework/FIDFile.h"

#include "core/CorvanaInformation.h"
#include "framework/FileManager.h"
#include "platform/common/ByteOrder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#if defined(__SSE4_1__)
#include <immintrin.h>
#endif

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
constexpr KQint32 usedLinkC = -1;
constexpr std::size_t zeroBlockC = 4096;
const char magicC[4] = {'B', 'F', 'I', 'D'};

void putWord(unsigned char* bytesA, KQuint32 valueA) { platform::bytes::writeU32(bytesA, valueA); }

KQuint32 getWord(const unsigned char* bytesA) {
  return platform::bytes::readU32(bytesA);
}

constexpr KQuint32 powerOfThirteen(unsigned exponentA) {
  KQuint32 power = 1;
  while (exponentA-- > 0) power *= 13;
  return power;
}

// The entry hash h = h * 13 + byte (modulo 2^32) in vector steps: each
// 32-bit lane hashes its own four bytes of every 16, and a running set of
// lanes is multiplied by 13^16 before the next 16 bytes are added; several
// such sets run side by side so that no step waits on the one before.
#if defined(__SSE4_1__)
constexpr int laneFactor(unsigned exponentA) { return static_cast<int>(powerOfThirteen(exponentA)); }

// Per lane, the hash of its four bytes: 13 * first + second in 16 bits (at
// most 3570, so no saturation), then 169 * first pair + second pair.
inline __m128i quadHashes(const unsigned char* bytesA) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytesA));
  return _mm_madd_epi16(_mm_maddubs_epi16(bytes, _mm_set1_epi16(0x010D)), _mm_set1_epi32(0x000100A9));
}

inline __m128i addHashed(__m128i lanesA, __m128i factorA, const unsigned char* bytesA) {
  return _mm_add_epi32(_mm_mullo_epi32(lanesA, factorA), quadHashes(bytesA));
}

// The lanes over the first doneA bytes, 64 at a time (doneA set).
__m128i hashIn64ByteSteps(const unsigned char* bytesA, std::size_t lengthA, std::size_t& doneA) {
  const __m128i step = _mm_set1_epi32(laneFactor(64));
  __m128i sets[4] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
  std::size_t i = 0;
  for (; i + 64 <= lengthA; i += 64) {
    for (int k = 0; k < 4; ++k) sets[k] = addHashed(sets[k], step, bytesA + i + 16 * k);
  }
  doneA = i;
  return _mm_add_epi32(_mm_add_epi32(_mm_mullo_epi32(sets[0], _mm_set1_epi32(laneFactor(48))),
                                     _mm_mullo_epi32(sets[1], _mm_set1_epi32(laneFactor(32)))),
                       _mm_add_epi32(_mm_mullo_epi32(sets[2], _mm_set1_epi32(laneFactor(16))), sets[3]));
}

__attribute__((target("avx2"))) inline __m256i quadHashes32(const unsigned char* bytesA) {
  const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytesA));
  return _mm256_madd_epi16(_mm256_maddubs_epi16(bytes, _mm256_set1_epi16(0x010D)), _mm256_set1_epi32(0x000100A9));
}

// As hashIn64ByteSteps, 128 bytes at a time in 32-byte vectors, whose upper
// half holds the lanes of the later 16 bytes.
__attribute__((target("avx2"))) __m128i hashIn128ByteSteps(const unsigned char* bytesA, std::size_t lengthA,
                                                            std::size_t& doneA) {
  const __m256i step = _mm256_set1_epi32(laneFactor(128));
  __m256i sets[4] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256()};
  std::size_t i = 0;
  for (; i + 128 <= lengthA; i += 128) {
    for (int k = 0; k < 4; ++k) {
      sets[k] = _mm256_add_epi32(_mm256_mullo_epi32(sets[k], step), quadHashes32(bytesA + i + 32 * k));
    }
  }
  doneA = i;
  const __m256i wide = _mm256_add_epi32(
      _mm256_add_epi32(_mm256_mullo_epi32(sets[0], _mm256_set1_epi32(laneFactor(96))),
                       _mm256_mullo_epi32(sets[1], _mm256_set1_epi32(laneFactor(64)))),
      _mm256_add_epi32(_mm256_mullo_epi32(sets[2], _mm256_set1_epi32(laneFactor(32))), sets[3]));
  return _mm_add_epi32(_mm_mullo_epi32(_mm256_castsi256_si128(wide), _mm_set1_epi32(laneFactor(16))),
                       _mm256_extracti128_si256(wide, 1));
}

// Adds the remaining 16-byte steps to the lanes of the first doneA bytes
// (doneA then past the last step) and folds the lanes into the hash.
KQuint32 finishLanes(__m128i lanesA, const unsigned char* bytesA, std::size_t lengthA, std::size_t& doneA) {
  const __m128i step = _mm_set1_epi32(laneFactor(16));
  for (; doneA + 16 <= lengthA; doneA += 16) lanesA = addHashed(lanesA, step, bytesA + doneA);
  lanesA = _mm_mullo_epi32(lanesA, _mm_set_epi32(1, laneFactor(4), laneFactor(8), laneFactor(12)));
  lanesA = _mm_add_epi32(lanesA, _mm_shuffle_epi32(lanesA, 0x4E));
  lanesA = _mm_add_epi32(lanesA, _mm_shuffle_epi32(lanesA, 0xB1));
  return static_cast<KQuint32>(_mm_cvtsi128_si32(lanesA));
}
#endif

KQuint32 finishBytes(KQuint32 hashA, const unsigned char* bytesA, std::size_t fromA, std::size_t lengthA) {
  for (std::size_t i = fromA; i < lengthA; ++i) hashA = hashA * 13 + bytesA[i];
  return hashA;
}

#if defined(__SSE4_1__)
// The hash with its first steps taken by wideStepsA, then 16 bytes and one
// byte at a time.
KQuint32 hashInSteps(__m128i (*wideStepsA)(const unsigned char*, std::size_t, std::size_t&),
                     const unsigned char* bytesA, std::size_t lengthA) {
  std::size_t done = 0;
  const KQuint32 hash = finishLanes(wideStepsA(bytesA, lengthA, done), bytesA, lengthA, done);
  return finishBytes(hash, bytesA, done, lengthA);
}
#endif

const unsigned char* zeroBlock() {
  static const std::vector<unsigned char> zeros(zeroBlockC, 0);
  return zeros.data();
}

void closeHandle(void*& handleA) {
  if (handleA == nullptr) return;
  FileManager::flush(handleA);
  FileManager::close(handleA);
  handleA = nullptr;
}
}  // namespace

// One window read ahead: the owner posts a read of the window after its
// cached one and, before it uses the file itself, waits for that read to
// end; so the helper and the owner never use the file handle at once.
class CFIDFile::ReadAhead {
public:
  // Throws std::system_error when there is no thread and std::bad_alloc
  // when there is no buffer.
  explicit ReadAhead(std::size_t bytesA)
      : bufferM(static_cast<unsigned char*>(std::aligned_alloc(64, (bytesA + 63) / 64 * 64))), bytesM(bytesA) {
    if (!bufferM) throw std::bad_alloc();
    threadM = std::thread([this] { run(); });
  }
  ~ReadAhead() {
    {
      const std::lock_guard<std::mutex> lock(mutexM);
      stopM = true;
    }
    changedM.notify_all();
    threadM.join();
  }
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  void post(void* fileA, KQint64 offsetA) {
    {
      const std::lock_guard<std::mutex> lock(mutexM);
      fileM = fileA;
      offsetM = offsetA;
      validM = 0;
      postedM = true;
      startedM = false;
      doneM = false;
    }
    changedM.notify_all();
  }
  // Waits for the posted read; false when none was posted. A read the
  // helper has not begun yet (no free core) is withdrawn instead: the
  // owner reads sooner itself.
  bool wait() {
    std::unique_lock<std::mutex> lock(mutexM);
    if (!postedM) return false;
    postedM = false;
    if (!startedM) return false;
    changedM.wait(lock, [this] { return doneM; });
    startedM = false;
    return true;
  }
  // The window of the last read waited for.
  KQint64 offset() const { return offsetM; }
  KQint64 valid() const { return validM; }
  // Exchanges the window's buffer for the owner's cache.
  void swapBuffer(std::unique_ptr<unsigned char[], FreeBytes>& cacheA) { std::swap(bufferM, cacheA); }

private:
  void run() {
    std::unique_lock<std::mutex> lock(mutexM);
    for (;;) {
      changedM.wait(lock, [this] { return stopM || (postedM && !startedM); });
      if (stopM) return;
      startedM = true;
      void* file = fileM;
      const KQint64 offset = offsetM;
      unsigned char* buffer = bufferM.get();
      lock.unlock();
      KQint64 valid = 0;
      if (FileManager::seek(file, static_cast<KQuint64>(offset), 0) == 0) {
        valid = static_cast<KQint64>(FileManager::read(buffer, 1, bytesM, file));
      }
      lock.lock();
      validM = valid;
      doneM = true;
      changedM.notify_all();
    }
  }

  std::unique_ptr<unsigned char[], FreeBytes> bufferM;
  const std::size_t bytesM;
  std::mutex mutexM;
  std::condition_variable changedM;
  void* fileM = nullptr;
  KQint64 offsetM = 0;
  KQint64 validM = 0;
  bool postedM = false;
  bool startedM = false;
  bool doneM = false;
  bool stopM = false;
  std::thread threadM;
};

std::atomic<void (*)()> CFIDFile::writeCallHookS{nullptr};

void CFIDFile::beforeWrite() {
  if (void (*hook)() = writeCallHookS.load()) hook();
}

CFIDFile::CFIDFile()
    : cacheSizeM(kqutl::CorvanaInformation::getIntFromConfigFile("FID_DATA_CACHING", "cacheBufferSize")) {
  if (cacheSizeM > 0) {
    constexpr std::size_t lineC = 64;
    const std::size_t bytes = (static_cast<std::size_t>(cacheSizeM) + lineC - 1) / lineC * lineC;
    cacheM.reset(static_cast<unsigned char*>(std::aligned_alloc(lineC, bytes)));
    if (!cacheM) throw std::bad_alloc();
  }
}

CFIDFile::~CFIDFile() { CFIDFile::close(); }

void CFIDFile::beginSequentialReads() {
  if (sequentialReadersM++ > 0 || cacheSizeM <= 0) return;
  try {
    readAheadM = std::make_unique<ReadAhead>(static_cast<std::size_t>(cacheSizeM));
  } catch (const std::exception&) {
    readAheadM.reset();  // reads are then served as without it
  }
}

void CFIDFile::endSequentialReads() {
  if (sequentialReadersM == 0 || --sequentialReadersM > 0) return;
  readAheadM.reset();
}

void CFIDFile::settleReadAhead() {
  if (readAheadM != nullptr) readAheadM->wait();
}

bool CFIDFile::takeReadAhead(KQint64 offsetA, void* bufferA, std::size_t lengthA) {
  if (readAheadM == nullptr || !readAheadM->wait()) return false;
  const KQint64 start = readAheadM->offset();
  const KQint64 valid = readAheadM->valid();
  if (valid <= 0 || offsetA < start || offsetA + static_cast<KQint64>(lengthA) >= start + valid) return false;
  readAheadM->swapBuffer(cacheM);
  cacheStartM = start;
  cacheValidM = valid;
  cacheInvalidM = false;
  std::memcpy(bufferA, cacheM.get() + (offsetA - cacheStartM), lengthA);
  return true;
}

void CFIDFile::readNextWindowAhead() {
  // The next window starts a slot before this one's end, so that a slot
  // that crosses the end lies wholly in it; none after a short window (the
  // end of the file) or where a window holds less than two slots.
  if (readAheadM == nullptr || cacheInvalidM || cacheValidM < cacheSizeM || cacheValidM < 2 * KQint64{slotSizeM}) return;
  readAheadM->post(fileM, cacheStartM + cacheValidM - slotSizeM);
}

bool CFIDFile::create(const char* pathA, unsigned entrySizeA, unsigned growthStepA, unsigned preallocateBytesA) {
  if (entrySizeA == 0 || growthStepA == 0 || pathA == nullptr || entrySizeA > CMultiPartFIDFile::partBytesC) {
    return false;
  }
  beforeWrite();
  void* file = FileManager::open(pathA, "wb");
  if (file == nullptr) return false;
  unsigned char header[headerSizeC] = {};
  std::memcpy(header, magicC, 4);
  putWord(header + 4, versionC);
  putWord(header + 8, entrySizeA + 8);
  putWord(header + 12, growthStepA);
  bool written = FileManager::write(header, sizeof header, 1, file) == 1;
  for (unsigned size = headerSizeC; written && size < preallocateBytesA;) {
    const unsigned step = std::min<unsigned>(zeroBlockC, preallocateBytesA - size);
    written = FileManager::write(zeroBlock(), step, 1, file) == 1;
    size += step;
  }
  written = FileManager::flush(file) == 0 && written;
  return FileManager::close(file) == 0 && written;
}

KQuint32 CFIDFile::entryChecksum(const unsigned char* bytesA, std::size_t lengthA) {
#if defined(__SSE4_1__)
  static const bool avx2 = __builtin_cpu_supports("avx2") != 0;
  if (!avx2 || lengthA < 128) return entryChecksumWithoutAvx2(bytesA, lengthA);
  return hashInSteps(hashIn128ByteSteps, bytesA, lengthA);
#else
  return finishBytes(0, bytesA, 0, lengthA);
#endif
}

KQuint32 CFIDFile::entryChecksumWithoutAvx2(const unsigned char* bytesA, std::size_t lengthA) {
#if defined(__SSE4_1__)
  if (lengthA < 16) return finishBytes(0, bytesA, 0, lengthA);
  return hashInSteps(hashIn64ByteSteps, bytesA, lengthA);
#else
  return finishBytes(0, bytesA, 0, lengthA);
#endif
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

bool CFIDFile::verifyEntryChecksum(const unsigned char* bytesA, std::size_t lengthA, KQuint32& computedA,
                                   KQuint32 storedA) {
  computedA = entryChecksum(bytesA, lengthA);
  return checksumEqual(computedA, storedA);
}

bool CFIDFile::open(const char* pathA, int slotLimitA) {
  settleReadAhead();
  closeHandle(fileM);
  cacheInvalidM = true;
  openFailureM = "file not found";
  if (pathA == nullptr) return false;
  fileM = FileManager::open(pathA, "r+b");
  if (fileM == nullptr) return false;
  slotSizeM = slotCountM = 0;
  if (!readHeader()) {
    // Fields stay 0 unless the magic was read, so a short header or slots
    // beyond the end are what make a file truncated.
    const KQint64 size = fileSize();
    const bool truncated = size < static_cast<KQint64>(headerSizeC) ||
                           size < static_cast<KQint64>(headerSizeC) + static_cast<KQint64>(slotCountM) * slotSizeM;
    openFailureM = truncated ? "file truncated" : "file damaged";
    CFIDFile::close();
    return false;
  }
  slotLimitM = slotLimitA > 0 ? static_cast<KQuint32>(slotLimitA) : 0;
  if (!recoverJournal()) {
    openFailureM = "file damaged";
    return false;
  }
  openFailureM = "";
  return true;
}

bool CFIDFile::close() {
  slotSizeM = slotCountM = usedM = freeM = growthStepM = dataOffsetM = 0;
  journalM = 0;
  freeHeadM = -1;
  cacheInvalidM = true;
  settleReadAhead();
  closeHandle(fileM);
  return true;
}

std::size_t CFIDFile::readAt(KQint64 offsetA, void* bufferA, std::size_t lengthA) {
  if (fileM == nullptr) return 0;
  const auto length = static_cast<KQint64>(lengthA);
  // A cache hit needs no file position: every file access seeks first.
  if (!bypassM && cacheSizeM > 0 && !cacheInvalidM && cacheStartM <= offsetA &&
      offsetA + length < cacheStartM + cacheValidM) {
    std::memcpy(bufferA, cacheM.get() + (offsetA - cacheStartM), lengthA);
    return lengthA;
  }
  if (!bypassM && cacheSizeM > 0 && takeReadAhead(offsetA, bufferA, lengthA)) {
    readNextWindowAhead();
    return lengthA;
  }
  settleReadAhead();
  if (FileManager::seek(fileM, static_cast<KQuint64>(offsetA), 0) != 0) return 0;
  const auto direct = [&] { return FileManager::read(bufferA, lengthA, 1, fileM) == 1 ? lengthA : 0; };
  if (bypassM || cacheSizeM <= 0) return direct();
  if (length > cacheSizeM) {
    cacheInvalidM = true;
    return direct();
  }
  cacheStartM = offsetA;
  cacheValidM = static_cast<KQint64>(FileManager::read(cacheM.get(), 1, static_cast<KQuint64>(cacheSizeM), fileM));
  if (cacheValidM <= 0) {
    cacheInvalidM = true;
    return 0;
  }
  const auto copied = static_cast<std::size_t>(std::min(cacheValidM, length));
  std::memcpy(bufferA, cacheM.get(), copied);
  cacheInvalidM = false;
  readNextWindowAhead();
  return copied;
}

bool CFIDFile::readWhole(KQint64 offsetA, void* bufferA, std::size_t lengthA) {
  return readAt(offsetA, bufferA, lengthA) == lengthA;
}

bool CFIDFile::writeAt(KQint64 offsetA, const void* bufferA, std::size_t lengthA) {
  cacheInvalidM = true;
  settleReadAhead();
  if (fileM == nullptr) return false;
  beforeWrite();
  return FileManager::seek(fileM, static_cast<KQuint64>(offsetA), 0) == 0 &&
         FileManager::write(bufferA, lengthA, 1, fileM) == 1 && FileManager::flush(fileM) == 0;
}

std::size_t CFIDFile::zeroFill(KQint64 offsetA, std::size_t lengthA) {
  cacheInvalidM = true;
  settleReadAhead();
  if (fileM == nullptr) return 0;
  beforeWrite();
  if (FileManager::seek(fileM, static_cast<KQuint64>(offsetA), 0) != 0) return 0;
  std::size_t written = 0;
  while (written < lengthA) {
    const std::size_t step = std::min(zeroBlockC, lengthA - written);
    if (FileManager::write(zeroBlock(), step, 1, fileM) != 1) break;
    written += step;
  }
  return FileManager::flush(fileM) == 0 ? written : 0;
}

KQint64 CFIDFile::fileSize() {
  settleReadAhead();
  if (fileM == nullptr) return 0;
  const KQuint64 position = FileManager::tell(fileM);
  if (FileManager::seek(fileM, 0, 2) != 0) return 0;
  const auto size = static_cast<KQint64>(FileManager::tell(fileM));
  FileManager::seek(fileM, position, 0);
  return size;
}

bool CFIDFile::readHeader() {
  unsigned char header[headerSizeC];
  // Read past the cache: a window filled for the header alone would be
  // thrown away by the next write, and files are opened once per commit.
  const bool bypass = bypassM;
  bypassM = true;
  const bool read = readWhole(0, header, sizeof header);
  bypassM = bypass;
  if (!read || std::memcmp(header, magicC, 4) != 0) return false;
  versionM = getWord(header + 4);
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
  // A slot must hold its slot header and an entry; counts must fit the slots
  // and the slots must fit the file.
  return versionM == versionC && slotSizeM > 8 && slotSizeM <= CMultiPartFIDFile::partBytesC &&
         static_cast<KQuint64>(usedM) + freeM == slotCountM &&
         static_cast<KQuint64>(slotCountM) * slotSizeM <= 0x7FFFFFFFull - headerSizeC &&
         fileSize() >= static_cast<KQint64>(headerSizeC) + static_cast<KQint64>(slotCountM) * slotSizeM;
}

bool CFIDFile::writeHeader() {
  journalM = 0;
  unsigned char fields[28];
  const KQuint32 values[7] = {slotCountM, fullM, static_cast<KQuint32>(freeHeadM), usedM, freeM, checksumM, 0};
  for (int i = 0; i < 7; ++i) putWord(fields + 4 * i, values[i]);
  return writeAt(16, fields, sizeof fields);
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
  const unsigned index = static_cast<unsigned>(addition ? journalM - 1 : -(journalM + 1));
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

bool CFIDFile::setGrowthStep(unsigned stepA) {
  if (stepA == 0) return false;
  growthStepM = stepA;
  unsigned char bytes[4];
  putWord(bytes, stepA);
  return writeAt(12, bytes, 4);
}

bool CFIDFile::grow(bool makeHeadA) {
  if (slotLimitM != 0 && slotCountM >= slotLimitM) return false;
  KQuint32 n = growthStepM == 0 ? 1 : growthStepM;
  if (slotLimitM != 0 && slotCountM + n > slotLimitM) n = slotLimitM - slotCountM;
  if (static_cast<KQuint64>(slotCountM + static_cast<KQuint64>(n)) * slotSizeM > 0x7FFFFFFFull - headerSizeC) {
    return false;
  }
  const std::size_t bytes = static_cast<std::size_t>(n) * slotSizeM;
  if (zeroFill(slotOffset(slotCountM), bytes) != bytes) return false;
  // The counters change only once the new slots are on disk.
  const HeaderState before = headerState();
  if (makeHeadA) freeHeadM = static_cast<KQint32>(slotCountM);
  slotCountM += n;
  freeM += n;
  if (writeHeader()) return true;
  restoreHeaderState(before);
  return false;
}

CFIDFile::HeaderState CFIDFile::headerState() const {
  return {slotCountM, fullM, usedM, freeM, checksumM, freeHeadM};
}

void CFIDFile::restoreHeaderState(const HeaderState& stateA) {
  slotCountM = stateA.slotCount;
  fullM = stateA.full;
  usedM = stateA.used;
  freeM = stateA.free;
  checksumM = stateA.checksum;
  freeHeadM = stateA.freeHead;
}

// After a write failed inside an addition or removal: the counters, the
// slot header and the file header as they were, with the journal cleared.
// When a write fails here too, the journal stays and the next open repairs
// the file.
void CFIDFile::undoChange(const HeaderState& stateA, unsigned indexA, const unsigned char* slotHeaderA) {
  restoreHeaderState(stateA);
  if (writeAt(slotOffset(indexA), slotHeaderA, 8)) writeHeader();
}

bool CFIDFile::isFree(unsigned indexA) {
  if (indexA >= slotCountM) return true;
  unsigned char link[4];
  return !readWhole(slotOffset(indexA), link, 4) || static_cast<KQint32>(getWord(link)) != usedLinkC;
}

bool CFIDFile::writeFreeSlot(unsigned* indexA, const void* entryA, unsigned* outChecksumA) {
  bypassM = true;
  if (entryA == nullptr || slotSizeM == 0 || *indexA >= slotCountM) return false;
  const unsigned index = *indexA;
  unsigned char link[4];
  if (!readWhole(slotOffset(index), link, 4)) return false;
  const auto linkWord = static_cast<KQint32>(getWord(link));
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
  bypassM = false;
  return true;
}

bool CFIDFile::commitAddition(KQuint32 entryChecksumA, unsigned* outChecksumA) {
  if (outChecksumA != nullptr) *outChecksumA = entryChecksumA;
  checksumM = checksumAdd(checksumM, entryChecksumA);
  --freeM;
  ++usedM;
  if (!writeHeader()) return false;
  return slotLimitM == 0 || static_cast<KQuint32>(freeHeadM) < slotLimitM || setFull(1);
}

int CFIDFile::add(const void* entryA, unsigned* outChecksumA) {
  if (fileM == nullptr || fullM != 0) return -1;
  if (freeHeadM == -1 || slotCountM == 0 || static_cast<KQuint32>(freeHeadM) >= slotCountM) {
    if (!grow(true)) return -1;
  }
  const auto index = static_cast<unsigned>(freeHeadM);
  const HeaderState before = headerState();
  unsigned char original[8];
  if (!readWhole(slotOffset(index), original, 8)) return -1;
  unsigned head = index;
  KQuint32 entryChecksumValue = 0;
  if (writeFreeSlot(&head, entryA, &entryChecksumValue)) {
    freeHeadM = static_cast<KQint32>(head);
    if (commitAddition(entryChecksumValue, outChecksumA)) return static_cast<int>(index);
  }
  undoChange(before, index, original);
  return -1;
}

int CFIDFile::addAt(const void* entryA, unsigned indexA, unsigned* outChecksumA) {
  if (fileM == nullptr || fullM != 0) return -1;
  if (indexA >= slotCountM && !grow(freeHeadM == -1)) return -1;
  const HeaderState before = headerState();
  unsigned char original[8];
  if (!readWhole(slotOffset(indexA), original, 8)) return -1;
  unsigned next = indexA;
  KQuint32 entryChecksumValue = 0;
  if (writeFreeSlot(&next, entryA, &entryChecksumValue)) {
    if (freeHeadM == static_cast<KQint32>(indexA)) freeHeadM = static_cast<KQint32>(next);
    if (commitAddition(entryChecksumValue, outChecksumA)) return static_cast<int>(indexA);
  }
  undoChange(before, indexA, original);
  return -1;
}

bool CFIDFile::remove(unsigned indexA) {
  bypassM = true;
  if (fileM == nullptr || indexA >= slotCountM) return false;
  unsigned char slotHeader[8];
  if (!readWhole(slotOffset(indexA), slotHeader, 8)) return false;
  if (static_cast<KQint32>(getWord(slotHeader)) != usedLinkC) return false;
  const KQuint32 stored = getWord(slotHeader + 4);
  const KQint32 link = freeHeadM == -1 ? static_cast<KQint32>(slotCountM + 1) : freeHeadM + 1;
  const HeaderState before = headerState();
  unsigned char original[8];
  std::memcpy(original, slotHeader, sizeof original);
  if (!writeJournal(false, indexA)) return false;
  putWord(slotHeader, static_cast<KQuint32>(link));
  bool done = writeAt(slotOffset(indexA), slotHeader, 8);
  if (done) {
    checksumM = checksumSubtract(checksumM, stored);
    ++freeM;
    --usedM;
    freeHeadM = static_cast<KQint32>(indexA);
    const bool wasFull = fullM != 0;
    done = writeHeader() && (!wasFull || setFull(0));
  }
  if (!done) {
    undoChange(before, indexA, original);
    return false;
  }
  bypassM = false;
  return true;
}

bool CFIDFile::update(unsigned indexA, const void* entryA, unsigned* outChecksumA) {
  bypassM = true;
  if (fileM == nullptr || entryA == nullptr || slotSizeM == 0 || indexA >= slotCountM) return false;
  unsigned char slotHeader[8];
  if (!readWhole(slotOffset(indexA), slotHeader, 8)) return false;
  if (static_cast<KQint32>(getWord(slotHeader)) != usedLinkC) return false;
  const KQuint32 old = getWord(slotHeader + 4);
  const KQuint32 fresh = entryChecksum(static_cast<const unsigned char*>(entryA), slotSizeM - 8);
  if (!writeAt(slotOffset(indexA) + 8, entryA, slotSizeM - 8)) return false;
  putWord(slotHeader + 4, fresh);
  if (!writeAt(slotOffset(indexA), slotHeader, 8)) return false;
  checksumM = checksumAdd(checksumSubtract(checksumM, old), fresh);
  if (!writeHeader()) return false;
  if (outChecksumA != nullptr) *outChecksumA = fresh;
  bypassM = false;
  return true;
}

bool CFIDFile::read(unsigned indexA, void* entryA, bool withChecksumA, unsigned* outChecksumA) {
  if (fileM == nullptr || entryA == nullptr || slotSizeM == 0 || indexA >= slotCountM) return false;
  if (withChecksumA) {
    unsigned char slotHeader[8];
    if (!readWhole(slotOffset(indexA), slotHeader, 8)) return false;
    if (static_cast<KQint32>(getWord(slotHeader)) != usedLinkC) return false;
    if (outChecksumA != nullptr) *outChecksumA = getWord(slotHeader + 4);
  }
  return readWhole(slotOffset(indexA) + 8, entryA, slotSizeM - 8);
}

bool CFIDFile::rollback(bool undoAdditionA, unsigned indexA) {
  bypassM = true;
  if (undoAdditionA) return remove(indexA);
  // Only the last removal can be undone: its slot is still the head.
  if (fileM == nullptr || indexA >= slotCountM || freeHeadM != static_cast<KQint32>(indexA)) return false;
  unsigned char slotHeader[8];
  if (!readWhole(slotOffset(indexA), slotHeader, 8)) return false;
  const auto link = static_cast<KQint32>(getWord(slotHeader));
  if (link == usedLinkC || link == 0) return false;
  const KQuint32 stored = getWord(slotHeader + 4);
  if (!writeJournal(true, indexA)) return false;
  putWord(slotHeader, static_cast<KQuint32>(usedLinkC));
  if (!writeAt(slotOffset(indexA), slotHeader, 8)) return false;
  freeHeadM = link - 1;
  checksumM = checksumAdd(checksumM, stored);
  --freeM;
  ++usedM;
  if (!writeHeader()) return false;
  bypassM = false;
  return true;
}

// ---- multi-part files ----

CMultiPartFIDFile::~CMultiPartFIDFile() { CMultiPartFIDFile::close(); }

std::string CMultiPartFIDFile::partName(int partA, const std::string& baseA) {
  if (partA == 0) return baseA;
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, ".%.4d", partA);
  return baseA + suffix;
}

bool CMultiPartFIDFile::create(const char* pathA, unsigned entrySizeA, unsigned growthStepA, bool preallocateA) {
  if (entrySizeA == 0 || growthStepA == 0 || pathA == nullptr) return false;
  // Parts go through the callbacks, so a host's stale parts are found and deleted too.
  for (int part = 0; FileManager::exists(partName(part, pathA).c_str()); ++part) {
    beforeWrite();
    if (FileManager::remove(partName(part, pathA).c_str()) != 0) return false;
  }
  return CFIDFile::create(pathA, entrySizeA, growthStepA, preallocateA ? partBytesC : 0);
}

bool CMultiPartFIDFile::readHeader() {
  if (!CFIDFile::readHeader()) return false;
  partCapacityM = capacityOverrideM != 0 ? capacityOverrideM : partBytesC / slotSizeM;
  slotLimitM = partCapacityM;
  return slotCountM <= slotLimitM;
}

bool CMultiPartFIDFile::setFull(int flagA) {
  const bool written = CFIDFile::setFull(flagA);
  if (currentPartM >= 0) recordPart();
  return written;
}

bool CMultiPartFIDFile::close() {
  hasBaseM = false;
  basePathM.clear();
  currentPartM = -1;
  std::fill(partFullM.begin(), partFullM.end(), KQint8{-1});
  std::fill(partUsedM.begin(), partUsedM.end(), -1);
  return CFIDFile::close();
}

void CMultiPartFIDFile::setPartCapacity(unsigned slotsA) {
  capacityOverrideM = slotsA;
  if (slotsA != 0) {
    partCapacityM = slotsA;
    slotLimitM = slotsA;
  }
}

bool CMultiPartFIDFile::setPreallocate(bool onA) {
  preallocateM = onA;
  return true;
}

bool CMultiPartFIDFile::setPartGrowthStep(unsigned stepA) {
  partGrowthStepM = stepA;
  return true;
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

KQuint64 CMultiPartFIDFile::usedCountOfParts() const {
  KQuint64 used = 0;
  for (const KQint32 count : partUsedM) used += count > 0 ? static_cast<KQuint64>(count) : 0;
  return used;
}

KQint32 CMultiPartFIDFile::usedCountOf(int partA) const {
  return static_cast<std::size_t>(partA) < partUsedM.size() ? partUsedM[static_cast<std::size_t>(partA)] : -1;
}

bool CMultiPartFIDFile::selectPart(int partA) {
  if (partA == currentPartM && fileM != nullptr) return true;
  if (!hasBaseM || partA < 0) return false;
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
  } else {
    currentPartM = -1;
  }
  return false;
}

bool CMultiPartFIDFile::selectPartOf(unsigned globalA) {
  return static_cast<int>(globalA) >= 0 && partCapacityM != 0 &&
         selectPart(static_cast<int>(globalA / partCapacityM));
}

int CMultiPartFIDFile::toLocalIndex(int globalA) {
  if (globalA < 0 || !selectPartOf(static_cast<unsigned>(globalA))) return -1;
  return static_cast<int>(static_cast<unsigned>(globalA) % partCapacityM);
}

bool CMultiPartFIDFile::isFree(int globalA) {
  const int local = toLocalIndex(globalA);
  return local < 0 || CFIDFile::isFree(static_cast<unsigned>(local));
}

bool CMultiPartFIDFile::openParts(const char* pathA) {
  close();
  if (pathA == nullptr) return false;
  basePathM = pathA;
  hasBaseM = true;
  partSlotSizeM = 0;
  if (!CFIDFile::open(pathA, 0)) {
    close();
    return false;
  }
  partSlotSizeM = slotSizeM;
  slotLimitM = partCapacityM;
  currentPartM = 0;
  recordPart();
  for (int part = 1; selectPart(part); ++part) {
  }
  openFailureM = "";  // the part after the last is missing by design
  return true;
}

int CMultiPartFIDFile::add(const void* entryA, unsigned* outChecksumA) {
  if (!hasBaseM || partCapacityM == 0) return -1;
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
  if (!CFIDFile::create(partName(part, basePathM).c_str(), partSlotSizeM - 8, partGrowthStepM,
                        preallocateM ? partBytesC : 0) ||
      !selectPart(part)) {
    return -1;
  }
  const int slot = CFIDFile::add(entryA, outChecksumA);
  recordPart();
  return globalIndex(part, slot);
}

bool CMultiPartFIDFile::remove(unsigned indexA) {
  if (!selectPartOf(indexA)) return false;
  const bool removed = CFIDFile::remove(indexA % partCapacityM);
  recordPart();
  return removed;
}

bool CMultiPartFIDFile::update(unsigned indexA, const void* entryA, unsigned* outChecksumA) {
  return selectPartOf(indexA) && CFIDFile::update(indexA % partCapacityM, entryA, outChecksumA);
}

bool CMultiPartFIDFile::read(unsigned indexA, void* entryA, bool withChecksumA, unsigned* outChecksumA) {
  return selectPartOf(indexA) && CFIDFile::read(indexA % partCapacityM, entryA, withChecksumA, outChecksumA);
}

bool CMultiPartFIDFile::rollback(bool undoAdditionA, unsigned indexA) {
  if (!selectPartOf(indexA)) return false;
  const bool undone = CFIDFile::rollback(undoAdditionA, indexA % partCapacityM);
  recordPart();
  return undone;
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

bool CMultiPartFIDFile::setGrowthStep(unsigned stepA) {
  if (stepA == 0) return false;
  if (!hasBaseM) return true;
  const unsigned remembered = growthStepM;
  const int previous = currentPartM;
  bool allSet = true;
  for (int part = 0; selectPart(part); ++part) allSet = CFIDFile::setGrowthStep(stepA) && allSet;
  if (!allSet) {
    for (int part = 0; selectPart(part); ++part) CFIDFile::setGrowthStep(remembered);
  }
  selectPart(previous);
  return allSet;
}

std::unique_ptr<CFIDFileIterator> CMultiPartFIDFile::iterator() { return std::make_unique<CFIDFileIterator>(*this); }

bool CFIDFileIterator::scanPart(int partA, KQint64 slotA, void* bufferA) {
  const KQint64 capacity = fileM.partCapacityM;
  const KQint32 used = fileM.usedCountOf(partA);
  for (KQint64 slot = slotA; slot < capacity && slot < fileM.slotCountM && countM < used; ++slot) {
    KQuint32 checksum = 0;
    if (!fileM.CFIDFile::read(static_cast<unsigned>(slot), bufferA, true, &checksum)) continue;
    indexM = static_cast<int>(partA * capacity + slot);
    checksumM = checksum;
    ++countM;
    positionM = indexM + 1;
    return true;
  }
  return false;
}

bool CFIDFileIterator::next(void* bufferA) {
  if (positionM < 0 || fileM.partCapacityM == 0) return false;
  const KQint64 capacity = fileM.partCapacityM;
  const int limit = static_cast<int>(fileM.partUsedM.size());
  int part = static_cast<int>(positionM / capacity);
  KQint64 slot = positionM % capacity;
  while (part < limit && fileM.usedCountOf(part) <= 0) {
    ++part;
    slot = 0;
    countM = 0;
  }
  if (part >= limit) {
    positionM = -1;
    return false;
  }
  if (part != fileM.currentPartM) countM = 0;
  if (!fileM.selectPart(part)) {
    positionM = -1;
    return false;
  }
  if (scanPart(part, slot, bufferA)) return true;
  for (++part; part < limit && fileM.usedCountOf(part) <= 0; ++part) {
  }
  countM = 0;
  if (part >= limit || !fileM.selectPart(part)) {
    positionM = -1;
    return false;
  }
  if (scanPart(part, 0, bufferA)) return true;
  positionM = -1;
  return false;
}
