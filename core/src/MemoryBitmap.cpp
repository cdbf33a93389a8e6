/*
 * Draws the address space of the process as an 8-bit bitmap of 1024 by 1024 pixels, one byte per
 * page. WriteMemToBmp fills the pixels from the memory map and, given an earlier image and a marks
 * array, notes which pages changed; WriteDiffToBmp turns such marks into colours. Both build the
 * whole file in one buffer, the caller's or a temporary one, and writeBitmap stores it. Images
 * handed in are complete file images, headers included, so their pixels start at pixelOffsetC.
 */
#include "core/MemoryInfo.h"
#include "core/Notification.h"

#include "AddressSpace.h"

#include <cpuid.h>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sched.h>
#include <unistd.h>

namespace kqutl {
namespace {
// One formatted line to a log channel.
template <class... Args>
void report(kqntc::Notification& channelA, const char* formatA, Args... argsA) {
  char line[256];
  std::snprintf(line, sizeof line, formatA, argsA...);
  channelA << line << kqntc::notify;
}


using namespace addressspace;

constexpr unsigned headerSizeC = 54;
// 54 header bytes plus 256 palette entries of 4 bytes: 54 + 1024 = 1078.
constexpr unsigned pixelOffsetC = 1078;

// Bitmap fields are little-endian whatever the host: 1078, or 0x0436, is stored as 36 04.
void putBitmap16(unsigned char* atA, unsigned valueA) {
  atA[0] = static_cast<unsigned char>(valueA);
  atA[1] = static_cast<unsigned char>(valueA >> 8);
}

void putBitmap32(unsigned char* atA, KQuint32 valueA) {
  putBitmap16(atA, valueA & 0xFFFF);
  putBitmap16(atA + 2, valueA >> 16);
}

void setColour(unsigned char* paletteA, unsigned entryA, unsigned blueA, unsigned greenA, unsigned redA) {
  unsigned char* entry = paletteA + 4 * entryA;
  entry[0] = static_cast<unsigned char>(blueA);
  entry[1] = static_cast<unsigned char>(greenA);
  entry[2] = static_cast<unsigned char>(redA);
  entry[3] = 0;
}

// Clears and writes only the first pixelOffsetC bytes; the pixels behind them stay as they are.
// The height is positive, which in this format means rows from bottom to top, so the first page
// appears at the lower left.
void fillHeader(unsigned char* imageA, bool differenceA) {
  std::memset(imageA, 0, pixelOffsetC);
  imageA[0] = 'B';
  imageA[1] = 'M';
  putBitmap32(imageA + 2, MemoryInfo::bitmapFileSizeC);
  putBitmap32(imageA + 10, pixelOffsetC);
  putBitmap32(imageA + 14, 40);
  putBitmap32(imageA + 18, 1024);
  putBitmap32(imageA + 22, 1024);
  putBitmap16(imageA + 26, 1);
  putBitmap16(imageA + 28, 8);
  putBitmap32(imageA + 34, pageCountC);
  putBitmap32(imageA + 46, 256);
  putBitmap32(imageA + 50, 256);
  unsigned char* palette = imageA + headerSizeC;
  for (unsigned i = 0; i < 256; ++i) setColour(palette, i, 255 - i, 255 - i, 255 - i);
  // Three ramps of 32 shades replace the start of the grey scale: red at 0, green at 32, blue at
  // 64. The bright channel runs from 64 to 5 * 31 + 64 = 219 and so stays within a byte.
  for (unsigned i = 0; i < 32; ++i) {
    setColour(palette, i, 2 * i, 2 * i, 5 * i + 64);
    setColour(palette, 32 + i, 2 * i, 5 * i + 64, 2 * i);
    setColour(palette, 64 + i, 5 * i + 64, 2 * i, 2 * i);
  }
  setColour(palette, 255, 0, 0, 0);
  // These four entries become pure red, green, blue and yellow; they are the ones WriteDiffToBmp
  // picks for marks 1 to 4.
  if (differenceA) {
    setColour(palette, 0, 0, 0, 255);
    setColour(palette, 32, 0, 255, 0);
    setColour(palette, 64, 255, 0, 0);
    setColour(palette, 128, 0, 255, 255);
  }
}

void printSystemParameters() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  __get_cpuid(1, &eax, &ebx, &ecx, &edx);
  cpu_set_t affinity;
  KQuint32 mask = 0;
  if (::sched_getaffinity(0, sizeof affinity, &affinity) == 0) {
    // Only the first 32 processors fit the mask; it stays 0 when the affinity cannot be read.
    for (unsigned i = 0; i < 32; ++i) mask |= CPU_ISSET(i, &affinity) ? 1u << i : 0u;
  }
  const unsigned page = unsigned(::sysconf(_SC_PAGESIZE));
  kqntc::debug << "\n-------------------------------------------------------------------------\n" << kqntc::notify;
  kqntc::debug << "WriteMemToBmp\nSystem Parameters : \n\n" << kqntc::notify;
  report(kqntc::debug, "\tPage Size           : %08x\n", page);
  report(kqntc::debug, "\tMinAppAddress       : %08x\n", 0x10000u);
  report(kqntc::debug, "\tMaxAppAddress       : %08x\n", unsigned(windowEndC - 1));
  report(kqntc::debug, "\tActivePrcsrMask     : %08x\n", mask);
  report(kqntc::debug, "\tProcessor Count     : %u\n", unsigned(::sysconf(_SC_NPROCESSORS_ONLN)));
  report(kqntc::debug, "\tProcessor Type      : %u\n", 8664u);  // x86-64
  report(kqntc::debug, "\tAlloc Granularity   : %08x\n", page);
  report(kqntc::debug, "\tProcessorLevel      : %u\n", ((eax >> 8) & 0xF) + ((eax >> 20) & 0xFF));
  // Extended model, model and stepping packed together: a signature of 0x000906EA gives 0x9E0A,
  // printed as 40458.
  report(kqntc::debug, "\tProcessorRevision   : %u\n",
         ((((eax >> 16) & 0xF) << 4 | ((eax >> 4) & 0xF)) << 8) | (eax & 0xF));
  kqntc::debug << "\n-------------------------------------------------------------------------\n" << kqntc::notify;
}

bool writeBitmap(const char* pathA, const unsigned char* imageA) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(pathA, "wb"), &std::fclose);
  if (file == nullptr) {
    report(kqntc::error, "Couldn't open %s to write out bitmap\n", pathA);
    return false;
  }
  if (std::fwrite(imageA, 1, MemoryInfo::bitmapFileSizeC, file.get()) != MemoryInfo::bitmapFileSizeC) {
    kqntc::error << "Exception trying to write out bitmap file\n" << kqntc::notify;
    return false;
  }
  return true;
}

