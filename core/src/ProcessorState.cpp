#include "ProcessorState.h"

#include <cpuid.h>
#include <cstdio>
#include <ctime>
#include <x86intrin.h>

namespace kqutl::processorstate {
namespace {

struct Leaf1 {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
};

Leaf1 leaf1() {
  Leaf1 leaf;
  __get_cpuid(1, &leaf.eax, &leaf.ebx, &leaf.ecx, &leaf.edx);
  return leaf;
}

bool bit(unsigned valueA, int bitA) { return ((valueA >> bitA) & 1) != 0; }

long long nowNanoseconds() {
  timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000000000LL + now.tv_nsec;
}

}  // namespace

Features features() {
  const Leaf1 leaf = leaf1();
  Features result;
  result.mmx = bit(leaf.edx, 23);
  result.sse2 = bit(leaf.edx, 26);
  result.sse3 = bit(leaf.ecx, 0);
  result.ssse3 = bit(leaf.ecx, 9);
  result.sse41 = bit(leaf.ecx, 19);
  result.sse42 = bit(leaf.ecx, 20);
  result.popcnt = bit(leaf.ecx, 23);
  return result;
}

int cpuType(const Features& featuresA) {
  if (featuresA.sse42) return 37;
  if (featuresA.sse41) return 35;
  if (featuresA.ssse3) return 33;
  if (featuresA.sse3) return 8;
  if (featuresA.sse2) return 6;
  return featuresA.mmx ? 2 : 0;
}

const char* cpuTypeName(int typeA) {
  switch (typeA) {
    case 0: return "IppUnknown processor";
    case 1: return "Intel Pentium processor";
    case 2: return "Intel Pentium processor with MMX technology";
    case 3: return "Intel Pentium Pro processor";
    case 4: return "Intel Pentium II processor";
    case 5: return "Intel Pentium III processor or Intel Pentium III Xeon processor";
    case 6: return "Intel Pentium 4 processor or Intel Pentium 4 Xeon processor";
    case 7: return "Intel Pentium 4 processor with Hyper-Threading Technology";
    case 8: return "Intel Pentium 4 processor with Streaming SIMD Extensions 3";
    case 9: return "Intel Centrino mobile technology";
    case 16: return "Intel Itanium processor";
    case 17: return "Intel Itanium 2 processor";
    case 32: return "IA-32 processor with Intel Extended Memory 64";
    case 33: return "Intel Core 2 Duo processor";
    case 34: return "Intel Core 2 Quad processor";
    case 35: return "Intel Core 2 processor with Intel(R) SSE4.1";
    case 36: return "Intel Atom processor";
    case 37: return "Intel Core i7 processor";
    default: return "Unknown processor";
  }
}

unsigned family() {
  const unsigned eax = leaf1().eax;
  return ((eax >> 8) & 0xF) + ((eax >> 20) & 0xFF);
}

std::string revision() {
  const unsigned eax = leaf1().eax;
  const unsigned model = ((eax >> 16) & 0xF) << 4 | ((eax >> 4) & 0xF);
  char text[8];
  std::snprintf(text, sizeof text, "%02x%02x", model & 0xFF, eax & 0xF);
  return text;
}

unsigned x87ControlWord() {
  unsigned short word = 0;
  __asm__ __volatile__("fnstcw %0" : "=m"(word));
  return word;
}

unsigned mxcsr() { return _mm_getcsr(); }
void setFlushToZero() { _mm_setcsr(_mm_getcsr() | 0x8000); }
void setDenormalsAreZero() { _mm_setcsr(_mm_getcsr() | 0x0040); }

unsigned measureCpuMHz() {
  const long long c0 = nowNanoseconds();
  const unsigned long long t0 = __rdtsc();
  while (nowNanoseconds() <= c0 + 1000000000LL) {
  }
  const unsigned long long t1 = __rdtsc();
  return unsigned((t1 - t0) / 1000000);
}

}  // namespace kqutl::processorstate
