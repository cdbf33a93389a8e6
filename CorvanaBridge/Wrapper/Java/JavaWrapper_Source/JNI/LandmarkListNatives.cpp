// Natives of class LandmarkList.
#include "CorvanaBridge.h"
#include "NativeFrame.h"
#include "com_kovrel_sdk_corvana_LandmarkList.h"

using namespace cvjni;

namespace {

CvbLandmarkListHandle landmarkListOf(jlong valueA) { return handleOf<CvbLandmarkListHandle>(valueA); }

jboolean getLandmark(JNIEnv* envA, const char* nativeA, bool (*getA)(CvbLandmarkListHandle, int, int*, int*, int*),
                     jlong handleA, jint indexA, jobject xA, jobject yA, jobject typeA) {
  return runNative<jboolean>(envA, nativeA, [&](Call& call) {
    IntOut x(call, xA, "x");
    IntOut y(call, yA, "y");
    IntOut type(call, typeA, "type");
    return commitIf(getA(landmarkListOf(handleA), indexA, &x, &y, &type), x, y, type);
  });
}

}  // namespace

extern "C" {

JNIEXPORT jlong JNICALL Java_com_kovrel_sdk_corvana_LandmarkList_cvbCreateLandmarkListHandle(JNIEnv* env, jclass) {
  return runNative<jlong>(env, "cvbCreateLandmarkListHandle",
                          [&](Call&) { return longOf(cvbCreateLandmarkListHandle()); });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_LandmarkList_cvbDestroyLandmarkListHandle(JNIEnv* env, jclass,
                                                                                                 jlong h) {
  return runNative<jboolean>(env, "cvbDestroyLandmarkListHandle",
                             [&](Call&) { return destroyCopy(cvbDestroyLandmarkListHandle, h); });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_LandmarkList_cvbLandmarkListAddFaceLandmark(
    JNIEnv* env, jclass, jlong h, jint x, jint y, jobject type) {
  return runNative<jboolean>(env, "cvbLandmarkListAddFaceLandmark", [&](Call& call) {
    const jint landmarkType = readWrapper<jint>(call, type, "type");
    return booleanOf(cvbLandmarkListAddFaceLandmark(landmarkListOf(h), x, y, landmarkType));
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_LandmarkList_cvbLandmarkListGetFaceLandmark(
    JNIEnv* env, jclass, jlong h, jint index, jobject x, jobject y, jobject type) {
  return getLandmark(env, "cvbLandmarkListGetFaceLandmark", cvbLandmarkListGetFaceLandmark, h, index, x, y, type);
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_LandmarkList_cvbLandmarkListGetPosition(
    JNIEnv* env, jclass, jlong h, jint index, jobject x, jobject y, jobject type) {
  return getLandmark(env, "cvbLandmarkListGetPosition", cvbLandmarkListGetPosition, h, index, x, y, type);
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_LandmarkList_cvbLandmarkListGetRadius(
    JNIEnv* env, jclass, jlong h, jint index, jobject radius, jobject type) {
  return runNative<jboolean>(env, "cvbLandmarkListGetRadius", [&](Call& call) {
    IntOut radiusOut(call, radius, "radius");
    IntOut typeOut(call, type, "type");
    return commitIf(cvbLandmarkListGetRadius(landmarkListOf(h), index, &radiusOut, &typeOut), radiusOut, typeOut);
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_LandmarkList_cvbLandmarkListGetNumberOfLandmarks(
    JNIEnv* env, jclass, jlong h, jobject out) {
  return getOne(env, "cvbLandmarkListGetNumberOfLandmarks", cvbLandmarkListGetNumberOfLandmarks, h, out);
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_LandmarkList_cvbLandmarkListGetRollAngle(JNIEnv* env, jclass,
                                                                                                jlong h, jobject out) {
  return getOne(env, "cvbLandmarkListGetRollAngle", cvbLandmarkListGetRollAngle, h, out);
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_LandmarkList_cvbLandmarkListGetEyeDistance(JNIEnv* env, jclass,
                                                                                                  jlong h,
                                                                                                  jobject out) {
  return getOne(env, "cvbLandmarkListGetEyeDistance", cvbLandmarkListGetEyeDistance, h, out);
}

}  // extern "C"