// Marks the pages whose pixel differs from the previous map.
void markChanges(const unsigned char* pixelsA, const unsigned char* previousA, unsigned char* marksA,
                 unsigned char markA) {
  // Marks add up over several calls, because an unchanged page keeps the mark it had. A changed
  // page that is now free loses its mark; other changed pages get markA.
  for (unsigned page = 0; page < pageCountC; ++page) {
    if (pixelsA[page] != previousA[page]) marksA[page] = pixelsA[page] == freeC ? 0 : markA;
  }
}

}  // namespace

// An empty path returns before any buffer is touched. A caller's image must hold bitmapFileSizeC
// bytes, and marksA one byte per page. The result tells only whether the file was written.
bool WriteMemToBmp(const char* pathA, bool verboseA, unsigned char* imageA, const unsigned char* previousA,
                   unsigned char* marksA, unsigned char markA) {
  if (pathA == nullptr || *pathA == '\0') return false;
  std::unique_ptr<unsigned char[]> own;
  if (imageA == nullptr) {
    own = std::make_unique<unsigned char[]>(MemoryInfo::bitmapFileSizeC);
    imageA = own.get();
  }
  fillHeader(imageA, false);
  if (verboseA) printSystemParameters();
  std::string maps;
  // Without a readable map the pixels keep what the buffer held, the marks stay untouched, and the
  // bitmap is still written.
  if (addressspace::readMaps(maps)) {
    pageStates(maps, imageA + pixelOffsetC);
    if (previousA != nullptr && marksA != nullptr) {
      markChanges(imageA + pixelOffsetC, previousA + pixelOffsetC, marksA, markA);
    }
  } else {
    report(kqntc::error, "VirtualQuery of address %08x returned returned %u instead of expected %u\n", 0u, 0u, 28u);
  }
  return writeBitmap(pathA, imageA);
}

bool WriteDiffToBmp(const char* pathA, const unsigned char* marksA, unsigned char* imageA) {
  if (pathA == nullptr || *pathA == '\0' || marksA == nullptr) return false;
  std::unique_ptr<unsigned char[]> own;
  if (imageA == nullptr) {
    own = std::make_unique<unsigned char[]>(MemoryInfo::bitmapFileSizeC);
    imageA = own.get();
  }
  fillHeader(imageA, true);
  static constexpr unsigned char pixelOfMarkC[] = {255, 0, 32, 64, 128};
  for (unsigned page = 0; page < pageCountC; ++page) {
    // Mark 0 and values above 4 show as entry 255, black; the bound also keeps the index inside
    // the table.
    imageA[pixelOffsetC + page] = marksA[page] < 5 ? pixelOfMarkC[marksA[page]] : 255;
  }
  return writeBitmap(pathA, imageA);
}

}  // namespace kqutl
