#include "core/LibraryAttach.h"

#include "core/Exception.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using kqxcp::FaultFacts;

std::string textOf(const FaultFacts& factsA, const char* suffixA = nullptr) {
  char buffer[512];
  const std::size_t length = kqxcp::formatFaultText(factsA, suffixA, buffer, sizeof buffer);
  EXPECT_EQ(length, std::string(buffer).size());
  return buffer;
}

TEST(FaultText, KindsByCode) {
  struct Case {
    unsigned code;
    const char* kind;
  } cases[] = {
      {0x80000001u, "Access of PAGE_GUARD-flagged Memory @ "},
      {0x80000002u, "Datatype Misalignment @ "},
      {0x80000003u, "Breakpoint Encountered @ "},
      {0xC0000006u, "Page Fault @ "},
      {0xC000001Du, "Illegal Instruction @ "},
      {0xC000008Eu, "Floating-Point Division by Zero @ "},
      {0xC0000094u, "Integer Division by Zero @ "},
      {0xC0000096u, "Priviledged Instruction @ "},
      {0xC00000FDu, "Stack Size Exceeded @ "},
      {0x12345678u, "Unknown Exception Code @ "},
  };
  for (const Case& c : cases) {
    FaultFacts facts;
    facts.code = c.code;
    facts.threadId = 0x1A4;
    facts.address = 0x1000;
    char head[64];
    std::snprintf(head, sizeof head, "Win32 Exception (Code=0x%X) in Thread 0x1A4: ", c.code);
    EXPECT_EQ(textOf(facts), std::string(head) + c.kind + "0x0000000000001000.") << c.code;
  }
}

TEST(FaultText, AccessViolationsAndMissingLibraries) {
  FaultFacts facts;
  facts.code = 0xC0000005u;
  facts.threadId = 7;
  facts.address = 0xDEADBEEF;
  facts.writeAccess = true;
  EXPECT_EQ(textOf(facts), "Win32 Exception (Code=0xC0000005) in Thread 0x7: Access Violation @ 0x00000000DEADBEEF."
                           " Write-Access at virtual address 0x0000000000000000.");
  facts.writeAccess = false;
  facts.accessedAddress = 0x10;
  EXPECT_EQ(textOf(facts, "(CorvanaBridge)"),
            "Win32 Exception (Code=0xC0000005) in Thread 0x7: Access Violation @ 0x00000000DEADBEEF."
            " Read-Access at virtual address 0x0000000000000010.(CorvanaBridge)");
  FaultFacts module;
  module.code = 0xC06D007Eu;
  module.missingLibrary = "libCvaFace.so";
  EXPECT_EQ(textOf(module), "Win32 Exception (Code=0xC06D007E) in Thread 0x0: Module not found @ "
                            "0x0000000000000000.( Missing dll: 'libCvaFace.so' )");
  char small[16];
  EXPECT_EQ(kqxcp::formatFaultText(module, nullptr, small, sizeof small), 15u);
  EXPECT_EQ(std::string(small), "Win32 Exception");
  try {
    kqxcp::win32XcpTranslate(module);
    FAIL();
  } catch (const kqxcp::Exception& e) {
    EXPECT_NE(std::string(e.getMessage()).find("' )\nin win32XcpTranslate[] @ "), std::string::npos);
    EXPECT_EQ(e.errorCode(), 0xFFFFFFFFu);
  }
}

TEST(FaultText, SignalCodes) {
  EXPECT_EQ(kqxcp::faultCode(SIGSEGV, SEGV_MAPERR, false), 0xC0000005u);
  EXPECT_EQ(kqxcp::faultCode(SIGSEGV, SEGV_MAPERR, true), 0xC00000FDu);
  EXPECT_EQ(kqxcp::faultCode(SIGFPE, FPE_INTDIV, false), 0xC0000094u);
  EXPECT_EQ(kqxcp::faultCode(SIGFPE, FPE_FLTINV, false), 0xC0000090u);
  EXPECT_EQ(kqxcp::faultCode(SIGBUS, BUS_ADRALN, false), 0x80000002u);
  EXPECT_EQ(kqxcp::faultCode(SIGBUS, BUS_ADRERR, false), 0xC0000006u);
  EXPECT_EQ(kqxcp::faultCode(SIGILL, ILL_ILLOPN, false), 0xC000001Du);
  EXPECT_EQ(kqxcp::faultCode(SIGILL, ILL_PRVOPC, false), 0xC0000096u);
  EXPECT_EQ(kqxcp::faultCode(SIGTRAP, SI_KERNEL, false), 0x80000003u);
}

