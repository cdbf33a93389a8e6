// Library-wide natives: classes Common, Core and CustomException.
#include "CorvanaBridge.h"
#include "NativeFrame.h"
#include "com_kovrel_sdk_corvana_Common.h"
#include "com_kovrel_sdk_corvana_Core.h"
#include "com_kovrel_sdk_corvana_CustomException.h"

using namespace cvjni;

extern "C" {

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_Common_cvbSetGlobalConfigurationPath(JNIEnv* env, jclass,
                                                                                            jstring path) {
  return runNative<jboolean>(env, "cvbSetGlobalConfigurationPath", [&](Call& call) {
    const Utf8Text text(call, path, "path");
    return booleanOf(cvbSetGlobalConfigurationPath(text.c_str()));
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_Common_cvbSetQueryLanguageSize(JNIEnv* env, jclass,
                                                                                      jint size) {
  return runNative<jboolean>(env, "cvbSetQueryLanguageSize",
                             [&](Call&) { return booleanOf(cvbSetQueryLanguageSize(size)); });
}

JNIEXPORT jstring JNICALL Java_com_kovrel_sdk_corvana_Common_cvbGetCorvanaVersionStr(JNIEnv* env, jclass) {
  return runNative<jstring>(env, "cvbGetCorvanaVersionStr",
                            [&](Call& call) { return newString(call, cvbGetCorvanaVersionStr()); });
}

JNIEXPORT void JNICALL Java_com_kovrel_sdk_corvana_Common_cvbGetCorvanaVersion(JNIEnv* env, jclass, jobject major,
                                                                               jobject minor, jobject patch,
                                                                               jobject build, jobject text) {
  runNative<void>(env, "cvbGetCorvanaVersion", [&](Call& call) {
    IntOut majorOut(call, major, "major");
    IntOut minorOut(call, minor, "minor");
    IntOut patchOut(call, patch, "patch");
    IntOut buildOut(call, build, "build");
    requireObject(call, text, "text");
    const jmethodID append = appendMethod(call, text);
    const char* version = nullptr;
    cvbGetCorvanaVersion(&majorOut, &minorOut, &patchOut, &buildOut, &version);
    commitIf(true, majorOut, minorOut, patchOut, buildOut);
    appendText(call, text, append, version);
  });
}

JNIEXPORT jstring JNICALL Java_com_kovrel_sdk_corvana_Core_cvbGetObjectInformation(JNIEnv* env, jclass, jint detail) {
  return runNative<jstring>(env, "cvbGetObjectInformation",
                            [&](Call& call) { return newString(call, cvbGetObjectInformation(detail)); });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_CustomException_cvbGetLastErrorVerbose(
    JNIEnv* env, jclass, jlong handle, jobject code, jobject message, jobject detail, jobject severity) {
  return runNative<jboolean>(env, "cvbGetLastErrorVerbose", [&](Call& call) {
    IntOut codeOut(call, code, "code");
    requireObject(call, message, "message");
    requireObject(call, detail, "detail");
    IntOut severityOut(call, severity, "severity");
    const jmethodID append = appendMethod(call, message);
    const char* messageText = nullptr;
    const char* detailText = nullptr;
    cvbGetLastErrorVerbose(handleOf<const void*>(handle), &codeOut, &messageText, &detailText, &severityOut);
    commitIf(true, codeOut, severityOut);
    appendText(call, message, append, messageText);
    appendText(call, detail, append, detailText);
    return jboolean(JNI_TRUE);
  });
}

}  // extern "C"
