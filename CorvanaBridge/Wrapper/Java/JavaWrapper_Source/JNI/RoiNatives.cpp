// Natives of class Roi.
#include "CorvanaBridge.h"
#include "NativeFrame.h"
#include "com_kovrel_sdk_corvana_Roi.h"

using namespace cvjni;

extern "C" {

JNIEXPORT jlong JNICALL Java_com_kovrel_sdk_corvana_Roi_cvbCreateRoi(JNIEnv* env, jclass) {
  return runNative<jlong>(env, "cvbCreateRoi", [&](Call&) { return longOf(cvbCreateRoi()); });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_Roi_cvbDestroyRoi(JNIEnv* env, jclass, jlong h) {
  return runNative<jboolean>(env, "cvbDestroyRoi", [&](Call&) { return destroyCopy(cvbDestroyRoi, h); });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_Roi_cvbRoiSetLeft(JNIEnv* env, jclass, jlong h, jint value) {
  return setOne(env, "cvbRoiSetLeft", cvbRoiSetLeft, h, value);
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_Roi_cvbRoiSetTop(JNIEnv* env, jclass, jlong h, jint value) {
  return setOne(env, "cvbRoiSetTop", cvbRoiSetTop, h, value);
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_Roi_cvbRoiSetWidth(JNIEnv* env, jclass, jlong h, jint value) {
  return setOne(env, "cvbRoiSetWidth", cvbRoiSetWidth, h, value);
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_Roi_cvbRoiSetHeight(JNIEnv* env, jclass, jlong h, jint value) {
  return setOne(env, "cvbRoiSetHeight", cvbRoiSetHeight, h, value);
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_Roi_cvbRoiGetLeft(JNIEnv* env, jclass, jlong h, jobject out) {
  return getOne(env, "cvbRoiGetLeft", cvbRoiGetLeft, h, out);
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_Roi_cvbRoiGetTop(JNIEnv* env, jclass, jlong h, jobject out) {
  return getOne(env, "cvbRoiGetTop", cvbRoiGetTop, h, out);
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_Roi_cvbRoiGetWidth(JNIEnv* env, jclass, jlong h, jobject out) {
  return getOne(env, "cvbRoiGetWidth", cvbRoiGetWidth, h, out);
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_Roi_cvbRoiGetHeight(JNIEnv* env, jclass, jlong h, jobject out) {
  return getOne(env, "cvbRoiGetHeight", cvbRoiGetHeight, h, out);
}

}  // extern "C"
