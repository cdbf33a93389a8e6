#include "core/Exception.h"

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";

struct CodeText {
  unsigned code;
  const char* text;
};

constexpr CodeText codeTextsC[] = {
    {0x80000001u, "Win32 exception: The thread accessed memory allocated with the PAGE_GUARD modifier."},
    {0x80000002u,
     "Win32 exception: The thread tried to read or write data that is misaligned on hardware that does not "
     "provide alignment. For example, 16-bit values must be aligned on 2-byte boundaries; 32-bit values on "
     "4-byte boundaries, and so on."},
    {0x80000003u, "Win32 exception: A breakpoint was encountered."},
    {0x80000004u,
     "Win32 exception: A trace trap or other single-instruction mechanism signaled that one instruction has "
     "been executed."},
    {0xC0000005u,
     "Win32 exception: The thread tried to read from or write to a virtual address for which it does not "
     "have the appropriate access."},
    {0xC0000006u,
     "Win32 exception: The thread tried to access a page that was not present, and the system was unable to "
     "load the page. For example, this exception might occur if a network connection is lost while running a "
     "program over the network."},
    {0xC0000008u,
     "Win32 exception: The thread used a handle to a kernel object that was invalid (probably because it had "
     "been closed.)"},
    {0xC000001Du, "Win32 exception: The thread tried to execute an invalid instruction."},
    {0xC0000025u,
     "Win32 exception: The thread tried to continue execution after a noncontinuable exception occurred."},
    {0xC0000026u,
     "Win32 exception: An exception handler returned an invalid disposition to the exception dispatcher. "
     "Programmers using a high-level language such as C should never encounter this exception."},
    {0xC000008Cu,
     "Win32 exception: The thread tried to access an array element that is out of bounds and the underlying "
     "hardware supports bounds checking."},
    {0xC000008Du,
     "Win32 exception: One of the operands in a floating-point operation is denormal. A denormal value is one "
     "that is too small to represent as a standard floating-point value."},
    {0xC000008Eu, "Win32 exception: The thread tried to divide a floating-point value by a floating-point "
                  "divisor of zero."},
    {0xC000008Fu,
     "Win32 exception: The result of a floating-point operation cannot be represented exactly as a decimal "
     "fraction."},
    {0xC0000090u,
     "Win32 exception: This exception represents any floating-point exception not included in this list."},
    {0xC0000091u,
     "Win32 exception: The exponent of a floating-point operation is greater than the magnitude allowed by the "
     "corresponding type."},
    {0xC0000092u,
     "Win32 exception: The stack overflowed or underflowed as the result of a floating-point operation."},
    {0xC0000093u,
     "Win32 exception: The exponent of a floating-point operation is less than the magnitude allowed by the "
     "corresponding type."},
    {0xC0000094u, "Win32 exception: The thread tried to divide an integer value by an integer divisor of zero."},
    {0xC0000095u,
     "Win32 exception: The result of an integer operation caused a carry out of the most significant bit of "
     "the result."},
    {0xC0000096u,
     "Win32 exception: The thread tried to execute an instruction whose operation is not allowed in the "
     "current machine mode."},
    {0xC00000FDu, "Win32 exception: The thread used up its stack."},
};

}  // namespace

namespace kqxcp {

Win32Exception::Win32Exception(unsigned codeA, const char* messageA)
    : Exception(messageA, "", 0, nullptr, nullptr, noCodeC), win32ExceptionNumberM(codeA) {}

Win32Exception::~Win32Exception() = default;

const char* win32ExceptionText(unsigned codeA) {
  for (const CodeText& entry : codeTextsC) {
    if (entry.code == codeA) return entry.text;
  }
  return "Win32 exception: unknown exception code.";
}

void transferFromWin32(unsigned codeA, void* /*infoA*/) {
  throw Win32Exception(codeA, win32ExceptionText(codeA));
}

}  // namespace kqxcp
