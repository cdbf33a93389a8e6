// Handles of the flat C interface: every object handed to a C caller is a
// handle derived from BaseStruct, with the error state of its last call, a
// reference count and a reference-copy flag, and is listed in one
// process-wide registry while it lives. Handles of one kind are used by one
// thread at a time; the registry and every reference count change are
// guarded by the registry lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace cvb {

struct BaseStruct {
  std::string errorTextM;
  std::int32_t errorCodeM = 0;
  std::int32_t severityM = 0;
  bool referenceCopyM = false;
  std::int32_t referenceCountM = 1;
  std::atomic<bool> inUseM{false};

  // One reference; registered by newHandle once fully constructed.
  BaseStruct() = default;
  BaseStruct(const BaseStruct&) = delete;
  BaseStruct& operator=(const BaseStruct&) = delete;
  // Leaves the registry when the last release has not removed it yet.
  virtual ~BaseStruct();

  // One more reference, under the registry lock; returns this handle.
  virtual BaseStruct* addReference();
  virtual const char* className() const { return ""; }

  // Throws kqxcp::Exception (code 5) after recording it when the handle is a
  // reference copy.
  void modify();
  void resetError();
  // resetError, then throws (code 2) when the wrapped object is missing.
  virtual void resetErrorAndCheckConsistency() { resetError(); }

protected:
  // Records code 2 with textA and throws it as kqxcp::Exception raised by
  // "<className>::resetErrorAndCheckConsistency".
  [[noreturn]] void failConsistency(const char* textA);
};

// Enters a fully constructed handle into the registry.
void registerHandle(BaseStruct* handleA);

// A new, registered handle of kind K (constructed before it is entered, so
// that the registry report never sees it half-made).
template <class K>
K* newHandle() {
  K* handle = new K();
  registerHandle(handle);
  return handle;
}

// Drops one reference; the last one removes the handle from the registry
// and then deletes it. Null and handles
// that are no longer registered are ignored.
void releaseReference(BaseStruct* handleA);

// releaseReference, refused (false, nothing changed) when it would drop the
// last reference of a reference copy or the handle is not live.
bool releaseUnlessLastReferenceCopy(BaseStruct* handleA);

// Releases a handle held by another handle.
struct ReleaseHandle {
  void operator()(BaseStruct* handleA) const { releaseReference(handleA); }
};
template <class K>
using HandlePtr = std::unique_ptr<K, ReleaseHandle>;

// The live handle at addressA, or null when none is registered there.
BaseStruct* findHandle(const void* addressA);

// A handle handed to a caller's out variable from inside another handle:
// the variable's previous handle is released, heldA gets one more reference
// and becomes a reference copy.
void handOutReferenceCopy(BaseStruct* heldA, void** variableA);

// Releases the handle in a caller's variable (when it holds a live one) and
// clears the variable.
void releaseVariable(void** variableA);

// The registry report for levelA; the text lives until the next report.
const char* objectInformation(int levelA);

// The error table's message for codeA, "Unknown error" when it has none.
const char* errorTableMessage(int codeA);

// The calling thread's outcome of its last library-wide call (one without a
// handle), or of its last call refused because its handle argument was null
// or not live (addressM names that handle). cvbGetLastError and its
// relatives report it for a null handle, and for a dead handle at addressM.
// setM is false until the thread's first such outcome.
struct LibraryError {
  bool setM = false;
  int code = 0;
  std::string text;
  const void* addressM = nullptr;
};
const LibraryError& libraryError();
void recordLibraryError(int codeA, std::string textA);
void recordLibrarySuccess();
// A call refused (code 2) because the handle it was given at addressA (null,
// destroyed or never made) is no live handle of the C type kindA names.
void recordDeadHandle(const void* addressA, const char* kindA);

}  // namespace cvb