// Runs faultA in a child process; gives the child's standard error and the
// signal that ended it.
std::pair<std::string, int> faultInChild(const std::function<void()>& faultA) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return {"no pipe", 0};
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(pipeEnds[1], STDERR_FILENO);
    ::close(pipeEnds[0]);
    faultA();
    ::_exit(0);
  }
  ::close(pipeEnds[1]);
  std::string output;
  char buffer[512];
  for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, std::size_t(n));
  ::close(pipeEnds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return {output, WIFSIGNALED(status) ? WTERMSIG(status) : -WEXITSTATUS(status)};
}

volatile int zeroS = 0;
int* volatile nullS = nullptr;

// Deep enough to run into the guard page of any stack; the bound keeps the
// compiler from treating it as endless.
int recurse(long depthA) {
  volatile char frame[4096];
  frame[0] = char(depthA);
  if (depthA > (1L << 40)) return frame[0];
  return recurse(depthA + 1) + frame[0];
}

// The handler is installed when the library is loaded, unless a sanitizer
// owns the fault signals.
TEST(FaultHandler, ReportsTheFaultAndLetsTheSignalEndTheProcess) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer handles the fault signals";
#endif
  struct Case {
    std::function<void()> fault;
    int signal;
    const char* text;
  } cases[] = {
      {[] { *nullS = 1; }, SIGSEGV,
       ": Access Violation @ 0x%. Write-Access at virtual address 0x0000000000000000.\n"},
      {[] { zeroS = *nullS; }, SIGSEGV,
       ": Access Violation @ 0x%. Read-Access at virtual address 0x0000000000000000.\n"},
      {[] { zeroS = 10 / zeroS; }, SIGFPE, ": Integer Division by Zero @ 0x%.\n"},
      {[] { __builtin_trap(); }, SIGILL, ": Illegal Instruction @ 0x%.\n"},
      {[] { zeroS = recurse(0); }, SIGSEGV, ": Stack Size Exceeded @ 0x%.\n"},
  };
  for (const Case& c : cases) {
    const auto [output, signal] = faultInChild(c.fault);
    EXPECT_EQ(signal, c.signal) << output;
    EXPECT_EQ(output.rfind("\nWin32 Exception (Code=0x", 0), 0u) << output;
    const std::string expected = c.text;
    const std::string before = expected.substr(0, expected.find('%'));
    const std::string after = expected.substr(expected.find('%') + 1);
    const auto at = output.find(before);
    ASSERT_NE(at, std::string::npos) << output;
    EXPECT_EQ(output.substr(at + before.size() + 16), after) << output;
  }
}

TEST(PrimitivesInit, StatusLines) {
  struct Case {
    int status;
    const char* line;
  } cases[] = {
      {0, "******************Initializing Ipp succeeded******************"},
      {20, "******************Initializing Ipp succeeded: non Intel Cpu found !!******************"},
      {24, "******************Initializing Ipp failed (ippStsNoOperationInDll) !!******************"},
      {-7, "******************Initializing Ipp failed !!******************"},
      {4, "******************Initializing Ipp failed !!******************"},
  };
  for (const Case& c : cases) EXPECT_STREQ(kqxcp::primitivesInitText(c.status), c.line) << c.status;
}

// The line appears on standard error only under a debug level other than 0.
TEST(PrimitivesInit, WritesTheLineUnderADebugLevel) {
  struct Case {
    const char* level;  // nullptr: the variable is not set
    const char* output;
  } cases[] = {
      {nullptr, ""},
      {"0", ""},
      {"none", ""},
      {"2", "\n******************Initializing Ipp succeeded******************\n"},
      {"-1", "\n******************Initializing Ipp succeeded******************\n"},
  };
  for (const Case& c : cases) {
    const auto [output, ended] = faultInChild([&c] {
      if (c.level == nullptr) {
        ::unsetenv("WTRN_CORVANA_DEBUG_LEVEL");
      } else {
        ::setenv("WTRN_CORVANA_DEBUG_LEVEL", c.level, 1);
      }
      ::_exit(kqxcp::initialisePrimitives() == 0 ? 0 : 1);
    });
    EXPECT_EQ(ended, 0) << (c.level ? c.level : "unset");
    EXPECT_EQ(output, c.output) << (c.level ? c.level : "unset");
  }
}

}  // namespace
