// Natives of classes ImageDescriptor and ImageDescriptorList.
#include "CorvanaBridge.h"
#include "NativeFrame.h"
#include "com_kovrel_sdk_corvana_ImageDescriptor.h"
#include "com_kovrel_sdk_corvana_ImageDescriptorList.h"

using namespace cvjni;

namespace {

CvbImageDescriptorHandle descriptorOf(jlong valueA) { return handleOf<CvbImageDescriptorHandle>(valueA); }

}  // namespace

extern "C" {

JNIEXPORT jlong JNICALL Java_com_kovrel_sdk_corvana_ImageDescriptor_cvbCreateImageDescriptor(JNIEnv* env, jclass) {
  return runNative<jlong>(env, "cvbCreateImageDescriptor", [&](Call&) { return longOf(cvbCreateImageDescriptor()); });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ImageDescriptor_cvbDestroyImageDescriptor(JNIEnv* env, jclass, jlong h) {
  return runNative<jboolean>(env, "cvbDestroyImageDescriptor",
                             [&](Call&) { return destroyCopy(cvbDestroyImageDescriptor, h); });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ImageDescriptor_cvbImageDescriptorGetModality(JNIEnv* env, jclass, jlong h, jobject out) {
  return getOne(env, "cvbImageDescriptorGetModality", cvbImageDescriptorGetModality, h, out);
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ImageDescriptor_cvbImageDescriptorGetInstance(JNIEnv* env, jclass, jlong h, jobject out) {
  return getOne(env, "cvbImageDescriptorGetInstance", cvbImageDescriptorGetInstance, h, out);
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ImageDescriptor_cvbImageDescriptorGetDPI(JNIEnv* env, jclass, jlong h, jobject out) {
  return getOne(env, "cvbImageDescriptorGetDPI", cvbImageDescriptorGetDPI, h, out);
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ImageDescriptor_cvbImageDescriptorGetQualityProfile(JNIEnv* env, jclass, jlong h, jobject out) {
  return getOne(env, "cvbImageDescriptorGetQualityProfile", cvbImageDescriptorGetQualityProfile, h, out);
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ImageDescriptor_cvbImageDescriptorGetStatus(JNIEnv* env, jclass, jlong h, jobject out) {
  return getOne(env, "cvbImageDescriptorGetStatus", cvbImageDescriptorGetStatus, h, out);
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ImageDescriptor_cvbImageDescriptorGetMaxMinutiaCount(JNIEnv* env, jclass, jlong h, jobject out) {
  return getOne(env, "cvbImageDescriptorGetMaxMinutiaCount", cvbImageDescriptorGetMaxMinutiaCount, h, out);
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ImageDescriptor_cvbImageDescriptorGetImpressionType(JNIEnv* env, jclass, jlong h, jobject out) {
  return getOne(env, "cvbImageDescriptorGetImpressionType", cvbImageDescriptorGetImpressionType, h, out);
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ImageDescriptor_cvbImageDescriptorGetYouthFlag(JNIEnv* env, jclass, jlong h, jobject out) {
  return getOne(env, "cvbImageDescriptorGetYouthFlag", cvbImageDescriptorGetYouthFlag, h, out);
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ImageDescriptor_cvbImageDescriptorGetFingerPalmRotationTolerance(JNIEnv* env, jclass, jlong h, jobject out) {
  return getOne(env, "cvbImageDescriptorGetFingerPalmRotationTolerance", cvbImageDescriptorGetFingerPalmRotationTolerance, h, out);
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ImageDescriptor_cvbImageDescriptorGetEnableLandmarkModification(JNIEnv* env, jclass, jlong h, jobject out) {
  return getOne(env, "cvbImageDescriptorGetEnableLandmarkModification", cvbImageDescriptorGetEnableLandmarkModification, h, out);
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ImageDescriptor_cvbImageDescriptorGetSlapAlgorithm(JNIEnv* env, jclass, jlong h, jobject out) {
  return getOne(env, "cvbImageDescriptorGetSlapAlgorithm", cvbImageDescriptorGetSlapAlgorithm, h, out);
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ImageDescriptor_cvbImageDescriptorSetModality(JNIEnv* env, jclass, jlong h, jint value) {
  return setOne(env, "cvbImageDescriptorSetModality", cvbImageDescriptorSetModality, h, value);
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ImageDescriptor_cvbImageDescriptorSetInstance(JNIEnv* env, jclass, jlong h, jint value) {
  return setOne(env, "cvbImageDescriptorSetInstance", cvbImageDescriptorSetInstance, h, value);
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ImageDescriptor_cvbImageDescriptorSetDPI(JNIEnv* env, jclass, jlong h, jint value) {
  return setOne(env, "cvbImageDescriptorSetDPI", cvbImageDescriptorSetDPI, h, value);
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ImageDescriptor_cvbImageDescriptorSetQualityProfile(JNIEnv* env, jclass, jlong h, jint value) {
  return setOne(env, "cvbImageDescriptorSetQualityProfile", cvbImageDescriptorSetQualityProfile, h, value);
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ImageDescriptor_cvbImageDescriptorSetMaxMinutiaCount(JNIEnv* env, jclass, jlong h, jint value) {
  return setOne(env, "cvbImageDescriptorSetMaxMinutiaCount", cvbImageDescriptorSetMaxMinutiaCount, h, value);
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ImageDescriptor_cvbImageDescriptorSetImpressionType(JNIEnv* env, jclass, jlong h, jint value) {
  return setOne(env, "cvbImageDescriptorSetImpressionType", cvbImageDescriptorSetImpressionType, h, value);
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ImageDescriptor_cvbImageDescriptorSetFingerPalmRotationTolerance(JNIEnv* env, jclass, jlong h, jint value) {
  return setOne(env, "cvbImageDescriptorSetFingerPalmRotationTolerance", cvbImageDescriptorSetFingerPalmRotationTolerance, h, value);
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ImageDescriptor_cvbImageDescriptorSetSlapAlgorithm(JNIEnv* env, jclass, jlong h, jint value) {
  return setOne(env, "cvbImageDescriptorSetSlapAlgorithm", cvbImageDescriptorSetSlapAlgorithm, h, value);
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ImageDescriptor_cvbImageDescriptorSetIrisOutputISOImageType(JNIEnv* env, jclass, jlong h, jint value) {
  return setOne(env, "cvbImageDescriptorSetIrisOutputISOImageType", cvbImageDescriptorSetIrisOutputISOImageType, h, value);
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ImageDescriptor_cvbImageDescriptorSetYouthFlag(JNIEnv* env, jclass, jlong h, jboolean value) {
  return setOne(env, "cvbImageDescriptorSetYouthFlag", cvbImageDescriptorSetYouthFlag, h, value ? 1 : 0);
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ImageDescriptor_cvbImageDescriptorSetEnableLandmarkModification(JNIEnv* env, jclass, jlong h, jboolean value) {
  return setOne(env, "cvbImageDescriptorSetEnableLandmarkModification", cvbImageDescriptorSetEnableLandmarkModification, h, value ? 1 : 0);
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ImageDescriptor_cvbImageDescriptorGetManualLandmarkList(JNIEnv* env, jclass, jlong h, jobject out) {
  return runNative<jboolean>(env, "cvbImageDescriptorGetManualLandmarkList", [&](Call& call) {
    InOutHandle<CvbLandmarkListHandle> result(call, out, "out");
    return commitIf(cvbImageDescriptorGetManualLandmarkList(descriptorOf(h), &result), result);
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ImageDescriptor_cvbImageDescriptorGetAutoLandmarkList(JNIEnv* env, jclass, jlong h, jobject landmarkList) {
  return runNative<jboolean>(env, "cvbImageDescriptorGetAutoLandmarkList", [&](Call& call) {
    InOutHandle<CvbLandmarkListHandle> result(call, landmarkList, "landmarkList");
    return commitIf(cvbImageDescriptorGetAutoLandmarkList(descriptorOf(h), &result), result);
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ImageDescriptor_cvbImageDescriptorGetQuality(JNIEnv* env, jclass, jlong h, jobject quality) {
  return runNative<jboolean>(env, "cvbImageDescriptorGetQuality", [&](Call& call) {
    InOutHandle<CvbQualityHandle> result(call, quality, "quality");
    return commitIf(cvbImageDescriptorGetQuality(descriptorOf(h), &result), result);
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ImageDescriptor_cvbImageDescriptorGetIrisOutputISOImage(JNIEnv* env, jclass, jlong h, jobject out) {
  return runNative<jboolean>(env, "cvbImageDescriptorGetIrisOutputISOImage", [&](Call& call) {
    InOutHandle<CvbImageHandle> result(call, out, "out");
    return commitIf(cvbImageDescriptorGetIrisOutputISOImage(descriptorOf(h), &result), result);
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ImageDescriptor_cvbImageDescriptorSetRqMNativeTemplate(JNIEnv* env, jclass, jlong h, jlong blob) {
  return runNative<jboolean>(env, "cvbImageDescriptorSetRqMNativeTemplate",
                             [&](Call&) { return booleanOf(cvbImageDescriptorSetRqMNativeTemplate(descriptorOf(h), handleOf<CvbBlobHandle>(blob))); });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ImageDescriptor_cvbImageDescriptorSetRqMNativeTemplateBlock(JNIEnv* env, jclass, jlong h, jlong blob) {
  return runNative<jboolean>(env, "cvbImageDescriptorSetRqMNativeTemplateBlock",
                             [&](Call&) { return booleanOf(cvbImageDescriptorSetRqMNativeTemplateBlock(descriptorOf(h), handleOf<CvbBlobHandle>(blob))); });
}
// A count below 0 or above the array is refused; 0 passes no list (clears it).
JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ImageDescriptor_cvbImageDescriptorSetAlgorithms(
    JNIEnv* env, jclass, jlong h, jintArray algorithms, jint count) {
  return runNative<jboolean>(env, "cvbImageDescriptorSetAlgorithms", [&](Call& call) {
    const auto elements = intElements(call, algorithms);
    requireCountWithin(call, count, elements ? elements->size() : 0, "count");
    return booleanOf(cvbImageDescriptorSetAlgorithms(descriptorOf(h), count > 0 ? elements->data() : nullptr, count));
  });
}

JNIEXPORT jintArray JNICALL Java_com_kovrel_sdk_corvana_ImageDescriptor_cvbImageDescriptorGetAlgorithms(
    JNIEnv* env, jclass, jlong h, jobject count) {
  return runNative<jintArray>(env, "cvbImageDescriptorGetAlgorithms", [&](Call& call) -> jintArray {
    IntOut countOut(call, count, "count");
    const int* list = nullptr;
    if (!cvbImageDescriptorGetAlgorithms(descriptorOf(h), &list, &countOut)) return nullptr;
    const std::size_t size = countOut.value() > 0 && list != nullptr ? static_cast<std::size_t>(countOut.value()) : 0;
    jintArray result = newIntArray(call, list, size);
    countOut.commit();
    return result;
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ImageDescriptor_cvbImageDescriptorSetManualLandmarkList(
    JNIEnv* env, jclass, jlong h, jlong landmarkList) {
  return runNative<jboolean>(env, "cvbImageDescriptorSetManualLandmarkList", [&](Call&) {
    CvbLandmarkListHandle copy = handleOf<CvbLandmarkListHandle>(landmarkList);
    return booleanOf(cvbImageDescriptorSetManualLandmarkList(descriptorOf(h), &copy));
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ImageDescriptor_cvbImageDescriptorSetFingerPalmRotationAngle(
    JNIEnv* env, jclass, jlong h, jint angle, jint angleInfo) {
  return runNative<jboolean>(env, "cvbImageDescriptorSetFingerPalmRotationAngle", [&](Call&) {
    return booleanOf(cvbImageDescriptorSetFingerPalmRotationAngle(descriptorOf(h), angle, angleInfo));
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ImageDescriptor_cvbImageDescriptorGetFingerPalmRotationAngle(
    JNIEnv* env, jclass, jlong h, jobject angle, jobject angleInfo) {
  return runNative<jboolean>(env, "cvbImageDescriptorGetFingerPalmRotationAngle", [&](Call& call) {
    IntOut angleOut(call, angle, "angle");
    IntOut infoOut(call, angleInfo, "angleInfo");
    return commitIf(cvbImageDescriptorGetFingerPalmRotationAngle(descriptorOf(h), &angleOut, &infoOut), angleOut,
                    infoOut);
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ImageDescriptor_cvbImageDescriptorSetStandardTemplate(
    JNIEnv* env, jclass, jlong h, jlong blob, jint standardType) {
  return runNative<jboolean>(env, "cvbImageDescriptorSetStandardTemplate", [&](Call&) {
    return booleanOf(cvbImageDescriptorSetStandardTemplate(descriptorOf(h), handleOf<CvbBlobHandle>(blob),
                                                           static_cast<unsigned>(standardType)));
  });
}

JNIEXPORT jlong JNICALL Java_com_kovrel_sdk_corvana_ImageDescriptorList_cvbCreateImageDescriptorList(JNIEnv* env,
                                                                                                     jclass) {
  return runNative<jlong>(env, "cvbCreateImageDescriptorList",
                          [&](Call&) { return longOf(cvbCreateImageDescriptorList()); });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ImageDescriptorList_cvbDestroyImageDescriptorList(JNIEnv* env,
                                                                                                         jclass,
                                                                                                         jlong h) {
  return runNative<jboolean>(env, "cvbDestroyImageDescriptorList",
                             [&](Call&) { return destroyCopy(cvbDestroyImageDescriptorList, h); });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ImageDescriptorList_cvbImageDescriptorListGetSize(JNIEnv* env,
                                                                                                         jclass,
                                                                                                         jlong h,
                                                                                                         jobject out) {
  return getOne(env, "cvbImageDescriptorListGetSize", cvbImageDescriptorListGetSize, h, out);
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ImageDescriptorList_cvbImageDescriptorListAt(
    JNIEnv* env, jclass, jlong h, jint index, jobject descriptor) {
  return runNative<jboolean>(env, "cvbImageDescriptorListAt", [&](Call& call) {
    InOutHandle<CvbImageDescriptorHandle> result(call, descriptor, "descriptor");
    return commitIf(cvbImageDescriptorListAt(handleOf<CvbImageDescriptorListHandle>(h), index, &result), result);
  });
}

}  // extern "C"
