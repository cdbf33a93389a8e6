// Test-only natives of class FrameProbe, run on the binding's frame.
#include "NativeFrame.h"
#include "com_kovrel_sdk_corvana_tests_FrameProbe.h"

#include <new>
#include <string>
#include <xmmintrin.h>

using namespace cvjni;

extern "C" {

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_tests_FrameProbe_throwBadAlloc(JNIEnv* env, jclass) {
  // The lambda needs its explicit return type: it only throws, so deduction would give void
  // instead of jboolean.
  return runNative<jboolean>(env, "throwBadAlloc", [&](Call&) -> jboolean { throw std::bad_alloc(); });
}

JNIEXPORT jbyteArray JNICALL Java_com_kovrel_sdk_corvana_tests_FrameProbe_utf8Of(JNIEnv* env, jclass, jstring text) {
  return runNative<jbyteArray>(env, "utf8Of", [&](Call& call) -> jbyteArray {
    const Utf8Text utf8(call, text, "text");
    if (utf8.c_str() == nullptr) return nullptr;
    // Counting up to the terminating zero gives the full length, because Utf8Text refuses text
    // with a NUL inside.
    return newByteArray(call, utf8.c_str(), std::char_traits<char>::length(utf8.c_str()));
  });
}

JNIEXPORT jstring JNICALL Java_com_kovrel_sdk_corvana_tests_FrameProbe_stringOf(JNIEnv* env, jclass, jbyteArray utf8) {
  return runNative<jstring>(env, "stringOf", [&](Call& call) -> jstring {
    const auto bytes = byteElements(call, utf8);
    if (!bytes) return nullptr;
    // The copy supplies the terminating zero newString relies on; a zero byte within the array
    // ends the text there.
    std::string text(bytes->begin(), bytes->end());
    return newString(call, text.c_str());
  });
}

JNIEXPORT jint JNICALL Java_com_kovrel_sdk_corvana_tests_FrameProbe_controlRegister(JNIEnv*, jclass) {
  // Read outside runNative, so it shows the calling thread's state between framed calls.
  return jint(_mm_getcsr());
}

// An engine's habit: flush-to-zero and denormals-are-zero switched on, and
// left on, inside the frame.
JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_tests_FrameProbe_flushToZeroInFrame(JNIEnv* env, jclass) {
  return runNative<jboolean>(env, "flushToZeroInFrame", [&](Call&) -> jboolean {
    // Sets bits 15 and 6 of MXCSR and keeps the rest: 0x1F80 becomes 0x9FC0. Comparing
    // controlRegister before and after shows whether the change outlives the frame.
    _mm_setcsr(_mm_getcsr() | 0x8040u);
    return JNI_TRUE;
  });
}

}  // extern "C"
