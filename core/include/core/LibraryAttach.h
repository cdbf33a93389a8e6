// What every framework library does when it is loaded and when one of its
// threads starts: processor faults (invalid memory access, division by zero,
// illegal instruction, stack overflow, ...) are reported with the
// framework's fault text on standard error before the process ends, and the
// imaging primitives are initialised.
// A fault cannot be turned into an exception here: the fault handler runs as
// a signal handler, which must not throw, so it writes the text with
// async-signal-safe calls and lets the signal end the process as it would
// have without the handler. A signal that already has a handler (a Java
// virtual machine, a sanitizer) keeps it.
// Safe for concurrent use.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kqxcp {

// One fault as the fault text describes it.
struct FaultFacts {
  unsigned code = 0;                  // the fault's code, 0xC0000005 for an access violation
  unsigned long threadId = 0;         // the system's thread id
  std::uintptr_t address = 0;         // the faulting instruction
  std::uintptr_t accessedAddress = 0;  // access violations: the address accessed
  bool writeAccess = false;           // access violations: a write, not a read
  const char* missingLibrary = nullptr;  // 0xC06D007E: the library not found
};

// Writes the fault text, followed by suffixA when that is not null, into
// bufferA (always zero-terminated); returns its length. Async-signal-safe.
std::size_t formatFaultText(const FaultFacts& factsA, const char* suffixA, char* bufferA, std::size_t sizeA);

// Throws kqxcp::Exception with the fault text, the function name
// "win32XcpTranslate" and the code 0xFFFFFFFF.
[[noreturn]] void win32XcpTranslate(const FaultFacts& factsA);

// The fault code of a signal and its si_code.
unsigned faultCode(int signalA, int signalCodeA, bool stackOverflowA);

// Installs the fault handler for every fault signal that has none yet (texts
// end with suffixA when that is not null), and gives the calling thread a
// stack of its own for the handler. Runs when CvaCore is loaded.
void attachProcess(const char* suffixA = nullptr);

// The line reporting the imaging primitives' initialisation status: 0
// success, 20 success on another maker's processor, 24 no operation in the
// library, any other a failure.
const char* primitivesInitText(int statusA);

// Initialises the imaging primitives for the processor and gives their
// status. When WTRN_CORVANA_DEBUG_LEVEL is a number other than 0, writes an
// empty line and the status line to standard error. Runs when CvaCore is
// loaded.
int initialisePrimitives();

// Marks the calling thread as inside a call of the library that attached
// with a suffix, for the lifetime of the object (scopes nest). Once such a
// library attached, only faults inside its calls are reported (with its
// suffix); a fault elsewhere (the host program's own code) takes the
// signal's default action, unreported, as it would without the library.
class LibraryCallScope {
public:
  LibraryCallScope() noexcept;
  ~LibraryCallScope();
  LibraryCallScope(const LibraryCallScope&) = delete;
  LibraryCallScope& operator=(const LibraryCallScope&) = delete;
};

// Gives the calling thread a stack for the fault handler, so that a stack
// overflow can be reported, for the lifetime of the object.
class ThreadAttach {
public:
  ThreadAttach();
  ~ThreadAttach();
  ThreadAttach(const ThreadAttach&) = delete;
  ThreadAttach& operator=(const ThreadAttach&) = delete;

private:
  void* stackM = nullptr;
};

}  // namespace kqxcp
