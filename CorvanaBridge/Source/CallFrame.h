// The common call frame of the exported functions: find the handle, check
// its kind, run the work, and turn whatever the work throws into the
// handle's error state.
#pragma once

#include "PrivateHeader/CorvanaBridgeSDKprivate.h"
#include "core/LibraryAttach.h"
#include "platform/common/FloatingPointScope.h"

#include <string>
#include <utility>

namespace cvb {

// A function's own refusal: recorded as code and text only (no severity,
// nothing on the error channel).
struct Refusal {
  int code;
  std::string text;
};

[[noreturn]] inline void refuse(int codeA, std::string textA) { throw Refusal{codeA, std::move(textA)}; }

// Refuses a null pointer argument with code 1.
inline void requireArgument(const void* pointerA, const char* nameA) {
  if (pointerA == nullptr) refuse(1, std::string("Invalid input parameter: ") + nameA + " is null.");
}

// Records an exception that left the work of a call (the frame's catch
// clauses); only call from inside a catch block.
void recordCaughtException(BaseStruct& handleA);

// Records that handleA is of another kind than the function expects.
void recordWrongKind(BaseStruct& handleA, const char* expectedA);

// Whether the thread's library-wide outcome is what reading the error state
// of the dead handle (or null) at addressA reports.
bool libraryOutcomeOf(const void* addressA);

// Runs workA on the handle at addressA when it is a live handle of kind K.
// Returns true exactly when the handle's code is 0 afterwards; false for a
// null or unregistered handle, recorded as the thread's library outcome. The work runs under
// the library's floating-point state (threads it starts inherit it), and
// the caller gets its own state back: results do not depend on the host's
// rounding or flush-to-zero, nor does a call change them.
template <class K, class Work>
bool runFrame(const void* addressA, Work&& workA) noexcept {
  // Faults while the call runs are the library's (its fault text).
  const kqxcp::LibraryCallScope inCall;
  const platform::fp::FloatingPointScope floatingPoint(platform::fp::libraryStateC);
  BaseStruct* base = findHandle(addressA);
  if (base == nullptr) {
    recordDeadHandle(addressA, K::kindNameC);
    return false;
  }
  K* handle = dynamic_cast<K*>(base);
  if (handle == nullptr) {
    recordWrongKind(*base, K::kindNameC);
    return false;
  }
  // The call holds a reference of its own, so that a caller who passes the
  // handle's own variable as an out variable does not pull it away mid-call.
  handle->addReference();
  try {
    workA(*handle);
  } catch (const Refusal& refusalA) {
    handle->errorCodeM = refusalA.code;
    handle->errorTextM = refusalA.text;
  } catch (...) {
    recordCaughtException(*handle);
  }
  const bool succeeded = handle->errorCodeM == 0;
  releaseReference(handle);
  return succeeded;
}

// The live handle of kind K at addressA, for handles passed as further
// arguments; throws Refusal(2) in the frame of the calling function
// otherwise, recording the kind mismatch in a live handle.
template <class K>
K& argumentHandle(const void* addressA, const char* nameA) {
  BaseStruct* base = findHandle(addressA);
  if (base == nullptr) refuse(2, std::string("Invalid Handle: ") + nameA + " is null or destroyed.");
  K* handle = dynamic_cast<K*>(base);
  if (handle == nullptr) {
    recordWrongKind(*base, K::kindNameC);
    refuse(2, std::string("Invalid Handle: ") + nameA + " is a " + base->className() + ", not a " + K::kindNameC +
                  ".");
  }
  return *handle;
}

// Runs the consistency check of an argument handle; its failure is recorded
// in that handle and, rethrown, in the calling function's handle.
template <class K>
K& checkedArgument(const void* addressA, const char* nameA) {
  K& handle = argumentHandle<K>(addressA, nameA);
  handle.resetErrorAndCheckConsistency();
  return handle;
}

// Creates a handle of kind K and runs workA on it in the frame; null when the
// handle cannot be created.
template <class K, class Work>
K* createInFrame(Work&& workA) noexcept {
  K* handle = nullptr;
  try {
    handle = newHandle<K>();
  } catch (...) {
    return nullptr;
  }
  runFrame<K>(static_cast<BaseStruct*>(handle), std::forward<Work>(workA));
  return handle;
}

// Releases the caller's reference in *variableA and empties it when the
// handle there is of kind K; true for an empty variable. A handle of another
// kind is refused with code 2 (recorded in it) and left alone; a null
// variable or an unregistered handle gives false without touching anything.
bool destroyHandleOfKind(void** variableA, bool (*isKindA)(BaseStruct&), const char* kindNameA);

template <class K>
bool destroyOfKind(void** variableA) {
  return destroyHandleOfKind(variableA, [](BaseStruct& handleA) { return dynamic_cast<K*>(&handleA) != nullptr; },
                             K::kindNameC);
}

// The live handle of kind K at addressA for a function with checks of its
// own (a destroy function, a call outside the frame); null when there is
// none, recorded as the thread's library outcome, or when it is of another
// kind, which gets code 2 recorded.
template <class K>
K* liveHandleOrRefusal(const void* addressA) {
  BaseStruct* base = findHandle(addressA);
  if (base == nullptr) {
    recordDeadHandle(addressA, K::kindNameC);
    return nullptr;
  }
  K* handle = dynamic_cast<K*>(base);
  if (handle == nullptr) recordWrongKind(*base, K::kindNameC);
  return handle;
}

// The C form of a handle.
template <class C>
C* toC(BaseStruct* handleA) {
  return reinterpret_cast<C*>(handleA);
}

}  // namespace cvb
