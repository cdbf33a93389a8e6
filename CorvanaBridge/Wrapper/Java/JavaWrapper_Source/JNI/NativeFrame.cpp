#include "NativeFrame.h"

#include <limits>

namespace cvjni {

void throwCustomException(JNIEnv* envA, const char* textA) noexcept {
  if (envA->ExceptionCheck()) return;
  jclass exceptionClass = envA->FindClass(customExceptionClassC);
  if (exceptionClass == nullptr) return;  // the class-loading error stays pending
  envA->ThrowNew(exceptionClass, textA);
  envA->DeleteLocalRef(exceptionClass);
}

void Call::refuse(const char* argumentA, const std::string& reasonA) const {
  throw ArgumentRefusal{std::string(nativeM) + ": " + argumentA + " " + reasonA};
}

void Call::checkPending() const {
  if (envM->ExceptionCheck()) throw JavaExceptionPending{};
}

// ---- Wrappers ----

template <>
struct WrapperKind<jint> {
  static constexpr const char* classNameC = "java/lang/Integer";
  static constexpr const char* signatureC = "I";
  static constexpr const char* valueOfC = "(I)Ljava/lang/Integer;";
  static jint get(JNIEnv* envA, jobject objectA, jfieldID fieldA) { return envA->GetIntField(objectA, fieldA); }
  static void set(JNIEnv* envA, jobject objectA, jfieldID fieldA, jint valueA) {
    envA->SetIntField(objectA, fieldA, valueA);
  }
};

template <>
struct WrapperKind<jlong> {
  static constexpr const char* classNameC = "java/lang/Long";
  static constexpr const char* signatureC = "J";
  static constexpr const char* valueOfC = "(J)Ljava/lang/Long;";
  static jlong get(JNIEnv* envA, jobject objectA, jfieldID fieldA) { return envA->GetLongField(objectA, fieldA); }
  static void set(JNIEnv* envA, jobject objectA, jfieldID fieldA, jlong valueA) {
    envA->SetLongField(objectA, fieldA, valueA);
  }
};

template <>
struct WrapperKind<jfloat> {
  static constexpr const char* classNameC = "java/lang/Float";
  static constexpr const char* signatureC = "F";
  static constexpr const char* valueOfC = nullptr;  // Float.valueOf shares no instances
  static jfloat get(JNIEnv* envA, jobject objectA, jfieldID fieldA) { return envA->GetFloatField(objectA, fieldA); }
  static void set(JNIEnv* envA, jobject objectA, jfieldID fieldA, jfloat valueA) {
    envA->SetFloatField(objectA, fieldA, valueA);
  }
};

template <>
struct WrapperKind<jboolean> {
  static constexpr const char* classNameC = "java/lang/Boolean";
  static constexpr const char* signatureC = "Z";
  static constexpr const char* valueOfC = "(Z)Ljava/lang/Boolean;";
  static jboolean get(JNIEnv* envA, jobject objectA, jfieldID fieldA) {
    return envA->GetBooleanField(objectA, fieldA);
  }
  static void set(JNIEnv* envA, jobject objectA, jfieldID fieldA, jboolean valueA) {
    envA->SetBooleanField(objectA, fieldA, valueA);
  }
};

template <class J>
Wrapper<J>::Wrapper(const Call& callA, jobject objectA, const char* argumentA, WrapperUse useA)
    : callM(callA), objectM(objectA) {
  using Kind = WrapperKind<J>;
  if (objectA == nullptr) callA.refuse(argumentA, "is null");
  JNIEnv* env = callA.env();
  jclass wrapperClass = callA.checked(env->FindClass(Kind::classNameC));
  classM.emplace(env, wrapperClass);
  fieldM = callA.checked(env->GetFieldID(wrapperClass, "value", Kind::signatureC));
  if (useA == WrapperUse::read || Kind::valueOfC == nullptr) return;
  // valueOf hands out the shared instance for every value it caches.
  jmethodID valueOf = callA.checked(env->GetStaticMethodID(wrapperClass, "valueOf", Kind::valueOfC));
  jobject canonical = env->CallStaticObjectMethod(wrapperClass, valueOf, read());
  callA.checkPending();
  const LocalRef canonicalRef(env, canonical);
  if (env->IsSameObject(canonical, objectA))
    callA.refuse(argumentA, "is an instance the JVM shares (Boolean.TRUE/FALSE or a valueOf cache); pass a new one");
}

template <class J>
J Wrapper<J>::read() const {
  return WrapperKind<J>::get(callM.env(), objectM, fieldM);
}

template <class J>
void Wrapper<J>::write(J valueA) const {
  WrapperKind<J>::set(callM.env(), objectM, fieldM, valueA);
}

template class Wrapper<jint>;
template class Wrapper<jlong>;
template class Wrapper<jfloat>;
template class Wrapper<jboolean>;

// ---- Objects ----

void requireObject(const Call& callA, jobject objectA, const char* argumentA) {
  if (objectA == nullptr) callA.refuse(argumentA, "is null");
}

// ---- Arrays ----

namespace {

template <class Element, class Array, class Getter>
std::optional<std::vector<Element>> elementsOf(const Call& callA, Array arrayA, Getter getterA) {
  if (arrayA == nullptr) return std::nullopt;
  JNIEnv* env = callA.env();
  const jsize length = env->GetArrayLength(arrayA);
  std::vector<Element> elements(static_cast<std::size_t>(length));
  if (length > 0) (env->*getterA)(arrayA, 0, length, elements.data());
  callA.checkPending();
  return elements;
}

}  // namespace

std::optional<std::vector<jbyte>> byteElements(const Call& callA, jbyteArray arrayA) {
  return elementsOf<jbyte>(callA, arrayA, &JNIEnv::GetByteArrayRegion);
}

std::optional<std::vector<jint>> intElements(const Call& callA, jintArray arrayA) {
  return elementsOf<jint>(callA, arrayA, &JNIEnv::GetIntArrayRegion);
}

std::optional<std::vector<jfloat>> floatElements(const Call& callA, jfloatArray arrayA) {
  return elementsOf<jfloat>(callA, arrayA, &JNIEnv::GetFloatArrayRegion);
}

std::optional<std::vector<jlong>> longElements(const Call& callA, jlongArray arrayA) {
  return elementsOf<jlong>(callA, arrayA, &JNIEnv::GetLongArrayRegion);
}

void requireCountWithin(const Call& callA, jint countA, std::size_t availableA, const char* argumentA) {
  if (countA < 0) callA.refuse(argumentA, "is negative (" + std::to_string(countA) + ")");
  if (static_cast<std::size_t>(countA) > availableA)
    callA.refuse(argumentA, "(" + std::to_string(countA) + ") is above the " + std::to_string(availableA) +
                                " elements of the array");
}

namespace {

jsize arrayLength(const Call& callA, std::size_t sizeA) {
  if (sizeA > static_cast<std::size_t>(std::numeric_limits<jsize>::max()))
    callA.refuse("result", "has " + std::to_string(sizeA) + " elements, more than a Java array holds");
  return static_cast<jsize>(sizeA);
}

}  // namespace

jbyteArray newByteArray(const Call& callA, const void* bytesA, std::size_t sizeA) {
  JNIEnv* env = callA.env();
  const jsize length = arrayLength(callA, sizeA);
  jbyteArray array = callA.checked(env->NewByteArray(length));
  if (length > 0) env->SetByteArrayRegion(array, 0, length, static_cast<const jbyte*>(bytesA));
  callA.checkPending();
  return array;
}

jintArray newIntArray(const Call& callA, const int* valuesA, std::size_t countA) {
  JNIEnv* env = callA.env();
  const jsize length = arrayLength(callA, countA);
  jintArray array = callA.checked(env->NewIntArray(length));
  if (length > 0) env->SetIntArrayRegion(array, 0, length, valuesA);
  callA.checkPending();
  return array;
}

}  // namespace cvjni
