// The frame every native of the Java binding runs in: argument checks that
// refuse before anything changes, conversions of handles, wrappers, texts and
// arrays, and the mapping of whatever escapes into a Java exception.
//
// Nothing is cached between calls; a native uses only the JNIEnv it was given,
// so natives may run on any number of threads at once. Every native gives
// the Java thread back its own floating-point control state.
#pragma once

#include "platform/common/FloatingPointScope.h"

#include <jni.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace cvjni {

// The message of the exception that stands for an escaping native failure.
inline constexpr const char* unknownExceptionTextC = "Unknown exception caught in JNI method.";
inline constexpr const char* customExceptionClassC = "com/kovrel/cvb/CustomException";

// Ends a native while a Java exception is pending; the frame returns at once.
struct JavaExceptionPending {};

// A refused argument; the frame throws it as CustomException.
struct ArgumentRefusal {
  std::string message;
};

// Throws CustomException with the text; keeps an exception already pending
// (also the class-loading error when the exception class is missing).
void throwCustomException(JNIEnv* envA, const char* textA) noexcept;

// One native invocation: its JNIEnv and its name for refusal messages.
class Call {
 public:
  Call(JNIEnv* envA, const char* nativeA) : envM(envA), nativeM(nativeA) {}

  JNIEnv* env() const { return envM; }

  // Refuses the call: "<native>: <argument> <reason>".
  [[noreturn]] void refuse(const char* argumentA, const std::string& reasonA) const;
  // Ends the native when the last JNI call left an exception pending.
  void checkPending() const;
  // A JNI result that is null only with an exception pending.
  template <class T>
  T checked(T valueA) const {
    if (valueA == nullptr || envM->ExceptionCheck()) throw JavaExceptionPending{};
    return valueA;
  }

 private:
  JNIEnv* envM;
  const char* nativeM;
};

// Runs a native's body: a refusal becomes CustomException naming the native
// and the argument, any other escaping exception the frame's
// CustomException; the result is then false, 0 or null. The body runs under
// the library's floating-point state; the JVM's is restored however the body
// ends (the engines below switch flush-to-zero on for their own work, and
// the JVM relies on its own setting).
template <class Result, class Body>
Result runNative(JNIEnv* envA, const char* nativeA, Body&& bodyA) noexcept {
  const platform::fp::FloatingPointScope floatingPoint(platform::fp::libraryStateC);
  Call call(envA, nativeA);
  try {
    return bodyA(call);
  } catch (const JavaExceptionPending&) {
  } catch (const ArgumentRefusal& refusalA) {
    throwCustomException(envA, refusalA.message.c_str());
  } catch (...) {
    throwCustomException(envA, unknownExceptionTextC);
  }
  if constexpr (!std::is_void_v<Result>) return Result{};
}

// ---- Handles, addresses and 64-bit values: whole, both ways ----

template <class Handle>
Handle handleOf(jlong valueA) {
  return reinterpret_cast<Handle>(static_cast<std::uintptr_t>(valueA));
}

inline jlong longOf(const void* addressA) { return static_cast<jlong>(reinterpret_cast<std::uintptr_t>(addressA)); }

inline jboolean booleanOf(bool valueA) { return valueA ? JNI_TRUE : JNI_FALSE; }

// Low and high 32-bit halves of a 64-bit value.
inline std::uint32_t lowHalf(jlong valueA) { return static_cast<std::uint32_t>(static_cast<std::uint64_t>(valueA)); }
inline std::uint32_t highHalf(jlong valueA) {
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(valueA) >> 32);
}

// Destroys through a copy of the handle: the flat C function clears the copy,
// the caller's long keeps its value.
template <class Handle>
jboolean destroyCopy(bool (*destroyA)(Handle*), jlong handleA) {
  Handle copy = handleOf<Handle>(handleA);
  return booleanOf(destroyA(&copy));
}

// ---- Local references ----

// Deletes a local reference when the scope ends, so that natives creating
// several stay within the JVM's local capacity.
class LocalRef {
 public:
  LocalRef(JNIEnv* envA, jobject refA) : envM(envA), refM(refA) {}
  LocalRef(const LocalRef&) = delete;
  LocalRef& operator=(const LocalRef&) = delete;
  ~LocalRef() {
    if (refM != nullptr) envM->DeleteLocalRef(refM);
  }
  jobject get() const { return refM; }

 private:
  JNIEnv* envM;
  jobject refM;
};

// ---- Wrapper objects (java.lang.Integer, Long, Float, Boolean) ----

template <class J>
struct WrapperKind;

// How a wrapper argument is used: read only, or written (which a shared
// instance must never be).
enum class WrapperUse { read, write };

// A wrapper argument checked on construction: not null and, when it is to be
// written, not an instance the JVM shares (Boolean.TRUE/FALSE, the valueOf
// caches), since writing one changes every boxed value of it.
template <class J>
class Wrapper {
 public:
  Wrapper(const Call& callA, jobject objectA, const char* argumentA, WrapperUse useA);

  J read() const;
  void write(J valueA) const;

 private:
  const Call& callM;
  jobject objectM;
  std::optional<LocalRef> classM;
  jfieldID fieldM = nullptr;
};

// The value a wrapper carries into the call.
template <class J>
J readWrapper(const Call& callA, jobject objectA, const char* argumentA) {
  return Wrapper<J>(callA, objectA, argumentA, WrapperUse::read).read();
}

// A value the flat C function writes into a local, put into its wrapper
// when the call succeeds. C is the local's type (int, bool, float,
// uint64_t, a handle).
template <class C, class J>
class Out {
 public:
  // Whether the wrapper is written also when the call fails.
  static constexpr bool followsVariableC = false;

