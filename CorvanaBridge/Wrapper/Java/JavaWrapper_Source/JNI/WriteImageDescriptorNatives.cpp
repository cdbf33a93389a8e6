// Natives of class WriteImageDescriptor.
#include "CorvanaBridge.h"
#include "NativeFrame.h"
#include "com_kovrel_sdk_corvana_WriteImageDescriptor.h"

using namespace cvjni;

namespace {

// A setting for one image format.
template <class V, class J>
jboolean setForFormat(JNIEnv* envA, const char* nativeA, bool (*setA)(CvbWriteImageDescriptorHandle, int, V),
                      jlong handleA, jint formatA, J valueA) {
  // V is deduced from the setter and J from the Java argument, so the cast converts to exactly
  // what the C function takes: a jint quality becomes unsigned, a jfloat ratio stays float.
  return runNative<jboolean>(envA, nativeA, [&](Call&) {
    return booleanOf(setA(handleOf<CvbWriteImageDescriptorHandle>(handleA), formatA, static_cast<V>(valueA)));
  });
}

}  // namespace

extern "C" {

// The new handle holds one reference, which the Java side owns through the returned number and
// must give back through the destroy native.
JNIEXPORT jlong JNICALL Java_com_kovrel_sdk_corvana_WriteImageDescriptor_cvbCreateWriteImageDescriptor(JNIEnv* env,
                                                                                                       jclass) {
  return runNative<jlong>(env, "cvbCreateWriteImageDescriptor",
                          [&](Call&) { return longOf(cvbCreateWriteImageDescriptor()); });
}

// The handle arrives by value, so the C function can clear only a native copy of it. The Java
// object's own number stays as it was and must not be used after a successful destroy.
JNIEXPORT jboolean JNICALL
Java_com_kovrel_sdk_corvana_WriteImageDescriptor_cvbDestroyWriteImageDescriptor(JNIEnv* env, jclass, jlong h) {
  return runNative<jboolean>(env, "cvbDestroyWriteImageDescriptor",
                             [&](Call&) { return destroyCopy(cvbDestroyWriteImageDescriptor, h); });
}

// The format decides the meaning: for 0 the value is the JPEG quality, for 1 it is divided by 100
// and becomes the JPEG 2000 fraction, so 85 is stored as 0.85. Other formats are refused with code
// 400.
JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_WriteImageDescriptor_cvbWriteImageDescriptorSetCompressionQuality(
    JNIEnv* env, jclass, jlong h, jint format, jint quality) {
  return setForFormat(env, "cvbWriteImageDescriptorSetCompressionQuality",
                      cvbWriteImageDescriptorSetCompressionQuality, h, format, quality);
}

// WSQ only (format 6). A larger ratio means a smaller file: the default 2 gives a bit rate of
// 11.25 / 2 = 5.625.
JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_WriteImageDescriptor_cvbWriteImageDescriptorSetCompressionRatio(
    JNIEnv* env, jclass, jlong h, jint format, jfloat ratio) {
  return setForFormat(env, "cvbWriteImageDescriptorSetCompressionRatio", cvbWriteImageDescriptorSetCompressionRatio,
                      h, format, ratio);
}

// JPEG 2000 only (format 1). It writes the same setting as the quality native does for that
// format, so the later call wins; 0.8 here equals quality 80 there.
JNIEXPORT jboolean JNICALL
Java_com_kovrel_sdk_corvana_WriteImageDescriptor_cvbWriteImageDescriptorSetCompressionFraction(JNIEnv* env, jclass,
                                                                                               jlong h, jint format,
                                                                                               jfloat fraction) {
  return setForFormat(env, "cvbWriteImageDescriptorSetCompressionFraction",
                      cvbWriteImageDescriptorSetCompressionFraction, h, format, fraction);
}

// Accepted for format 0 only, and used when a JPEG token is written, not by the ordinary JPEG
// writer.
JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_WriteImageDescriptor_cvbWriteImageDescriptorSetNumberOfRegions(
    JNIEnv* env, jclass, jlong h, jint format, jint regions) {
  return setForFormat(env, "cvbWriteImageDescriptorSetNumberOfRegions", cvbWriteImageDescriptorSetNumberOfRegions, h,
                      format, regions);
}

// Also a JPEG token setting for format 0; it starts at 51200 bytes in a new descriptor.
JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_WriteImageDescriptor_cvbWriteImageDescriptorSetMaximumDataSize(
    JNIEnv* env, jclass, jlong h, jint format, jint bytes) {
  return setForFormat(env, "cvbWriteImageDescriptorSetMaximumDataSize", cvbWriteImageDescriptorSetMaximumDataSize, h,
                      format, bytes);
}

// PNG is implied, so there is no format to pass and the call goes through setOne instead of
// setForFormat. Levels outside 0 to 9 fail with code 1.
JNIEXPORT jboolean JNICALL
Java_com_kovrel_sdk_corvana_WriteImageDescriptor_cvbWriteImageDescriptorSetPngCompressionLevel(JNIEnv* env, jclass,
                                                                                               jlong h, jint level) {
  return setOne(env, "cvbWriteImageDescriptorSetPngCompressionLevel", cvbWriteImageDescriptorSetPngCompressionLevel, h,
                level);
}

}  // extern "C"
