// Natives of class Image.
#include "CorvanaBridge.h"
#include "NativeFrame.h"
#include "com_kovrel_sdk_corvana_Image.h"

using namespace cvjni;

namespace {

CvbImageHandle imageOf(jlong valueA) { return handleOf<CvbImageHandle>(valueA); }

// Refuses raw pixels that are fewer than the sides ask for: the flat C
// function is not told the array's length.
void requireRawPixels(const Call& callA, std::size_t bytesA, jint widthA, jint heightA, jint channelSequenceA) {
  if (widthA <= 0) callA.refuse("width", "is not positive (" + std::to_string(widthA) + ")");
  if (heightA <= 0) callA.refuse("height", "is not positive (" + std::to_string(heightA) + ")");
  const std::uint64_t channels = channelSequenceA == 1 ? 3 : 1;
  const std::uint64_t needed = std::uint64_t(widthA) * std::uint64_t(heightA) * channels;
  if (bytesA < needed)
    callA.refuse("pixels", "holds " + std::to_string(bytesA) + " bytes, " + std::to_string(needed) + " needed for " +
                               std::to_string(widthA) + "x" + std::to_string(heightA) + " pixels");
}

}  // namespace

extern "C" {

JNIEXPORT jlong JNICALL Java_com_kovrel_sdk_corvana_Image_cvbCreateImage(JNIEnv* env, jclass) {
  return runNative<jlong>(env, "cvbCreateImage", [&](Call&) { return longOf(cvbCreateImage()); });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_Image_cvbDestroyImage(JNIEnv* env, jclass, jlong h) {
  return runNative<jboolean>(env, "cvbDestroyImage", [&](Call&) { return destroyCopy(cvbDestroyImage, h); });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_Image_cvbImageRead(JNIEnv* env, jclass, jlong h, jstring path) {
  return runNative<jboolean>(env, "cvbImageRead", [&](Call& call) {
    const Utf8Text text(call, path, "path");
    return booleanOf(cvbImageRead(imageOf(h), text.c_str()));
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_Image_cvbImageReadMem(JNIEnv* env, jclass, jlong h,
                                                                             jbyteArray data, jlong checksum) {
  return runNative<jboolean>(env, "cvbImageReadMem", [&](Call& call) {
    const auto bytes = byteElements(call, data);
    if (!bytes) return jboolean(JNI_FALSE);
    return booleanOf(cvbImageReadMem(imageOf(h), bytes->data(), static_cast<int>(bytes->size()), lowHalf(checksum),
                                     highHalf(checksum)));
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_Image_cvbImageReadBlob(JNIEnv* env, jclass, jlong h, jlong blob,
                                                                              jlong checksum) {
  return runNative<jboolean>(env, "cvbImageReadBlob", [&](Call&) {
    return booleanOf(
        cvbImageReadBlob(imageOf(h), handleOf<CvbBlobHandle>(blob), lowHalf(checksum), highHalf(checksum)));
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_Image_cvbImageLoadRaw(JNIEnv* env, jclass, jlong h,
                                                                             jbyteArray pixels, jint width, jint height,
                                                                             jint channelSequence, jint dataOrder) {
  return runNative<jboolean>(env, "cvbImageLoadRaw", [&](Call& call) {
    const auto bytes = byteElements(call, pixels);
    if (!bytes) return jboolean(JNI_FALSE);
    requireRawPixels(call, bytes->size(), width, height, channelSequence);
    return booleanOf(cvbImageLoadRaw(imageOf(h), bytes->data(), width, height, channelSequence, dataOrder));
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_Image_cvbImageGetWidth(JNIEnv* env, jclass, jlong h, jobject out) {
  return runNative<jboolean>(env, "cvbImageGetWidth", [&](Call& call) {
    IntOut width(call, out, "out");
    return commitIf(cvbImageGetWidth(imageOf(h), &width), width);
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_Image_cvbImageGetHeight(JNIEnv* env, jclass, jlong h,
                                                                               jobject out) {
  return runNative<jboolean>(env, "cvbImageGetHeight", [&](Call& call) {
    IntOut height(call, out, "out");
    return commitIf(cvbImageGetHeight(imageOf(h), &height), height);
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_Image_cvbImageGetBitCount(JNIEnv* env, jclass, jlong h,
                                                                                 jobject out) {
  return runNative<jboolean>(env, "cvbImageGetBitCount", [&](Call& call) {
    IntOut bits(call, out, "out");
    return commitIf(cvbImageGetBitCount(imageOf(h), &bits), bits);
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_Image_cvbImageConvertToGray(JNIEnv* env, jclass, jlong h) {
  return runNative<jboolean>(env, "cvbImageConvertToGray",
                             [&](Call&) { return booleanOf(cvbImageConvertToGray(imageOf(h))); });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_Image_cvbImageWrite(JNIEnv* env, jclass, jlong h, jint format,
                                                                           jlong writeDescriptor, jstring path) {
  return runNative<jboolean>(env, "cvbImageWrite", [&](Call& call) {
    const Utf8Text text(call, path, "path");
    return booleanOf(
        cvbImageWrite(imageOf(h), format, handleOf<CvbWriteImageDescriptorHandle>(writeDescriptor), text.c_str()));
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_Image_cvbImageWriteBlob(JNIEnv* env, jclass, jlong h, jint format,
                                                                               jlong writeDescriptor, jobject blob) {
  return runNative<jboolean>(env, "cvbImageWriteBlob", [&](Call& call) {
    InOutHandle<CvbBlobHandle> encoded(call, blob, "blob");
    return commitIf(
        cvbImageWriteBlob(imageOf(h), format, handleOf<CvbWriteImageDescriptorHandle>(writeDescriptor), &encoded),
        encoded);
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_Image_cvbImageGetGrayscaleBlob(JNIEnv* env, jclass, jlong h,
                                                                                      jobject blob) {
  return runNative<jboolean>(env, "cvbImageGetGrayscaleBlob", [&](Call& call) {
    InOutHandle<CvbBlobHandle> pixels(call, blob, "blob");
    return commitIf(cvbImageGetGrayscaleBlob(imageOf(h), &pixels), pixels);
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_Image_cvbImageGetRgbBlob(JNIEnv* env, jclass, jlong h,
                                                                                jobject blob) {
  return runNative<jboolean>(env, "cvbImageGetRgbBlob", [&](Call& call) {
    InOutHandle<CvbBlobHandle> pixels(call, blob, "blob");
    return commitIf(cvbImageGetRgbBlob(imageOf(h), &pixels), pixels);
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_Image_cvbImageGenerateToken(JNIEnv* env, jclass, jlong h,
                                                                                   jlong landmarkList,
                                                                                   jint eyeDistance, jobject image) {
  return runNative<jboolean>(env, "cvbImageGenerateToken", [&](Call& call) {
    InOutHandle<CvbImageHandle> token(call, image, "image");
    return commitIf(cvbImageGenerateToken(imageOf(h), handleOf<CvbLandmarkListHandle>(landmarkList),
                                          static_cast<unsigned>(eyeDistance), &token),
                    token);
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_Image_cvbImageWriteJpegTokenBlob(JNIEnv* env, jclass, jlong h,
                                                                                        jlong writeDescriptor,
                                                                                        jobject blob) {
  return runNative<jboolean>(env, "cvbImageWriteJpegTokenBlob", [&](Call& call) {
    InOutHandle<CvbBlobHandle> encoded(call, blob, "blob");
    return commitIf(
        cvbImageWriteJpegTokenBlob(imageOf(h), handleOf<CvbWriteImageDescriptorHandle>(writeDescriptor), &encoded),
        encoded);
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_Image_cvbImageCrop(JNIEnv* env, jclass, jlong h, jobject width,
                                                                          jobject height, jint x1, jint y1, jint x2,
                                                                          jint y2, jint x3, jint y3, jint x4, jint y4,
                                                                          jobject image) {
  return runNative<jboolean>(env, "cvbImageCrop", [&](Call& call) {
    // The Integers give the size of the cut and read 0 after it.
    IntOut cutWidth(call, width, "width");
    IntOut cutHeight(call, height, "height");
    InOutHandle<CvbImageHandle> cut(call, image, "image");
    const bool ok = cvbImageCrop(imageOf(h), cutWidth.current(), cutHeight.current(), x1, y1, x2, y2, x3, y3, x4, y4,
                                 &cut);
    return commitIf(ok, cut, cutWidth, cutHeight);
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_Image_cvbImageRoiCrop(JNIEnv* env, jclass, jlong h, jlong roi,
                                                                             jobject image) {
  return runNative<jboolean>(env, "cvbImageRoiCrop", [&](Call& call) {
    InOutHandle<CvbImageHandle> cut(call, image, "image");
    return commitIf(cvbImageRoiCrop(imageOf(h), handleOf<CvbRoiHandle>(roi), &cut), cut);
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_Image_cvbImageMirror(JNIEnv* env, jclass, jlong h,
                                                                            jobject image) {
  return runNative<jboolean>(env, "cvbImageMirror", [&](Call& call) {
    InOutHandle<CvbImageHandle> mirrored(call, image, "image");
    return commitIf(cvbImageMirror(imageOf(h), &mirrored), mirrored);
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_Image_cvbImageClone(JNIEnv* env, jclass, jlong h, jobject image) {
  return runNative<jboolean>(env, "cvbImageClone", [&](Call& call) {
    InOutHandle<CvbImageHandle> clone(call, image, "image");
    return commitIf(cvbImageClone(imageOf(h), &clone), clone);
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_Image_cvbImageRotate(JNIEnv* env, jclass, jlong h, jint centreX,
                                                                            jint centreY, jfloat angle, jobject image) {
  return runNative<jboolean>(env, "cvbImageRotate", [&](Call& call) {
    InOutHandle<CvbImageHandle> rotated(call, image, "image");
    return commitIf(cvbImageRotate(imageOf(h), centreX, centreY, angle, &rotated), rotated);
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_Image_cvbImageResize(JNIEnv* env, jclass, jlong h, jint width,
                                                                            jint height, jobject image) {
  return runNative<jboolean>(env, "cvbImageResize", [&](Call& call) {
    InOutHandle<CvbImageHandle> resized(call, image, "image");
    return commitIf(cvbImageResize(imageOf(h), static_cast<unsigned>(width), static_cast<unsigned>(height), &resized),
                    resized);
  });
}

}  // extern "C"