  Out(const Call& callA, jobject objectA, const char* argumentA)
      : wrapperM(callA, objectA, argumentA, WrapperUse::write) {}

  C* operator&() { return &valueM; }
  C& value() { return valueM; }
  // The value the wrapper holds now.
  J current() const { return wrapperM.read(); }
  void commit() const {
    if constexpr (std::is_pointer_v<C>)
      wrapperM.write(longOf(valueM));
    else
      wrapperM.write(static_cast<J>(valueM));
  }

 protected:
  Wrapper<J> wrapperM;
  C valueM{};
};

using IntOut = Out<int, jint>;
using FloatOut = Out<float, jfloat>;
using BoolOut = Out<bool, jboolean>;
using LongOut = Out<std::uint64_t, jlong>;

// A handle in a Long that the flat C function reads and may replace, clear
// (when it takes the object over) or release before it fails. The Long is
// written back after every call, null included, so that it never keeps a
// handle the call released.
template <class Handle>
class InOutHandle : public Out<Handle, jlong> {
 public:
  static constexpr bool followsVariableC = true;

  InOutHandle(const Call& callA, jobject objectA, const char* argumentA)
      : Out<Handle, jlong>(callA, objectA, argumentA) {
    this->valueM = handleOf<Handle>(this->wrapperM.read());
  }
};

// Writes, in the order given, every out-value when okA and the handle Longs
// (InOutHandle) in any case; returns okA.
template <class... Outs>
jboolean commitIf(bool okA, const Outs&... outsA) {
  ((okA || Outs::followsVariableC ? outsA.commit() : void()), ...);
  return booleanOf(okA);
}

// The many natives that read one value of a handle into a wrapper.
template <class Handle, class C, class J = std::conditional_t<std::is_same_v<C, bool>, jboolean,
                                                               std::conditional_t<std::is_same_v<C, float>, jfloat, jint>>>
jboolean getOne(JNIEnv* envA, const char* nativeA, bool (*getA)(Handle, C*), jlong handleA, jobject outA) {
  return runNative<jboolean>(envA, nativeA, [&](Call& call) {
    Out<C, J> value(call, outA, "out");
    return commitIf(getA(handleOf<Handle>(handleA), &value), value);
  });
}

// The many natives that set one value of a handle.
template <class Handle, class V, class J>
jboolean setOne(JNIEnv* envA, const char* nativeA, bool (*setA)(Handle, V), jlong handleA, J valueA) {
  return runNative<jboolean>(envA, nativeA,
                             [&](Call&) { return booleanOf(setA(handleOf<Handle>(handleA), static_cast<V>(valueA))); });
}

// ---- Texts: UTF-8 both ways (not the JVM's modified UTF-8) ----

// A String argument as a NUL-terminated UTF-8 text; a null String gives a
// null text. A String holding U+0000 is refused (it would cut the text).
class Utf8Text {
 public:
  Utf8Text(const Call& callA, jstring textA, const char* argumentA);
  const char* c_str() const { return textM ? textM->c_str() : nullptr; }

 private:
  std::optional<std::string> textM;
};

// A new String from UTF-8 bytes (invalid sequences become U+FFFD); null for
// a null text.
jstring newString(const Call& callA, const char* textA);

// Appends a UTF-8 text to a StringBuffer through appendA.
void appendText(const Call& callA, jobject bufferA, jmethodID appendA, const char* textA);
// The StringBuffer's append(String), looked up on the buffer's class.
jmethodID appendMethod(const Call& callA, jobject bufferA);
// Refuses a null StringBuffer.
void requireObject(const Call& callA, jobject objectA, const char* argumentA);

// ---- Arrays ----

// Copies of an array's elements; nullopt for a null array.
std::optional<std::vector<jbyte>> byteElements(const Call& callA, jbyteArray arrayA);
std::optional<std::vector<jint>> intElements(const Call& callA, jintArray arrayA);
std::optional<std::vector<jfloat>> floatElements(const Call& callA, jfloatArray arrayA);
std::optional<std::vector<jlong>> longElements(const Call& callA, jlongArray arrayA);

// Refuses a count below 0 or above the elements there are (0 for a null array).
void requireCountWithin(const Call& callA, jint countA, std::size_t availableA, const char* argumentA);

jbyteArray newByteArray(const Call& callA, const void* bytesA, std::size_t sizeA);
jintArray newIntArray(const Call& callA, const int* valuesA, std::size_t countA);

// A string identifier as byte[]: copyA(buffer, &size) fills a buffer of
// capacityA bytes (size holds the capacity on entry) and may lower size.
// Null when the copy fails.
template <class Copy>
jbyteArray sidBytes(const Call& callA, int capacityA, Copy&& copyA) {
  const int capacity = capacityA > 0 ? capacityA : 0;
  std::vector<char> buffer(static_cast<std::size_t>(capacity) + 1);
  int size = capacity;
  if (!copyA(buffer.data(), &size)) return nullptr;
  const int length = size < 0 ? 0 : (size > capacity ? capacity : size);
  return newByteArray(callA, buffer.data(), static_cast<std::size_t>(length));
}

// As sidBytes, after a size query: sizeKnownA tells whether it succeeded
// (else "Could not determine SID size." is thrown).
inline constexpr const char* sidSizeUnknownTextC = "Could not determine SID size.";
template <class Copy>
jbyteArray sidArray(const Call& callA, bool sizeKnownA, int sizeA, Copy&& copyA) {
  if (!sizeKnownA) {
    throwCustomException(callA.env(), sidSizeUnknownTextC);
    throw JavaExceptionPending{};
  }
  return sidBytes(callA, sizeA, copyA);
}

}  // namespace cvjni
