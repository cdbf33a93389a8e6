// Natives of classes TemplateMatcher and Verifier. The natives without a
// flat C function report failure for every input and write nothing.
#include "CorvanaBridge.h"
#include "NativeFrame.h"
#include "com_kovrel_sdk_corvana_TemplateMatcher.h"
#include "com_kovrel_sdk_corvana_Verifier.h"

using namespace cvjni;

extern "C" {

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_TemplateMatcher_cvbTemplateMatcherValidationCheck(JNIEnv*, jclass,
                                                                                                         jlong, jint,
                                                                                                         jboolean,
                                                                                                         jlong) {
  return JNI_FALSE;
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_TemplateMatcher_cvbTemplateMatcherDeletePerson(JNIEnv*, jclass,
                                                                                                      jlong, jlong) {
  return JNI_FALSE;
}

JNIEXPORT jboolean JNICALL
Java_com_kovrel_sdk_corvana_TemplateMatcher_cvbTemplateMatcherGetTransactionIDByIndex(JNIEnv*, jclass, jlong, jint,
                                                                                      jobject) {
  return JNI_FALSE;
}

JNIEXPORT jboolean JNICALL
Java_com_kovrel_sdk_corvana_TemplateMatcher_cvbTemplateMatcherRemoveMatchingPipeline(JNIEnv*, jclass, jlong, jstring) {
  return JNI_FALSE;
}

JNIEXPORT jboolean JNICALL
Java_com_kovrel_sdk_corvana_TemplateMatcher_cvbTemplateMatcherSetRetrievalValidationMode(JNIEnv*, jclass, jlong, jint) {
  return JNI_FALSE;
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_Verifier_cvbDestroyVerifier(JNIEnv* env, jclass, jlong h) {
  return runNative<jboolean>(env, "cvbDestroyVerifier", [&](Call&) { return destroyCopy(cvbDestroyVerifier, h); });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_Verifier_cvbVerifierScoreVisualization(JNIEnv*, jclass, jlong,
                                                                                              jlong, jlong, jobject,
                                                                                              jobject, jlong, jint) {
  return JNI_FALSE;
}

}  // extern "C"
