// Natives of classes TemplateGenerator and FingerprintPosition.
#include "CorvanaBridge.h"
#include "NativeFrame.h"
#include "com_kovrel_sdk_corvana_FingerprintPosition.h"
#include "com_kovrel_sdk_corvana_TemplateGenerator.h"

using namespace cvjni;

extern "C" {

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_TemplateGenerator_cvbDestroyTemplateCreator(JNIEnv* env, jclass,
                                                                                                   jlong h) {
  return runNative<jboolean>(env, "cvbDestroyTemplateCreator",
                             [&](Call&) { return destroyCopy(cvbDestroyTemplateCreator, h); });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_FingerprintPosition_cvbDestroyFingerprintPosition(JNIEnv* env,
                                                                                                         jclass,
                                                                                                         jlong h) {
  return runNative<jboolean>(env, "cvbDestroyFingerprintPosition",
                             [&](Call&) { return destroyCopy(cvbDestroyFingerprintPosition, h); });
}

JNIEXPORT jlong JNICALL Java_com_kovrel_sdk_corvana_FingerprintPosition_cvbCreateFingerprintPosition(JNIEnv* env,
                                                                                                    jclass) {
  return runNative<jlong>(env, "cvbCreateFingerprintPosition",
                          [&](Call&) { return longOf(cvbCreateFingerprintPosition()); });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_FingerprintPosition_cvbFingerprintPositionSetPosition(
    JNIEnv* env, jclass, jlong h, jint x1, jint y1, jint x2, jint y2, jint x3, jint y3, jint x4, jint y4,
    jint value) {
  return runNative<jboolean>(env, "cvbFingerprintPositionSetPosition", [&](Call&) {
    return booleanOf(cvbFingerprintPositionSetPosition(handleOf<CvbFingerprintPositionHandle>(h), x1, y1, x2, y2, x3,
                                                       y3, x4, y4, value));
  });
}

// After success the value is written first, then the corners in order.
JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_FingerprintPosition_cvbFingerprintPositionGetPosition(
    JNIEnv* env, jclass, jlong h, jobject x1, jobject y1, jobject x2, jobject y2, jobject x3, jobject y3, jobject x4,
    jobject y4, jobject value) {
  return runNative<jboolean>(env, "cvbFingerprintPositionGetPosition", [&](Call& call) {
    IntOut x1Out(call, x1, "x1"), y1Out(call, y1, "y1"), x2Out(call, x2, "x2"), y2Out(call, y2, "y2");
    IntOut x3Out(call, x3, "x3"), y3Out(call, y3, "y3"), x4Out(call, x4, "x4"), y4Out(call, y4, "y4");
    IntOut valueOut(call, value, "value");
    return commitIf(cvbFingerprintPositionGetPosition(handleOf<CvbFingerprintPositionHandle>(h), &x1Out, &y1Out,
                                                      &x2Out, &y2Out, &x3Out, &y3Out, &x4Out, &y4Out, &valueOut),
                    valueOut, x1Out, y1Out, x2Out, y2Out, x3Out, y3Out, x4Out, y4Out);
  });
}

}  // extern "C"
