// Natives of classes ProbeDescriptor, ProbeSampleDescriptor and ResultList.
#include "CorvanaBridge.h"
#include "NativeFrame.h"
#include "com_kovrel_sdk_corvana_ProbeDescriptor.h"
#include "com_kovrel_sdk_corvana_ProbeSampleDescriptor.h"
#include "com_kovrel_sdk_corvana_ResultList.h"

using namespace cvjni;

extern "C" {

// No flat C function: fails for every input.
JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ProbeDescriptor_cvbProbeDescriptorSelectMatchingPipeline(
    JNIEnv*, jclass, jlong, jstring) {
  return JNI_FALSE;
}

JNIEXPORT jboolean JNICALL
Java_com_kovrel_sdk_corvana_ProbeSampleDescriptor_cvbDestroyProbeSampleDescriptor(JNIEnv* env, jclass, jlong h) {
  return runNative<jboolean>(env, "cvbDestroyProbeSampleDescriptor",
                             [&](Call&) { return destroyCopy(cvbDestroyProbeSampleDescriptor, h); });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ResultList_cvbDestroyResultList(JNIEnv* env, jclass, jlong h) {
  return runNative<jboolean>(env, "cvbDestroyResultList", [&](Call&) { return destroyCopy(cvbDestroyResultList, h); });
}

// No flat C function: writes 0 and fails for every input.
JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ResultList_cvbResultListGetSIDSize(JNIEnv* env, jclass, jlong,
                                                                                          jobject out) {
  return runNative<jboolean>(env, "cvbResultListGetSIDSize", [&](Call& call) {
    const IntOut size(call, out, "out");
    size.commit();
    return jboolean(JNI_FALSE);
  });
}

}  // extern "C"
