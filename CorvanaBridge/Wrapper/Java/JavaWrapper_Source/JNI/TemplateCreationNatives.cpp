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

}  // extern "C"
