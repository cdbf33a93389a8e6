// The framework's exception family. Every framework library throws these by
// value and catches them by reference to kqxcp::Exception.
//
// An exception carries one text, built once at construction:
//   message "\nin " function "[" revision "] @ " short path "(" line ")"
// where the short path is the last three components of the source file, and
// a 32-bit error code (0xFFFFFFFF when the thrower has none). Texts live in a
// process-wide pool of 64 KiB, so constructing, copying and destroying an
// exception never touches the heap.
//
// Safe for concurrent use: exceptions may be built, copied and destroyed on
// any thread; one exception object serves one thread at a time.
#pragma once

#include "core/KQtypes.h"

namespace wtsys {
class RWLock;
}

namespace kqxcp {

class ExceptionPoolInspector;

class Exception {
public:
  static constexpr KQuint32 noCodeC = 0xFFFFFFFFu;

  // Any of the four texts may be null; a null text contributes nothing.
  Exception(const char* messageA, const char* fileA, unsigned lineA, const char* functionA,
            const char* revisionA, unsigned errorCodeA);
  Exception(const Exception& otherA);
  Exception& operator=(const Exception& otherA);
  virtual ~Exception();

  // The formatted text; null when the exception holds none.
  const char* getMessage() const { return messageM; }
  unsigned errorCode() const { return errorCodeM; }

  static KQuint32 stringPoolSizeS;
  static char* stringPoolPtrS;
  static char* nextStringPtrS;
  static bool stringPoolInitializedS;
  static wtsys::RWLock stringPoolGuardS;

private:
  friend class ExceptionPoolInspector;

  // Takes a block of size data bytes (lowered to 4096) from the pool.
  static char* allocString(unsigned& sizeA, KQuint32& generationA);
  // Returns the block of textA; a block from before a restart of the pool
  // (another generation) is not returned.
  static void freeString(char* textA, KQuint32 generationA);
  // Writes the block chain to standard error.
  static void showStringPoolLayout();

  void buildText(const char* messageA, const char* fileA, unsigned lineA, const char* functionA,
                 const char* revisionA);
  void copyTextOf(const Exception& otherA);
  void releaseText();

  char* messageM = nullptr;
  KQuint32 errorCodeM = noCodeC;
  KQuint32 poolGenerationM = 0;
};

// Input and output errors.
class IOException : public Exception {
public:
  using Exception::Exception;
  IOException(const IOException& otherA) = default;
  IOException& operator=(const IOException& otherA) = default;
  ~IOException() override;
};

// Errors of enrolment processing (a verdict on the sample).
class EnrollException : public Exception {
public:
  using Exception::Exception;
  EnrollException(const EnrollException& otherA) = default;
  EnrollException& operator=(const EnrollException& otherA) = default;
  ~EnrollException() override;
};

// A structured-exception code turned into an exception; its text is the
// message, then "\nin [] @ (0)", and its error code 0xFFFFFFFF.
class Win32Exception : public Exception {
public:
  Win32Exception(unsigned codeA, const char* messageA);
  Win32Exception(const Win32Exception& otherA) = default;
  Win32Exception& operator=(const Win32Exception& otherA) = default;
  ~Win32Exception() override;

  unsigned getWin32ExceptionNumber() const { return win32ExceptionNumberM; }

private:
  KQuint32 win32ExceptionNumberM;
};

// The explanatory text of a structured-exception code.
const char* win32ExceptionText(unsigned codeA);

// Throws Win32Exception(codeA, text of codeA); infoA is not read.
[[noreturn]] void transferFromWin32(unsigned codeA, void* infoA);

}  // namespace kqxcp
