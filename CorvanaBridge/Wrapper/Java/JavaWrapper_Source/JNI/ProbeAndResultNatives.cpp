// Natives of classes ProbeDescriptor, ProbeSampleDescriptor and ResultList.
#include <string>

#include "CorvanaBridge.h"
#include "NativeFrame.h"
#include "QueryWords.h"
#include "com_kovrel_sdk_corvana_ProbeDescriptor.h"
#include "com_kovrel_sdk_corvana_ProbeSampleDescriptor.h"
#include "com_kovrel_sdk_corvana_ResultList.h"

using namespace cvjni;

namespace {

CvbProbeDescriptorHandle probeOf(jlong valueA) { return handleOf<CvbProbeDescriptorHandle>(valueA); }
CvbProbeSampleDescriptorHandle sampleOf(jlong valueA) { return handleOf<CvbProbeSampleDescriptorHandle>(valueA); }
CvbResultListHandle probeResultListOf(jlong valueA) { return handleOf<CvbResultListHandle>(valueA); }
unsigned indexOf(jint valueA) { return static_cast<unsigned>(valueA); }

jboolean setIdList(JNIEnv* envA, const char* nativeA,
                   bool (*setA)(CvbProbeDescriptorHandle, int, const std::uint64_t*, int), jlong hA, jint modeA,
                   jlongArray idsA) {
  return runNative<jboolean>(envA, nativeA, [&](Call& call) {
    const auto ids = longElements(call, idsA);
    const auto* data = ids ? reinterpret_cast<const std::uint64_t*>(ids->data()) : nullptr;
    return booleanOf(setA(probeOf(hA), modeA, data, ids ? static_cast<int>(ids->size()) : 0));
  });
}

// Hands an object in a Long over to the probe descriptor; the Long reads 0
// after success.
template <class Handle>
jboolean handOver(JNIEnv* envA, const char* nativeA, bool (*takeA)(CvbProbeDescriptorHandle, Handle*), jlong hA,
                  jobject heldA, const char* argumentA) {
  return runNative<jboolean>(envA, nativeA, [&](Call& call) {
    InOutHandle<Handle> handed(call, heldA, argumentA);
    return commitIf(takeA(probeOf(hA), &handed), handed);
  });
}

// The text natives of a result list: the blob must exist and receives the text.
jboolean listText(JNIEnv* envA, const char* nativeA, bool (*textA)(CvbResultListHandle, CvbBlobHandle), jlong hA,
                  jlong blobA) {
  return runNative<jboolean>(
      envA, nativeA, [&](Call&) { return booleanOf(textA(probeResultListOf(hA), handleOf<CvbBlobHandle>(blobA))); });
}

}  // namespace

