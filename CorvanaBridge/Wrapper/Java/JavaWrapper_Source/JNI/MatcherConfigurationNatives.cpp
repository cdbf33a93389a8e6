// Natives of class TemplateMatcherConfiguration.
#include "CorvanaBridge.h"
#include "NativeFrame.h"
#include "com_kovrel_sdk_corvana_TemplateMatcherConfiguration.h"

using namespace cvjni;

namespace {

CvbTemplateMatcherConfigurationHandle configOf(jlong valueA) {
  return handleOf<CvbTemplateMatcherConfigurationHandle>(valueA);
}

}  // namespace

extern "C" {

JNIEXPORT jboolean JNICALL
Java_com_kovrel_sdk_corvana_TemplateMatcherConfiguration_cvbDestroyCvbTemplateMatcherConfigurationHandle(JNIEnv* env,
                                                                                                        jclass,
                                                                                                        jlong h) {
  return runNative<jboolean>(env, "cvbDestroyCvbTemplateMatcherConfigurationHandle",
                             [&](Call&) { return destroyCopy(cvbDestroyCvbTemplateMatcherConfigurationHandle, h); });
}

JNIEXPORT jboolean JNICALL
Java_com_kovrel_sdk_corvana_TemplateMatcherConfiguration_cvbTemplateMatcherConfigurationGetNumberOfPasses(
    JNIEnv* env, jclass, jlong h, jobject out) {
  return runNative<jboolean>(env, "cvbTemplateMatcherConfigurationGetNumberOfPasses", [&](Call& call) {
    Out<unsigned, jint> passes(call, out, "out");
    return commitIf(cvbTemplateMatcherConfigurationGetNumberOfPasses(configOf(h), &passes), passes);
  });
}

JNIEXPORT jboolean JNICALL
Java_com_kovrel_sdk_corvana_TemplateMatcherConfiguration_cvbTemplateMatcherConfigurationGetModalityInstanceAlgorithm(
    JNIEnv* env, jclass, jlong h, jint pass, jobject modality, jobject instance, jobject algorithm) {
  return runNative<jboolean>(env, "cvbTemplateMatcherConfigurationGetModalityInstanceAlgorithm", [&](Call& call) {
    IntOut modalityOut(call, modality, "modality");
    IntOut instanceOut(call, instance, "instance");
    IntOut algorithmOut(call, algorithm, "algorithm");
    return commitIf(cvbTemplateMatcherConfigurationGetModalityInstanceAlgorithm(
                        configOf(h), static_cast<unsigned>(pass), &modalityOut, &instanceOut, &algorithmOut),
                    modalityOut, instanceOut, algorithmOut);
  });
}

JNIEXPORT jboolean JNICALL
Java_com_kovrel_sdk_corvana_TemplateMatcherConfiguration_cvbTemplateMatcherConfigurationSetParameter(
    JNIEnv* env, jclass, jlong h, jint modality, jint instance, jint algorithm, jint parameter, jfloat value) {
  return runNative<jboolean>(env, "cvbTemplateMatcherConfigurationSetParameter", [&](Call&) {
    return booleanOf(
        cvbTemplateMatcherConfigurationSetParameter(configOf(h), modality, instance, algorithm, parameter, value));
  });
}

JNIEXPORT jboolean JNICALL
Java_com_kovrel_sdk_corvana_TemplateMatcherConfiguration_cvbTemplateMatcherConfigurationGetParameter(
    JNIEnv* env, jclass, jlong h, jint modality, jint instance, jint algorithm, jint parameter, jobject out) {
  return runNative<jboolean>(env, "cvbTemplateMatcherConfigurationGetParameter", [&](Call& call) {
    FloatOut value(call, out, "out");
    return commitIf(
        cvbTemplateMatcherConfigurationGetParameter(configOf(h), modality, instance, algorithm, parameter, &value),
        value);
  });
}

JNIEXPORT jboolean JNICALL
Java_com_kovrel_sdk_corvana_TemplateMatcherConfiguration_cvbTemplateMatcherConfigurationDump(JNIEnv* env, jclass,
                                                                                             jlong h) {
  return runNative<jboolean>(env, "cvbTemplateMatcherConfigurationDump",
                             [&](Call&) { return booleanOf(cvbTemplateMatcherConfigurationDump(configOf(h))); });
}

}  // extern "C"
