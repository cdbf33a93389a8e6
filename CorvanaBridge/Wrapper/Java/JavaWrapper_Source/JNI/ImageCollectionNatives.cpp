// Natives of class ImageCollection.
#include "CorvanaBridge.h"
#include "NativeFrame.h"
#include "com_kovrel_sdk_corvana_ImageCollection.h"

using namespace cvjni;

namespace {

CvbImageCollectionHandle collectionOf(jlong valueA) { return handleOf<CvbImageCollectionHandle>(valueA); }

}  // namespace

extern "C" {

JNIEXPORT jlong JNICALL Java_com_kovrel_sdk_corvana_ImageCollection_cvbCreateImageCollection(JNIEnv* env, jclass) {
  return runNative<jlong>(env, "cvbCreateImageCollection", [&](Call&) { return longOf(cvbCreateImageCollection()); });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ImageCollection_cvbDestroyImageCollection(JNIEnv* env, jclass,
                                                                                                 jlong h) {
  return runNative<jboolean>(env, "cvbDestroyImageCollection",
                             [&](Call&) { return destroyCopy(cvbDestroyImageCollection, h); });
}

// The collection takes both objects over; their Longs read 0 afterwards.
JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ImageCollection_cvbImageCollectionAddImage(
    JNIEnv* env, jclass, jlong h, jlong sampleId, jobject image, jobject imageDescriptor) {
  return runNative<jboolean>(env, "cvbImageCollectionAddImage", [&](Call& call) {
    InOutHandle<CvbImageHandle> imageHandle(call, image, "image");
    InOutHandle<CvbImageDescriptorHandle> descriptor(call, imageDescriptor, "imageDescriptor");
    return commitIf(
        cvbImageCollectionAddImage(collectionOf(h), static_cast<std::uint64_t>(sampleId), &imageHandle, &descriptor),
        imageHandle, descriptor);
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ImageCollection_cvbImageCollectionAddSample(
    JNIEnv* env, jclass, jlong h, jlong sampleId, jobject imageDescriptor) {
  return runNative<jboolean>(env, "cvbImageCollectionAddSample", [&](Call& call) {
    InOutHandle<CvbImageDescriptorHandle> descriptor(call, imageDescriptor, "imageDescriptor");
    return commitIf(cvbImageCollectionAddSample(collectionOf(h), static_cast<std::uint64_t>(sampleId), &descriptor),
                    descriptor);
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ImageCollection_cvbImageCollectionGetImage(
    JNIEnv* env, jclass, jlong h, jint modality, jint instance, jlong sampleId, jobject image) {
  return runNative<jboolean>(env, "cvbImageCollectionGetImage", [&](Call& call) {
    InOutHandle<CvbImageHandle> stored(call, image, "image");
    return commitIf(
        cvbImageCollectionGetImage(collectionOf(h), modality, instance, static_cast<std::uint64_t>(sampleId), &stored),
        stored);
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ImageCollection_cvbImageCollectionGetImageDescriptor(
    JNIEnv* env, jclass, jlong h, jint modality, jint instance, jlong sampleId, jobject imageDescriptor) {
  return runNative<jboolean>(env, "cvbImageCollectionGetImageDescriptor", [&](Call& call) {
    InOutHandle<CvbImageDescriptorHandle> stored(call, imageDescriptor, "imageDescriptor");
    return commitIf(cvbImageCollectionGetImageDescriptor(collectionOf(h), modality, instance,
                                                         static_cast<std::uint64_t>(sampleId), &stored),
                    stored);
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ImageCollection_cvbImageCollectionGetSampleId(
    JNIEnv* env, jclass, jlong h, jint index, jobject modality, jobject instance, jobject sampleId) {
  return runNative<jboolean>(env, "cvbImageCollectionGetSampleId", [&](Call& call) {
    Out<int, jlong> modalityOut(call, modality, "modality");  // sign-extended
    Out<int, jlong> instanceOut(call, instance, "instance");
    LongOut sampleIdOut(call, sampleId, "sampleId");
    return commitIf(cvbImageCollectionGetSampleId(collectionOf(h), index, &modalityOut, &instanceOut, &sampleIdOut),
                    modalityOut, instanceOut, sampleIdOut);
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ImageCollection_cvbImageCollectionGetSize(JNIEnv* env, jclass,
                                                                                                 jlong h, jobject out) {
  return runNative<jboolean>(env, "cvbImageCollectionGetSize", [&](Call& call) {
    IntOut size(call, out, "out");
    return commitIf(cvbImageCollectionGetSize(collectionOf(h), &size), size);
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ImageCollection_cvbImageCollectionGetStatus(JNIEnv* env, jclass,
                                                                                                   jlong h,
                                                                                                   jobject out) {
  return runNative<jboolean>(env, "cvbImageCollectionGetStatus", [&](Call& call) {
    IntOut status(call, out, "out");
    return commitIf(cvbImageCollectionGetStatus(collectionOf(h), &status), status);
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_ImageCollection_cvbImageCollectionGetModalityQuality(
    JNIEnv* env, jclass, jlong h, jint modality, jobject quality) {
  return runNative<jboolean>(env, "cvbImageCollectionGetModalityQuality", [&](Call& call) {
    InOutHandle<CvbQualityHandle> best(call, quality, "quality");
    return commitIf(cvbImageCollectionGetModalityQuality(collectionOf(h), modality, &best), best);
  });
}

}  // extern "C"
