// Natives of class Blob, and the destroy native of class IdRecord.
#include "CorvanaBridge.h"
#include "NativeFrame.h"
#include "com_kovrel_sdk_corvana_Blob.h"
#include "com_kovrel_sdk_corvana_IdRecord.h"

using namespace cvjni;

namespace {

CvbBlobHandle blobOf(jlong valueA) { return handleOf<CvbBlobHandle>(valueA); }

}  // namespace

extern "C" {

JNIEXPORT jlong JNICALL Java_com_kovrel_sdk_corvana_Blob_cvbCreateBlob(JNIEnv* env, jclass) {
  return runNative<jlong>(env, "cvbCreateBlob", [&](Call&) { return longOf(cvbCreateBlob()); });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_Blob_cvbDestroyBlob(JNIEnv* env, jclass, jlong h) {
  return runNative<jboolean>(env, "cvbDestroyBlob", [&](Call&) { return destroyCopy(cvbDestroyBlob, h); });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_Blob_cvbBlobWriteToFile(JNIEnv* env, jclass, jlong h,
                                                                                jstring path) {
  return runNative<jboolean>(env, "cvbBlobWriteToFile", [&](Call& call) {
    const Utf8Text text(call, path, "path");
    return booleanOf(cvbBlobWriteToFile(blobOf(h), text.c_str()));
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_Blob_cvbBlobLoadFromFile(JNIEnv* env, jclass, jlong h,
                                                                                 jstring path) {
  return runNative<jboolean>(env, "cvbBlobLoadFromFile", [&](Call& call) {
    const Utf8Text text(call, path, "path");
    return booleanOf(cvbBlobLoadFromFile(blobOf(h), text.c_str()));
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_Blob_cvbBlobCalculateChecksum(JNIEnv* env, jclass, jlong h,
                                                                                      jobject out) {
  return runNative<jboolean>(env, "cvbBlobCalculateChecksum", [&](Call& call) {
    LongOut checksum(call, out, "out");
    std::uint32_t halves[2] = {0, 0};
    const bool ok = cvbBlobCalculateChecksum(blobOf(h), halves);
    checksum.value() = (std::uint64_t(halves[1]) << 32) | halves[0];
    return commitIf(ok, checksum);
  });
}

JNIEXPORT jstring JNICALL Java_com_kovrel_sdk_corvana_Blob_cvbBlobGetCStr(JNIEnv* env, jclass, jlong h) {
  return runNative<jstring>(env, "cvbBlobGetCStr", [&](Call& call) { return newString(call, cvbBlobGetCStr(blobOf(h))); });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_Blob_cvbBlobGetDataPointer(JNIEnv* env, jclass, jlong h,
                                                                                   jobject address, jobject length) {
  return runNative<jboolean>(env, "cvbBlobGetDataPointer", [&](Call& call) {
    Out<const unsigned char*, jlong> data(call, address, "address");
    IntOut size(call, length, "length");
    return commitIf(cvbBlobGetDataPointer(blobOf(h), &data, &size), size, data);
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_Blob_cvbBlobLoadFromMemory(JNIEnv* env, jclass, jlong h,
                                                                                   jlong address, jint length) {
  return runNative<jboolean>(env, "cvbBlobLoadFromMemory", [&](Call&) {
    return booleanOf(cvbBlobLoadFromMemory(blobOf(h), handleOf<const void*>(address), length));
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_Blob_cvbBlobLoadFromMemoryArray(JNIEnv* env, jclass, jlong h,
                                                                                        jbyteArray data) {
  return runNative<jboolean>(env, "cvbBlobLoadFromMemoryArray", [&](Call& call) {
    const auto bytes = byteElements(call, data);
    if (!bytes) return jboolean(JNI_FALSE);
    return booleanOf(cvbBlobLoadFromMemory(blobOf(h), bytes->data(), static_cast<int>(bytes->size())));
  });
}

JNIEXPORT jbyteArray JNICALL Java_com_kovrel_sdk_corvana_Blob_cvbBlobGetData(JNIEnv* env, jclass, jlong h) {
  return runNative<jbyteArray>(env, "cvbBlobGetData", [&](Call& call) -> jbyteArray {
    const unsigned char* data = nullptr;
    int size = 0;
    if (!cvbBlobGetDataPointer(blobOf(h), &data, &size)) return nullptr;
    return newByteArray(call, data, size > 0 ? static_cast<std::size_t>(size) : 0);
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_IdRecord_cvbDestroyIdRecord(JNIEnv* env, jclass, jlong h) {
  return runNative<jboolean>(env, "cvbDestroyIdRecord", [&](Call&) { return destroyCopy(cvbDestroyIdRecord, h); });
}

}  // extern "C"
