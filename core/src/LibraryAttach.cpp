/*
 * Reports fatal signals under Windows exception codes. On loading, a constructor function installs
 * onFault for the fault signals still at their default action and starts the primitives library.
 * onFault maps the signal with faultCode, lets formatFaultText build the line in a stack buffer,
 * writes it to stderr and raises the signal again. Once a suffix is set, only faults on a thread
 * inside a LibraryCallScope are reported. Signal stacks belong to single threads: the first thread
 * to call attachProcess gets one there, others through ThreadAttach.
 */
#include "core/LibraryAttach.h"

#include "core/Exception.h"
#include "core/Throw.h"
#include "core/Notification.h"
#include "platform/ipp/types.h"
#include "platform/loadguard.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";

constexpr std::size_t handlerStackSizeC = 64 * 1024;
// A fault this close below the stack pointer is the stack running into its
// guard page.
constexpr std::uintptr_t stackReachC = 256 * 1024;
constexpr int faultSignalsC[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP};

// Read by the fault handler on any thread while a later attach may set it.
std::atomic<const char*> suffixS{nullptr};
// The calling thread's depth of library calls; initial-exec, so that the
// fault handler reads it without allocating.
__attribute__((tls_model("initial-exec"))) thread_local int callDepthS = 0;
static_assert(std::atomic<const char*>::is_always_lock_free, "read in a signal handler");

struct CodeKind {
  unsigned code;
  const char* kind;
};

// faultCode does not yield each of these codes: 0xC06D007E, for one, can only come from facts that
// a caller fills in itself.
constexpr CodeKind kindsC[] = {
    {0x80000001u, "Access of PAGE_GUARD-flagged Memory @ "},
    {0x80000002u, "Datatype Misalignment @ "},
    {0x80000003u, "Breakpoint Encountered @ "},
    {0x80000004u, "Trace or Single Step Trap @ "},
    {0xC0000005u, "Access Violation @ "},
    {0xC0000006u, "Page Fault @ "},
    {0xC0000008u, "Invalid Handle to Kernel Object @ "},
    {0xC000001Du, "Illegal Instruction @ "},
    {0xC0000025u, "Attempt to Resume after Noncontinuable Exception @ "},
    {0xC0000026u, "Invalid Disposition @ "},
    {0xC000008Cu, "Array Bounds Exceeded @ "},
    {0xC000008Du, "Denormal (too small) Floating-Point Operand @ "},
    {0xC000008Eu, "Floating-Point Division by Zero @ "},
    {0xC000008Fu, "Floating-Point Inexact Result @ "},
    {0xC0000090u, "Floating-Point Invalid Operation @ "},
    {0xC0000091u, "Floating-Point Overflow @ "},
    {0xC0000092u, "Stack Overflow / Underflow through Floating-Point operation @ "},
    {0xC0000093u, "Floating-Point Underflow @ "},
    {0xC0000094u, "Integer Division by Zero @ "},
    {0xC0000095u, "Integer Overflow @ "},
    {0xC0000096u, "Priviledged Instruction @ "},
    {0xC00000FDu, "Stack Size Exceeded @ "},
    {0xC06D007Eu, "Module not found @ "},
};

// Bounded appends without the heap or locale: usable in a signal handler.
class SafeText {
public:
  SafeText(char* bufferA, std::size_t sizeA) : bufferM(bufferA), sizeM(sizeA) {
    if (sizeM > 0) bufferM[0] = '\0';
  }
  // A null text counts as empty, so an unset suffix or library name adds nothing.
  SafeText& text(const char* textA) {
    for (; textA != nullptr && *textA != '\0'; ++textA) put(*textA);
    return *this;
  }
  // Digits are collected lowest first and put in reverse: 0x1A3 is stored as 3, A, 1. Zero still
  // gives one digit. minimumDigitsA must not exceed the 32 places of the array.
  SafeText& hex(std::uintmax_t valueA, int minimumDigitsA) {
    char digits[32];
    int n = 0;
    do {
      digits[n++] = "0123456789ABCDEF"[valueA & 0xF];
      valueA >>= 4;
    } while (valueA != 0);
    while (n < minimumDigitsA) digits[n++] = '0';
    while (n > 0) put(digits[--n]);
    return *this;
  }
  // The run time's pointer form: every digit of a pointer, upper case.
  SafeText& pointer(std::uintptr_t valueA) { return text("0x").hex(valueA, int(2 * sizeof(void*))).text("."); }
  std::size_t length() const { return lengthM; }

private:
  // Keeps one byte for the terminator and renews it after each character. What does not fit is
  // dropped: a 512-byte buffer takes 511 characters, and a size of 0 is never written to.
  void put(char cA) {
    if (lengthM + 1 >= sizeM) return;
    bufferM[lengthM++] = cA;
    bufferM[lengthM] = '\0';
  }
  char* bufferM;
  std::size_t sizeM;
  std::size_t lengthM = 0;
};

