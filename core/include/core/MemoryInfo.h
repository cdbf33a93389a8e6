// Diagnostics of the process's memory: the memory-status figures, and
// MemoryInfo, which draws the state of every page of the 32-bit address
// window (addresses below 4 GiB, one pixel per 4 KiB page) as a 1024 x 1024
// 8-bit BMP at a checkpoint and again later, and writes a third bitmap that
// marks the pages whose state changed in between. On this platform the
// states come from /proc/self/maps: a mapping without any access is
// "reserved", any other mapping "committed", the gaps "free". Bitmaps are
// written into the working folder.
// An object serves one thread; the process-wide file-name counters are
// atomic, so objects on several threads never form the same name.
#pragma once

#include "core/KQtypes.h"

#include <atomic>

namespace kqutl {

// Percentage of physical memory in use.
unsigned memoryLoad();
// Byte counts divided by dA when dA is not 0. "Virtual" is the 4 GiB window
// the bitmaps show; the page file is physical memory plus swap.
KQuint64 totalPhys(unsigned dA);
KQuint64 availPhys(unsigned dA);
KQuint64 totalVirtual(unsigned dA);
KQuint64 availVirtual(unsigned dA);
KQuint64 totalPageFile(unsigned dA);
KQuint64 availPageFile(unsigned dA);

// Buffers hold a whole bitmap file (bitmapFileSizeC bytes); marks hold one
// byte per page. Return true when the file was written.
bool WriteMemToBmp(const char* pathA, bool verboseA, unsigned char* imageA, const unsigned char* previousA,
                   unsigned char* marksA, unsigned char markA);
bool WriteDiffToBmp(const char* pathA, const unsigned char* marksA, unsigned char* imageA);

class MemoryInfo {
public:
  static const char* const revisionS;
  static constexpr unsigned bitmapFileSizeC = 1049654;
  static std::atomic<unsigned> diffCounterS;
  static std::atomic<unsigned> dumpCounterS;

  explicit MemoryInfo(bool enabledA);
  virtual ~MemoryInfo();
  MemoryInfo(const MemoryInfo&) = delete;
  MemoryInfo& operator=(const MemoryInfo&) = delete;

  void memCheckpoint();
  void showDiff(const char* nameA);
  // Forms the dump file's name only; writes nothing.
  void dumpToFile(const char* nameA);
  // The file name formed last.
  const char* name() const { return nameBufferM; }

private:
  void freeBuffers();
  void formName(const char* kindA, const char* nameA, unsigned counterA);

  char* nameBufferM;
  bool enabledM;
  unsigned char* checkpointImageM = nullptr;
  unsigned char* currentImageM = nullptr;
  unsigned char* spareImageM = nullptr;
  unsigned char* diffImageM = nullptr;
  unsigned char* diffMarksM = nullptr;
  void* reservedM = nullptr;
};

}  // namespace kqutl