extern "C" {

// ---- ProbeDescriptor ----

JNIEXPORT jlong JNICALL Java_com_kovrel_sdk_corvana_ProbeDescriptor_cvbCreateProbeDescriptor(JNIEnv* env, jclass) {
  return runNative<jlong>(env, "cvbCreateProbeDescriptor", [&](Call&) { return longOf(cvbCreateProbeDescriptor()); });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ProbeDescriptor_cvbDestroyProbeDescriptor(JNIEnv* env, jclass,
                                                                                                 jlong h) {
  return runNative<jboolean>(env, "cvbDestroyProbeDescriptor",
                             [&](Call&) { return destroyCopy(cvbDestroyProbeDescriptor, h); });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ProbeDescriptor_cvbProbeDescriptorSetQueryLanguage(
    JNIEnv* env, jclass, jlong h, jintArray queryLanguage) {
  return runNative<jboolean>(env, "cvbProbeDescriptorSetQueryLanguage", [&](Call& call) {
    const QueryWords query(call, queryLanguage, "queryLanguage");
    return booleanOf(cvbProbeDescriptorSetQueryLanguage(probeOf(h), query.data()));
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ProbeDescriptor_cvbProbeDescriptorSetPersonList(
    JNIEnv* env, jclass, jlong h, jint mode, jlongArray personIds, jint) {
  return setIdList(env, "cvbProbeDescriptorSetPersonList", cvbProbeDescriptorSetPersonList, h, mode, personIds);
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ProbeDescriptor_cvbProbeDescriptorSetTransactionList(
    JNIEnv* env, jclass, jlong h, jint mode, jlongArray transactionIds, jint) {
  return setIdList(env, "cvbProbeDescriptorSetTransactionList", cvbProbeDescriptorSetTransactionList, h, mode,
                   transactionIds);
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ProbeDescriptor_cvbProbeDescriptorSetConfiguration(
    JNIEnv* env, jclass, jlong h, jobject configuration) {
  return handOver(env, "cvbProbeDescriptorSetConfiguration", cvbProbeDescriptorSetConfiguration, h, configuration,
                  "configuration");
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ProbeDescriptor_cvbProbeDescriptorAddSampleDesctiptor(
    JNIEnv* env, jclass, jlong h, jobject probeSampleDescriptor) {
  return handOver(env, "cvbProbeDescriptorAddSampleDesctiptor", cvbProbeDescriptorAddSampleDesctiptor, h,
                  probeSampleDescriptor, "probeSampleDescriptor");
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ProbeDescriptor_cvbProbeDescriptorEnableMissanalysis(
    JNIEnv* env, jclass, jlong h, jboolean enable) {
  return runNative<jboolean>(env, "cvbProbeDescriptorEnableMissanalysis", [&](Call&) {
    return booleanOf(cvbProbeDescriptorEnableMissanalysis(probeOf(h), enable != JNI_FALSE));
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ProbeDescriptor_cvbProbeDescriptorSetIdForMissanalysis(
    JNIEnv* env, jclass, jlong h, jlong id) {
  return runNative<jboolean>(env, "cvbProbeDescriptorSetIdForMissanalysis", [&](Call&) {
    return booleanOf(cvbProbeDescriptorSetIdForMissanalysis(probeOf(h), static_cast<std::uint64_t>(id)));
  });
}

JNIEXPORT jboolean JNICALL
Java_com_kovrel_sdk_corvana_ProbeDescriptor_cvbProbeSampleDescriptorSetFingerPalmMaxRotation(JNIEnv* env, jclass,
                                                                                            jlong h, jint rotation) {
  return setOne(env, "cvbProbeSampleDescriptorSetFingerPalmMaxRotation",
                cvbProbeSampleDescriptorSetFingerPalmMaxRotation, h, rotation);
}

JNIEXPORT jboolean JNICALL
Java_com_kovrel_sdk_corvana_ProbeDescriptor_cvbProbeSampleDescriptorSetFingerPalmMaxDisplacement(
    JNIEnv* env, jclass, jlong h, jint displacement) {
  return setOne(env, "cvbProbeSampleDescriptorSetFingerPalmMaxDisplacement",
                cvbProbeSampleDescriptorSetFingerPalmMaxDisplacement, h, displacement);
}

// ---- ProbeSampleDescriptor ----

JNIEXPORT jlong JNICALL Java_com_kovrel_sdk_corvana_ProbeSampleDescriptor_cvbCreateProbeSampleDescriptor(JNIEnv* env,
                                                                                                          jclass) {
  return runNative<jlong>(env, "cvbCreateProbeSampleDescriptor",
                          [&](Call&) { return longOf(cvbCreateProbeSampleDescriptor()); });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ProbeSampleDescriptor_cvbProbeSampleDescriptorSetSampleId(
    JNIEnv* env, jclass, jlong h, jint modality, jint instance, jlong sampleId) {
  return runNative<jboolean>(env, "cvbProbeSampleDescriptorSetSampleId", [&](Call&) {
    return booleanOf(
        cvbProbeSampleDescriptorSetSampleId(sampleOf(h), modality, instance, static_cast<std::uint64_t>(sampleId)));
  });
}

JNIEXPORT jboolean JNICALL
Java_com_kovrel_sdk_corvana_ProbeSampleDescriptor_cvbProbeSampleDescriptorSetFingerPalmMaxRotation(JNIEnv* env,
                                                                                                  jclass, jlong h,
                                                                                                  jint rotation) {
  return setOne(env, "cvbProbeSampleDescriptorSetFingerPalmMaxRotation",
                cvbProbeSampleDescriptorSetFingerPalmMaxRotation, h, rotation);
}

JNIEXPORT jboolean JNICALL
Java_com_kovrel_sdk_corvana_ProbeSampleDescriptor_cvbProbeSampleDescriptorSetFingerPalmMaxDisplacement(
    JNIEnv* env, jclass, jlong h, jint displacement) {
  return setOne(env, "cvbProbeSampleDescriptorSetFingerPalmMaxDisplacement",
                cvbProbeSampleDescriptorSetFingerPalmMaxDisplacement, h, displacement);
}

// ---- ResultList ----

JNIEXPORT jlong JNICALL Java_com_kovrel_sdk_corvana_ResultList_cvbCreateResultList(JNIEnv* env, jclass) {
  return runNative<jlong>(env, "cvbCreateResultList", [&](Call&) { return longOf(cvbCreateResultList()); });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ResultList_cvbResultListNumberResults(JNIEnv* env, jclass,
                                                                                             jlong h, jobject out) {
  return getOne<CvbResultListHandle, int>(env, "cvbResultListNumberResults", cvbResultListNumberResults, h, out);
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ResultList_cvbResultListGetIds(JNIEnv* env, jclass, jlong h,
                                                                                      jint index, jobject personId,
                                                                                      jobject transactionId) {
  return runNative<jboolean>(env, "cvbResultListGetIds", [&](Call& call) {
    LongOut person(call, personId, "personId");
    LongOut transaction(call, transactionId, "transactionId");
    return commitIf(cvbResultListGetIds(probeResultListOf(h), indexOf(index), &person, &transaction), person, transaction);
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ResultList_cvbResultListGetScore(JNIEnv* env, jclass, jlong h,
                                                                                        jint index, jint argument,
                                                                                        jobject out) {
  return runNative<jboolean>(env, "cvbResultListGetScore", [&](Call& call) {
    FloatOut score(call, out, "out");
    return commitIf(cvbResultListGetScore(probeResultListOf(h), indexOf(index), argument, &score), score);
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ResultList_cvbResultListGetBestSampleScore(
    JNIEnv* env, jclass, jlong h, jint index, jint modality, jint instance, jobject sampleId, jobject score) {
  return runNative<jboolean>(env, "cvbResultListGetBestSampleScore", [&](Call& call) {
    LongOut sample(call, sampleId, "sampleId");
    FloatOut best(call, score, "score");
    return commitIf(cvbResultListGetBestSampleScore(probeResultListOf(h), indexOf(index), modality, instance, &sample, &best),
                    best, sample);
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ResultList_cvbResultListNumberInstances(JNIEnv* env, jclass,
                                                                                               jlong h, jint index,
                                                                                               jint modality,
                                                                                               jobject out) {
  return runNative<jboolean>(env, "cvbResultListNumberInstances", [&](Call& call) {
    IntOut count(call, out, "out");
    return commitIf(cvbResultListNumberInstances(probeResultListOf(h), indexOf(index), modality, &count), count);
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ResultList_cvbResultListGetInstance(
    JNIEnv* env, jclass, jlong h, jint index, jint modality, jint instanceIndex, jobject out) {
  return runNative<jboolean>(env, "cvbResultListGetInstance", [&](Call& call) {
    IntOut instance(call, out, "out");
    return commitIf(
        cvbResultListGetInstance(probeResultListOf(h), indexOf(index), modality, indexOf(instanceIndex), &instance), instance);
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ResultList_cvbResultListNumberSamples(
    JNIEnv* env, jclass, jlong h, jint index, jint modality, jint instance, jobject out) {
  return runNative<jboolean>(env, "cvbResultListNumberSamples", [&](Call& call) {
    IntOut count(call, out, "out");
    return commitIf(cvbResultListNumberSamples(probeResultListOf(h), indexOf(index), modality, instance, &count), count);
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ResultList_cvbResultListGetSampleId(
    JNIEnv* env, jclass, jlong h, jint index, jint modality, jint instance, jint sampleIndex, jobject out) {
  return runNative<jboolean>(env, "cvbResultListGetSampleId", [&](Call& call) {
    LongOut sampleId(call, out, "out");
    return commitIf(
        cvbResultListGetSampleId(probeResultListOf(h), indexOf(index), modality, instance, indexOf(sampleIndex), &sampleId),
        sampleId);
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ResultList_cvbResultListGetSampleScore(
    JNIEnv* env, jclass, jlong h, jint index, jint modality, jint instance, jlong sampleId, jobject out) {
  return runNative<jboolean>(env, "cvbResultListGetSampleScore", [&](Call& call) {
    FloatOut score(call, out, "out");
    return commitIf(cvbResultListGetSampleScore(probeResultListOf(h), indexOf(index), modality, instance,
                                                static_cast<std::uint64_t>(sampleId), &score),
                    score);
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ResultList_cvbResultListGetAlgorithmScore(
    JNIEnv* env, jclass, jlong h, jint index, jint modality, jint instance, jlong sampleId, jint algorithm,
    jobject out) {
  return runNative<jboolean>(env, "cvbResultListGetAlgorithmScore", [&](Call& call) {
    FloatOut score(call, out, "out");
    return commitIf(cvbResultListGetAlgorithmScore(probeResultListOf(h), indexOf(index), modality, instance,
                                                   static_cast<std::uint64_t>(sampleId), algorithm, &score),
                    score);
  });
}

JNIEXPORT jbyteArray JNICALL Java_com_kovrel_sdk_corvana_ResultList_cvbResultListGetSID(JNIEnv* env, jclass, jlong h,
                                                                                        jint index) {
  return runNative<jbyteArray>(env, "cvbResultListGetSID", [&](Call& call) {
    int size = 0;
    const bool known = cvbResultListGetSIDSize(probeResultListOf(h), indexOf(index), &size);
    return sidArray(call, known, size, [&](char* bufferA, int* sizeA) {
      return cvbResultListGetSID(probeResultListOf(h), indexOf(index), bufferA, sizeA);
    });
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ResultList_cvbResultListToString(JNIEnv* env, jclass, jlong h,
                                                                                        jlong blob) {
  return listText(env, "cvbResultListToString", cvbResultListToString, h, blob);
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ResultList_cvbResultListToCsvString(JNIEnv* env, jclass,
                                                                                           jlong h, jlong blob) {
  return listText(env, "cvbResultListToCsvString", cvbResultListToCsvString, h, blob);
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ResultList_cvbProbeAnalysisGetXmlFormatedResultString(
    JNIEnv* env, jclass, jlong h, jlong blob) {
  return listText(env, "cvbProbeAnalysisGetXmlFormatedResultString", cvbProbeAnalysisGetXmlFormatedResultString, h,
                  blob);
}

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