const char* kindOf(unsigned codeA) {
  for (const CodeKind& entry : kindsC) {
    if (entry.code == codeA) return entry.kind;
  }
  return "Unknown Exception Code @ ";
}

// Accepts accesses from 256 KiB below to 4096 bytes above the stack pointer. With the pointer at
// 0x7FFF00100000, an access at 0x7FFF000FF000 counts as overflow, while a null access lies far
// outside the range and stays an access violation.
bool isStackOverflow(int signalA, std::uintptr_t accessedA, std::uintptr_t stackPointerA) {
  return signalA == SIGSEGV && accessedA + stackReachC >= stackPointerA && accessedA <= stackPointerA + 4096;
}

// write may take only part of the text, so the loop goes on behind the part taken; an error or a
// zero result ends it. Stdio would not do here, as its locks and buffers must not be used in a
// signal handler.
void writeAllToStderr(const char* textA, std::size_t lengthA) {
  while (lengthA > 0) {
    const ssize_t n = ::write(STDERR_FILENO, textA, lengthA);
    if (n <= 0) return;
    textA += n;
    lengthA -= std::size_t(n);
  }
}

void onFault(int signalA, siginfo_t* infoA, void* contextA) {
  // Not the library's fault: the handler was reset on entry, so the signal
  // raised again takes its default action.
  if (suffixS.load() != nullptr && callDepthS == 0) {
    ::raise(signalA);
    // A signal is blocked while its own handler runs, so the raised one stays pending and takes
    // effect on this return.
    return;
  }
  const auto* context = static_cast<const ucontext_t*>(contextA);
  kqxcp::FaultFacts facts;
  facts.threadId = static_cast<unsigned long>(::syscall(SYS_gettid));
  facts.address = std::uintptr_t(context->uc_mcontext.gregs[REG_RIP]);
  facts.accessedAddress = reinterpret_cast<std::uintptr_t>(infoA->si_addr);
  // Bit 1 of the x86 page-fault error code is set for a write.
  facts.writeAccess = (context->uc_mcontext.gregs[REG_ERR] & 2) != 0;
  const auto stackPointer = std::uintptr_t(context->uc_mcontext.gregs[REG_RSP]);
  facts.code = kqxcp::faultCode(signalA, infoA->si_code, isStackOverflow(signalA, facts.accessedAddress, stackPointer));
  char text[512];
  const std::size_t length = kqxcp::formatFaultText(facts, suffixS.load(), text, sizeof text);
  writeAllToStderr("\n", 1);
  writeAllToStderr(text, length);
  writeAllToStderr("\n", 1);
  // The handler was reset on entry: the signal, raised again, ends the
  // process the way it would have ended without the handler.
  ::raise(signalA);
}

// Gives the calling thread a signal stack, without which no handler could run once the normal
// stack is exhausted. Null means that nothing was kept: the thread already had such a stack, which
// stays in use, or a call failed. Otherwise the caller owns a mapping of handlerStackSizeC bytes.
void* mapHandlerStack() {
  stack_t current;
  if (::sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) == 0) return nullptr;
  void* memory = ::mmap(nullptr, handlerStackSizeC, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return nullptr;
  stack_t stack{};
  stack.ss_sp = memory;
  stack.ss_size = handlerStackSizeC;
  if (::sigaltstack(&stack, nullptr) != 0) {
    ::munmap(memory, handlerStackSizeC);
    return nullptr;
  }
  return memory;
}

// Exceptions must end here, since one leaving a constructor function would terminate the process
// during loading. The order of the first two calls matters: attachProcess takes over only signals
// that are at their default action when it runs.
__attribute__((constructor)) void attachCvaCore() {
  platformRestoreSignalHandlers();
  try {
    kqxcp::attachProcess();
    kqxcp::initialisePrimitives();
  } catch (const kqxcp::Exception& e) {
    kqntc::error << "Corvana Dll main wtrn::Exception caught : " << e.getMessage() << kqntc::notify;
  } catch (...) {
    kqntc::error << "Corvana Dll main unknown exception caught." << kqntc::notify;
  }
}

}  // namespace

