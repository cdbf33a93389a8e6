/*
 * Takes bitmaps of the address space and shows what changed since a checkpoint. memCheckpoint
 * fills the reference image, and showDiff compares a fresh image with it, so the checkpoint has to
 * come first; until then the reference is all zero. The image buffers exist only when the object
 * is enabled, while the counters are shared by all objects.
 */
#include "core/MemoryInfo.h"

#include <cstdio>
#include <initializer_list>
#include <new>

namespace {

constexpr std::size_t nameBufferSizeC = 1024;
constexpr std::size_t imageBufferSizeC = 2 * 1024 * 1024;

unsigned char* zeroedBuffer() { return new unsigned char[imageBufferSizeC](); }

}  // namespace

namespace kqutl {

const char* const MemoryInfo::revisionS = "%version: 1 %";
std::atomic<unsigned> MemoryInfo::diffCounterS{1000};
std::atomic<unsigned> MemoryInfo::dumpCounterS{1000};

MemoryInfo::MemoryInfo(bool enabledA) : nameBufferM(new char[nameBufferSizeC]()), enabledM(enabledA) {
  if (!enabledM) return;
  try {
    checkpointImageM = zeroedBuffer();
    currentImageM = zeroedBuffer();
    spareImageM = zeroedBuffer();
    diffImageM = zeroedBuffer();
    diffMarksM = zeroedBuffer();
  } catch (const std::bad_alloc&) {
    // The destructor does not run for an object whose constructor threw, so the buffers obtained
    // so far are released here.
    freeBuffers();
    throw;
  }
}

MemoryInfo::~MemoryInfo() { freeBuffers(); }

void MemoryInfo::freeBuffers() {
  for (unsigned char** buffer : {&checkpointImageM, &currentImageM, &spareImageM, &diffImageM, &diffMarksM}) {
    delete[] *buffer;
    *buffer = nullptr;
  }
  delete[] nameBufferM;
  nameBufferM = nullptr;
}

// "MemoryInfo.<kind>.[<name>.]<counter>.txt", cut to the buffer.
void MemoryInfo::formName(const char* kindA, const char* nameA, unsigned counterA) {
  if (nameA != nullptr) {
    std::snprintf(nameBufferM, nameBufferSizeC, "MemoryInfo.%s.%s.%u.txt", kindA, nameA, counterA);
  } else {
    std::snprintf(nameBufferM, nameBufferSizeC, "MemoryInfo.%s.%u.txt", kindA, counterA);
  }
}

void MemoryInfo::memCheckpoint() {
  if (enabledM) WriteMemToBmp("memstuff_tc1.bmp", false, checkpointImageM, nullptr, nullptr, 0);
}

void MemoryInfo::showDiff(const char* nameA) {
  // The first call takes 1000; its bitmap is then named memdiff_1001.bmp.
  const unsigned counter = diffCounterS++;
  formName("diff", nameA, counter);
  if (enabledM) {
    // diffMarksM is not cleared between calls, so pages marked by an earlier showDiff stay marked
    // unless they change to free.
    WriteMemToBmp("memstuff_tc2.bmp", false, currentImageM, checkpointImageM, diffMarksM, 1);
    std::snprintf(nameBufferM, nameBufferSizeC, "memdiff_%u.bmp", counter + 1);
    WriteDiffToBmp(nameBufferM, diffMarksM, diffImageM);
  }
  std::fprintf(stderr, "write MemoryInfo.showDiff to '%s' ************************\n", nameBufferM);
}

void MemoryInfo::dumpToFile(const char* nameA) { formName("dump", nameA, dumpCounterS++); }

}  // namespace kqutl
