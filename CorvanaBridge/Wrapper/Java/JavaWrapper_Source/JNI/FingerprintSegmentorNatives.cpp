// Natives of class FingerprintSegmentor.
#include "CorvanaBridge.h"
#include "NativeFrame.h"
#include "com_kovrel_sdk_corvana_FingerprintSegmentor.h"

#include <string>
#include <vector>

using namespace cvjni;

namespace {

// The flat C segmentation writes up to four fingers' handles and values
// without being told the arrays' lengths.
constexpr std::size_t slapFingersC = 4;

template <class Handle>
std::vector<Handle> fourHandles(const Call& callA, jlongArray arrayA, const char* argumentA) {
  const auto values = longElements(callA, arrayA);
  if (!values) callA.refuse(argumentA, "is null");
  if (values->size() < slapFingersC)
    callA.refuse(argumentA, "has " + std::to_string(values->size()) + " elements, fewer than the 4 a slap can give");
  std::vector<Handle> handles;
  for (jlong value : *values) handles.push_back(handleOf<Handle>(value));
  return handles;
}

}  // namespace

extern "C" {

JNIEXPORT jlong JNICALL Java_com_kovrel_sdk_corvana_FingerprintSegmentor_cvbCreateFingerprintSegmentor(JNIEnv* env,
                                                                                                      jclass) {
  return runNative<jlong>(env, "cvbCreateFingerprintSegmentor",
                          [&](Call&) { return longOf(cvbCreateFingerprintSegmentor()); });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_FingerprintSegmentor_cvbDestroyFingerprintSegmentor(JNIEnv* env,
                                                                                                          jclass,
                                                                                                          jlong h) {
  return runNative<jboolean>(env, "cvbDestroyFingerprintSegmentor",
                             [&](Call&) { return destroyCopy(cvbDestroyFingerprintSegmentor, h); });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_FingerprintSegmentor_cvbFingerprintSegmentorInit(JNIEnv* env,
                                                                                                       jclass,
                                                                                                       jlong h) {
  return runNative<jboolean>(env, "cvbFingerprintSegmentorInit", [&](Call&) {
    return booleanOf(cvbFingerprintSegmentorInit(handleOf<CvbFingerprintSegmentorHandle>(h)));
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_FingerprintSegmentor_cvbFingerprintSegmentorCheckQuality(
    JNIEnv* env, jclass, jlong h, jlong image, jlong imageDescriptor) {
  return runNative<jboolean>(env, "cvbFingerprintSegmentorCheckQuality", [&](Call&) {
    return booleanOf(cvbFingerprintSegmentorCheckQuality(handleOf<CvbFingerprintSegmentorHandle>(h),
                                                         handleOf<CvbImageHandle>(image),
                                                         handleOf<CvbImageDescriptorHandle>(imageDescriptor)));
  });
}

// The three Integers are written back whether the call succeeds or not, and
// perFinger receives the per-finger values.
JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_FingerprintSegmentor_cvbFingerprintSegmentorSegment(
    JNIEnv* env, jclass, jlong h, jlong slapImage, jlong imageDescriptor, jobject fingerCount, jlongArray positions,
    jlongArray fingerImages, jint resolution, jobject firstResult, jobject secondResult, jintArray perFinger,
    jint valueCount, jintArray values) {
  return runNative<jboolean>(env, "cvbFingerprintSegmentorSegment", [&](Call& call) {
    const Wrapper<jint> countWrapper(call, fingerCount, "fingerCount", WrapperUse::write);
    const Wrapper<jint> firstWrapper(call, firstResult, "firstResult", WrapperUse::write);
    const Wrapper<jint> secondWrapper(call, secondResult, "secondResult", WrapperUse::write);
    auto positionHandles = fourHandles<CvbFingerprintPositionHandle>(call, positions, "positions");
    auto imageHandles = fourHandles<CvbImageHandle>(call, fingerImages, "fingerImages");
    auto perFingerValues = intElements(call, perFinger);
    if (!perFingerValues) call.refuse("perFinger", "is null");
    if (perFingerValues->size() < slapFingersC)
      call.refuse("perFinger", "has " + std::to_string(perFingerValues->size()) + " elements, fewer than 4");
    const auto listed = intElements(call, values);
    requireCountWithin(call, valueCount, listed ? listed->size() : 0, "valueCount");
    if (std::size_t(valueCount) > slapFingersC) call.refuse("valueCount", "(" + std::to_string(valueCount) + ") is above 4");

    int count = countWrapper.read(), first = firstWrapper.read(), second = secondWrapper.read();
    const bool ok = cvbFingerprintSegmentorSegment(
        handleOf<CvbFingerprintSegmentorHandle>(h), handleOf<CvbImageHandle>(slapImage),
        handleOf<CvbImageDescriptorHandle>(imageDescriptor), &count, positionHandles.data(), imageHandles.data(),
        resolution, &first, &second, perFingerValues->data(), valueCount, listed ? listed->data() : nullptr);
    countWrapper.write(count);
    firstWrapper.write(first);
    secondWrapper.write(second);
    env->SetIntArrayRegion(perFinger, 0, jsize(perFingerValues->size()), perFingerValues->data());
    call.checkPending();
    return booleanOf(ok);
  });
}

}  // extern "C"
