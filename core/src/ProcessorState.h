// Facts of the processor and of the calling thread's floating-point state
// for the framework's environment report.
#pragma once

#include <string>

namespace kqutl::processorstate {

struct Features {
  bool mmx = false;
  bool sse2 = false;
  bool sse3 = false;
  bool ssse3 = false;
  bool popcnt = false;
  bool sse41 = false;
  bool sse42 = false;
};

// Identification leaf 1: MMX and SSE2 in EDX bits 23 and 26; SSE3, SSSE3,
// SSE4.1, SSE4.2 and POPCNT in ECX bits 0, 9, 19, 20 and 23.
Features features();
// The imaging-primitive library's processor type for these features and
// its name ("Intel Core i7 processor" for 37).
int cpuType(const Features& featuresA);
const char* cpuTypeName(int typeA);
// Family, and model and stepping as the four hexadecimal digits of a
// processor revision ("9e0a").
unsigned family();
std::string revision();

unsigned x87ControlWord();
unsigned mxcsr();
void setFlushToZero();
void setDenormalsAreZero();

// Time-stamp counter ticks over one second of the monotonic clock, in MHz.
unsigned measureCpuMHz();

}  // namespace kqutl::processorstate
