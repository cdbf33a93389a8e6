// Natives of class StandardFaceImageGenerator.
#include "CorvanaBridge.h"
#include "NativeFrame.h"
#include "com_kovrel_sdk_corvana_StandardFaceImageGenerator.h"

using namespace cvjni;

namespace {
CvbStandardImageCreatorHandle imageCreatorOf(jlong handleA) { return handleOf<CvbStandardImageCreatorHandle>(handleA); }
}  // namespace

extern "C" {

JNIEXPORT jlong JNICALL
Java_com_kovrel_sdk_corvana_StandardFaceImageGenerator_cvbCreateStandardImageCreator(JNIEnv* env, jclass) {
  return runNative<jlong>(env, "cvbCreateStandardImageCreator",
                          [&](Call&) { return longOf(cvbCreateStandardImageCreator()); });
}

JNIEXPORT jboolean JNICALL
Java_com_kovrel_sdk_corvana_StandardFaceImageGenerator_cvbDestroyStandardImageCreator(JNIEnv* env, jclass, jlong h) {
  return runNative<jboolean>(env, "cvbDestroyStandardImageCreator",
                             [&](Call&) { return destroyCopy(cvbDestroyStandardImageCreator, h); });
}

// The flat C function takes the modality only; the second value is not passed.
JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_StandardFaceImageGenerator_cvbStandardImageCreatorInit(
    JNIEnv* env, jclass, jlong h, jint modality, jint) {
  return runNative<jboolean>(env, "cvbStandardImageCreatorInit", [&](Call&) {
    return booleanOf(cvbStandardImageCreatorInit(imageCreatorOf(h), modality));
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_StandardFaceImageGenerator_cvbStandardImageCreatorSetParameter(
    JNIEnv* env, jclass, jlong h, jint parameter, jfloat value) {
  return runNative<jboolean>(env, "cvbStandardImageCreatorSetParameter", [&](Call&) {
    return booleanOf(cvbStandardImageCreatorSetParameter(imageCreatorOf(h), parameter, value));
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_StandardFaceImageGenerator_cvbStandardImageCreatorGetParameter(
    JNIEnv* env, jclass, jlong h, jint parameter, jobject out) {
  return runNative<jboolean>(env, "cvbStandardImageCreatorGetParameter", [&](Call& call) {
    FloatOut value(call, out, "out");
    return commitIf(cvbStandardImageCreatorGetParameter(imageCreatorOf(h), parameter, &value), value);
  });
}

JNIEXPORT jboolean JNICALL
Java_com_kovrel_sdk_corvana_StandardFaceImageGenerator_cvbStandardImageCreatorCreateStandardImage(
    JNIEnv* env, jclass, jlong h, jlong image, jlong imageDescriptor, jlong outputImage, jlong outputImageDescriptor,
    jint imageType) {
  return runNative<jboolean>(env, "cvbStandardImageCreatorCreateStandardImage", [&](Call&) {
    return booleanOf(cvbStandardImageCreatorCreateStandardImage(
        imageCreatorOf(h), handleOf<CvbImageHandle>(image), handleOf<CvbImageDescriptorHandle>(imageDescriptor),
        handleOf<CvbImageHandle>(outputImage), handleOf<CvbImageDescriptorHandle>(outputImageDescriptor), imageType));
  });
}

JNIEXPORT jboolean JNICALL
Java_com_kovrel_sdk_corvana_StandardFaceImageGenerator_cvbStandardImageCreatorCalculateCropCoordinates(
    JNIEnv* env, jclass, jlong h, jlong image, jlong imageDescriptor, jlong roi, jint imageType) {
  return runNative<jboolean>(env, "cvbStandardImageCreatorCalculateCropCoordinates", [&](Call&) {
    return booleanOf(cvbStandardImageCreatorCalculateCropCoordinates(
        imageCreatorOf(h), handleOf<CvbImageHandle>(image), handleOf<CvbImageDescriptorHandle>(imageDescriptor),
        handleOf<CvbRoiHandle>(roi), imageType));
  });
}

JNIEXPORT jboolean JNICALL
Java_com_kovrel_sdk_corvana_StandardFaceImageGenerator_cvbStandardImageCreatorPerformImageChecks(
    JNIEnv* env, jclass, jlong h, jlong image, jlong imageDescriptor) {
  return runNative<jboolean>(env, "cvbStandardImageCreatorPerformImageChecks", [&](Call&) {
    return booleanOf(cvbStandardImageCreatorPerformImageChecks(imageCreatorOf(h), handleOf<CvbImageHandle>(image),
                                                               handleOf<CvbImageDescriptorHandle>(imageDescriptor)));
  });
}

}  // extern "C"