namespace kqxcp {

// An access violation of thread 1234 reads "Win32 Exception (Code=0xC0000005) in Thread 0x4D2:
// Access Violation @ 0x0000000000401000. Read-Access at virtual address 0x0000000000000010." plus
// the suffix. The result is the length actually stored, after any cut.
std::size_t formatFaultText(const FaultFacts& factsA, const char* suffixA, char* bufferA, std::size_t sizeA) {
  SafeText out(bufferA, sizeA);
  out.text("Win32 Exception (Code=0x").hex(factsA.code, 1).text(") in Thread 0x").hex(factsA.threadId, 1);
  out.text(": ").text(kindOf(factsA.code)).pointer(factsA.address);
  if (factsA.code == 0xC0000005u) {
    out.text(factsA.writeAccess ? " Write-Access at virtual address " : " Read-Access at virtual address ");
    out.pointer(factsA.accessedAddress);
  } else if (factsA.code == 0xC06D007Eu) {
    out.text("( Missing dll: '").text(factsA.missingLibrary).text("' )");
  }
  out.text(suffixA);
  return out.length();
}

void win32XcpTranslate(const FaultFacts& factsA) {
  char text[512];
  formatFaultText(factsA, suffixS.load(), text, sizeof text);
  // Named without a namespace, as the translator is known to callers and logs.
  throwError(text, nullptr, knownAs("win32XcpTranslate"));
}

// Unlisted signals and SIGFPE codes give 0, which kindOf words as unknown. Trap codes other than
// TRAP_TRACE count as breakpoints, bus errors other than misalignment as page faults.
unsigned faultCode(int signalA, int signalCodeA, bool stackOverflowA) {
  switch (signalA) {
    case SIGSEGV: return stackOverflowA ? 0xC00000FDu : 0xC0000005u;
    case SIGBUS: return signalCodeA == BUS_ADRALN ? 0x80000002u : 0xC0000006u;
    case SIGILL: return signalCodeA == ILL_PRVOPC || signalCodeA == ILL_PRVREG ? 0xC0000096u : 0xC000001Du;
    case SIGTRAP: return signalCodeA == TRAP_TRACE ? 0x80000004u : 0x80000003u;
    case SIGFPE:
      switch (signalCodeA) {
        case FPE_INTDIV: return 0xC0000094u;
        case FPE_INTOVF: return 0xC0000095u;
        case FPE_FLTDIV: return 0xC000008Eu;
        case FPE_FLTOVF: return 0xC0000091u;
        case FPE_FLTUND: return 0xC0000093u;
        case FPE_FLTRES: return 0xC000008Fu;
        case FPE_FLTINV: return 0xC0000090u;
        case FPE_FLTSUB: return 0xC000008Cu;
        default: return 0;
      }
    default: return 0;
  }
}

void attachProcess(const char* suffixA) {
  // The initialiser of a function static runs once, in the thread whose call comes first, so
  // repeated calls map no second stack.
  static void* loadingThreadStackS = mapHandlerStack();  // kept for the life of the process
  (void)loadingThreadStackS;
  // Set before the handlers go in, so that a fault right after installation finds it. On a later
  // call, signals that still have onFault are skipped below and just the suffix changes.
  suffixS = suffixA;
  for (int signal : faultSignalsC) {
    struct sigaction previous {};
    if (::sigaction(signal, nullptr, &previous) != 0) continue;
    // A handler set by someone else, or an ignored signal, stays as it is.
    if ((previous.sa_flags & SA_SIGINFO) != 0 || previous.sa_handler != SIG_DFL) continue;
    struct sigaction action {};
    action.sa_sigaction = &onFault;
    // SA_RESETHAND restores the default action on entry; without it the raise calls in onFault
    // would enter the handler again and again.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
  }
}

const char* primitivesInitText(int statusA) {
  switch (statusA) {
    case 0: return "******************Initializing Ipp succeeded******************";
    case 20: return "******************Initializing Ipp succeeded: non Intel Cpu found !!******************";
    case 24: return "******************Initializing Ipp failed (ippStsNoOperationInDll) !!******************";
    default: return "******************Initializing Ipp failed !!******************";
  }
}

int initialisePrimitives() {
  const int status = platform::ipp::Init();
  const char* level = std::getenv("WTRN_CORVANA_DEBUG_LEVEL");
  // strtol gives 0 for text without a leading number, so "0" and "on" both keep this quiet. The
  // status is returned either way.
  if (level != nullptr && std::strtol(level, nullptr, 10) != 0) {
    const char* text = primitivesInitText(status);
    writeAllToStderr("\n", 1);
    writeAllToStderr(text, std::strlen(text));
    writeAllToStderr("\n", 1);
  }
  return status;
}

// A counter rather than a flag, so that the end of a nested scope leaves the outer call marked. A
// scope must end on the thread where it began.
LibraryCallScope::LibraryCallScope() noexcept { ++callDepthS; }
LibraryCallScope::~LibraryCallScope() { --callDepthS; }

ThreadAttach::ThreadAttach() : stackM(mapHandlerStack()) {}

// Has to run on the thread that built the object, because sigaltstack acts on its caller. The
// stack is switched off before it is unmapped; otherwise a later signal would be delivered onto
// memory that is gone.
ThreadAttach::~ThreadAttach() {
  if (stackM == nullptr) return;
  stack_t off{};
  off.ss_flags = SS_DISABLE;
  ::sigaltstack(&off, nullptr);
  ::munmap(stackM, handlerStackSizeC);
}

}  // namespace kqxcp
