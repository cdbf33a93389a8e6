// Natives of class Quality.
#include "CorvanaBridge.h"
#include "NativeFrame.h"
#include "com_kovrel_sdk_corvana_Quality.h"

using namespace cvjni;

namespace {

CvbQualityHandle qualityOf(jlong valueA) { return handleOf<CvbQualityHandle>(valueA); }

}  // namespace

extern "C" {

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_Quality_cvbDestroyQuality(JNIEnv* env, jclass, jlong h) {
  return runNative<jboolean>(env, "cvbDestroyQuality", [&](Call&) { return destroyCopy(cvbDestroyQuality, h); });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_Quality_cvbQualityGetOverallQualityResult(JNIEnv* env, jclass,
                                                                                                 jlong h, jobject score,
                                                                                                 jobject passed) {
  return runNative<jboolean>(env, "cvbQualityGetOverallQualityResult", [&](Call& call) {
    FloatOut scoreOut(call, score, "score");
    BoolOut passedOut(call, passed, "passed");
    return commitIf(cvbQualityGetOverallQualityResult(qualityOf(h), &scoreOut, &passedOut), scoreOut, passedOut);
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_Quality_cvbQualityGetNumberOfAppliedQualityChecks(
    JNIEnv* env, jclass, jlong h, jobject out) {
  return getOne(env, "cvbQualityGetNumberOfAppliedQualityChecks", cvbQualityGetNumberOfAppliedQualityChecks, h, out);
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_Quality_cvbQualityGetAppliedQualityResult(
    JNIEnv* env, jclass, jlong h, jint index, jobject checkType, jobject score, jobject passed) {
  return runNative<jboolean>(env, "cvbQualityGetAppliedQualityResult", [&](Call& call) {
    IntOut typeOut(call, checkType, "checkType");
    FloatOut scoreOut(call, score, "score");
    BoolOut passedOut(call, passed, "passed");
    return commitIf(cvbQualityGetAppliedQualityResult(qualityOf(h), index, &typeOut, &scoreOut, &passedOut), scoreOut,
                    passedOut, typeOut);
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_Quality_cvbQualityGetRawQualityResult(
    JNIEnv* env, jclass, jlong h, jint checkType, jobject available, jobject score, jobject rawValue, jobject passed) {
  return runNative<jboolean>(env, "cvbQualityGetRawQualityResult", [&](Call& call) {
    BoolOut availableOut(call, available, "available");
    FloatOut scoreOut(call, score, "score");
    FloatOut rawOut(call, rawValue, "rawValue");
    BoolOut passedOut(call, passed, "passed");
    return commitIf(
        cvbQualityGetRawQualityResult(qualityOf(h), checkType, &availableOut, &scoreOut, &rawOut, &passedOut),
        scoreOut, rawOut, passedOut, availableOut);
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_Quality_cvbQualityGetImage(JNIEnv* env, jclass, jlong h,
                                                                                  jobject image) {
  return runNative<jboolean>(env, "cvbQualityGetImage", [&](Call& call) {
    InOutHandle<CvbImageHandle> qualityImage(call, image, "image");
    return commitIf(cvbQualityGetImage(qualityOf(h), &qualityImage), qualityImage);
  });
}

// The count is the caller's, bounded by the array.
JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_Quality_cvbQualityGetOverall(JNIEnv* env, jclass, jobject mode,
                                                                                    jfloatArray values, jint count,
                                                                                    jobject out) {
  return runNative<jboolean>(env, "cvbQualityGetOverall", [&](Call& call) {
    const jint selector = readWrapper<jint>(call, mode, "mode");
    const auto elements = floatElements(call, values);
    requireCountWithin(call, count, elements ? elements->size() : 0, "count");
    FloatOut overall(call, out, "out");
    const float* data = elements && !elements->empty() ? elements->data() : nullptr;
    return commitIf(cvbQualityGetOverall(selector, data, count, &overall), overall);
  });
}

}  // extern "C"
