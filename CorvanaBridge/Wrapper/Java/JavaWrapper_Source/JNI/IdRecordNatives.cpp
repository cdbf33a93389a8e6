// Natives of class IdRecord (its destroy native is with the blob natives).
#include "CorvanaBridge.h"
#include "NativeFrame.h"
#include "com_kovrel_sdk_corvana_IdRecord.h"

using namespace cvjni;

namespace {

CvbIdRecordHandle recordOf(jlong valueA) { return handleOf<CvbIdRecordHandle>(valueA); }

// A blob's bytes as the flat C functions read them: a failed query leaves a
// null address and length 0, which the reading function then refuses.
struct BlobBytes {
  const unsigned char* data = nullptr;
  int size = 0;
};

BlobBytes bytesOf(jlong blobA) {
  BlobBytes bytes;
  if (!cvbBlobGetDataPointer(handleOf<CvbBlobHandle>(blobA), &bytes.data, &bytes.size)) bytes = {};
  return bytes;
}

std::uint64_t idOf(jlong valueA) { return static_cast<std::uint64_t>(valueA); }

// The natives that put a new blob of the record into a Long.
jboolean blobInto(JNIEnv* envA, const char* nativeA, bool (*writeA)(CvbIdRecordHandle, CvbBlobHandle*), jlong hA,
                  jobject blobA) {
  return runNative<jboolean>(envA, nativeA, [&](Call& call) {
    InOutHandle<CvbBlobHandle> out(call, blobA, "blob");
    return commitIf(writeA(recordOf(hA), &out), out);
  });
}

}  // namespace

extern "C" {

JNIEXPORT jlong JNICALL Java_com_kovrel_sdk_corvana_IdRecord_cvbCreateIdRecord(JNIEnv* env, jclass) {
  return runNative<jlong>(env, "cvbCreateIdRecord", [&](Call&) { return longOf(cvbCreateIdRecord()); });
}

JNIEXPORT jlong JNICALL Java_com_kovrel_sdk_corvana_IdRecord_cvbCopyIdRecord(JNIEnv* env, jclass, jlong h) {
  return runNative<jlong>(env, "cvbCopyIdRecord", [&](Call&) { return longOf(cvbCopyIdRecord(recordOf(h))); });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_IdRecord_cvbIdRecordReadFromFile(JNIEnv* env, jclass, jlong h,
                                                                                        jstring path) {
  return runNative<jboolean>(env, "cvbIdRecordReadFromFile", [&](Call& call) {
    const Utf8Text text(call, path, "path");
    return booleanOf(cvbIdRecordReadFromFile(recordOf(h), text.c_str()));
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_IdRecord_cvbIdRecordWriteToFile(JNIEnv* env, jclass, jlong h,
                                                                                       jstring path) {
  return runNative<jboolean>(env, "cvbIdRecordWriteToFile", [&](Call& call) {
    const Utf8Text text(call, path, "path");
    return booleanOf(cvbIdRecordWriteToFile(recordOf(h), text.c_str()));
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_IdRecord_cvbIdRecordSerializeIn(JNIEnv* env, jclass, jlong h,
                                                                                       jlong blob) {
  return runNative<jboolean>(env, "cvbIdRecordSerializeIn", [&](Call&) {
    const BlobBytes bytes = bytesOf(blob);
    return booleanOf(cvbIdRecordSerializeIn(recordOf(h), bytes.data, bytes.size, 0));
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_IdRecord_cvbIdRecordSerializeOut(JNIEnv* env, jclass, jlong h,
                                                                                        jobject blob) {
  return blobInto(env, "cvbIdRecordSerializeOut", cvbIdRecordSerializeOut, h, blob);
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_IdRecord_cvbIdRecordToXml(JNIEnv* env, jclass, jlong h,
                                                                                 jobject blob) {
  return blobInto(env, "cvbIdRecordToXml", cvbIdRecordToXml, h, blob);
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_IdRecord_cvbIdRecordSetPersonId(JNIEnv* env, jclass, jlong h,
                                                                                       jlong id) {
  return runNative<jboolean>(env, "cvbIdRecordSetPersonId",
                             [&](Call&) { return booleanOf(cvbIdRecordSetPersonId(recordOf(h), idOf(id))); });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_IdRecord_cvbIdRecordGetPersonId(JNIEnv* env, jclass, jlong h,
                                                                                       jobject out) {
  return getOne<CvbIdRecordHandle, std::uint64_t, jlong>(env, "cvbIdRecordGetPersonId", cvbIdRecordGetPersonId, h, out);
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_IdRecord_cvbIdRecordSetTransactionId(JNIEnv* env, jclass,
                                                                                            jlong h, jlong id) {
  return runNative<jboolean>(env, "cvbIdRecordSetTransactionId",
                             [&](Call&) { return booleanOf(cvbIdRecordSetTransactionId(recordOf(h), idOf(id))); });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_IdRecord_cvbIdRecordGetTransactionId(JNIEnv* env, jclass,
                                                                                            jlong h, jobject out) {
  return getOne<CvbIdRecordHandle, std::uint64_t, jlong>(env, "cvbIdRecordGetTransactionId",
                                                          cvbIdRecordGetTransactionId, h, out);
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_IdRecord_cvbIdRecordSetPersonIdx32(JNIEnv* env, jclass, jlong h,
                                                                                          jlong value, jlong shift) {
  return runNative<jboolean>(env, "cvbIdRecordSetPersonIdx32", [&](Call&) {
    return booleanOf(cvbIdRecordSetPersonIdx32(recordOf(h), lowHalf(value), static_cast<std::int32_t>(lowHalf(shift))));
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_IdRecord_cvbIdRecordSetTransactionIdx32(JNIEnv* env, jclass,
                                                                                               jlong h, jlong value,
                                                                                               jlong shift) {
  return runNative<jboolean>(env, "cvbIdRecordSetTransactionIdx32", [&](Call&) {
    return booleanOf(
        cvbIdRecordSetTransactionIdx32(recordOf(h), lowHalf(value), static_cast<std::int32_t>(lowHalf(shift))));
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_IdRecord_cvbIdRecordSetSID(JNIEnv* env, jclass, jlong h,
                                                                                  jbyteArray sid) {
  return runNative<jboolean>(env, "cvbIdRecordSetSID", [&](Call& call) {
    const auto bytes = byteElements(call, sid);
    const char* data = bytes ? reinterpret_cast<const char*>(bytes->data()) : nullptr;
    return booleanOf(cvbIdRecordSetSID(recordOf(h), data, bytes ? static_cast<int>(bytes->size()) : 0));
  });
}

JNIEXPORT jbyteArray JNICALL Java_com_kovrel_sdk_corvana_IdRecord_cvbIdRecordGetSID(JNIEnv* env, jclass, jlong h) {
  return runNative<jbyteArray>(env, "cvbIdRecordGetSID", [&](Call& call) {
    int size = 0;
    const bool known = cvbIdRecordGetSIDSize(recordOf(h), &size);
    return sidArray(call, known, size, [&](char* bufferA, int* sizeA) {
      return cvbIdRecordGetSID(recordOf(h), bufferA, sizeA);
    });
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_IdRecord_cvbIdRecordGetChecksum(JNIEnv* env, jclass, jlong h,
                                                                                       jobject out) {
  return runNative<jboolean>(env, "cvbIdRecordGetChecksum", [&](Call& call) {
    Out<std::uint32_t, jint> checksum(call, out, "out");
    return commitIf(cvbIdRecordGetChecksum(recordOf(h), &checksum), checksum);
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_IdRecord_cvbIdRecordValidate(JNIEnv* env, jclass, jlong h,
                                                                                    jobject out) {
  return getOne<CvbIdRecordHandle, bool>(env, "cvbIdRecordValidate", cvbIdRecordValidate, h, out);
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_IdRecord_cvbIdRecordExistBioRecord(JNIEnv* env, jclass, jlong h,
                                                                                          jint modality, jint instance,
                                                                                          jobject out) {
  return runNative<jboolean>(env, "cvbIdRecordExistBioRecord", [&](Call& call) {
    BoolOut exists(call, out, "out");
    return commitIf(cvbIdRecordExistBioRecord(recordOf(h), modality, instance, &exists), exists);
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_IdRecord_cvbIdRecordGetNumberOfSamples(JNIEnv* env, jclass,
                                                                                              jlong h, jint modality,
                                                                                              jint instance,
                                                                                              jobject out) {
  return runNative<jboolean>(env, "cvbIdRecordGetNumberOfSamples", [&](Call& call) {
    IntOut count(call, out, "out");
    return commitIf(cvbIdRecordGetNumberOfSamples(recordOf(h), modality, instance, &count), count);
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_IdRecord_cvbIdRecordGetSampleIdByIndex(JNIEnv* env, jclass,
                                                                                              jlong h, jint modality,
                                                                                              jint instance, jint index,
                                                                                              jobject out) {
  return runNative<jboolean>(env, "cvbIdRecordGetSampleIdByIndex", [&](Call& call) {
    LongOut sampleId(call, out, "out");
    return commitIf(cvbIdRecordGetSampleIdByIndex(recordOf(h), modality, instance, static_cast<unsigned>(index),
                                                  &sampleId),
                    sampleId);
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_IdRecord_cvbIdRecordDeleteSample(JNIEnv* env, jclass, jlong h,
                                                                                        jint modality, jint instance,
                                                                                        jlong sampleId) {
  return runNative<jboolean>(env, "cvbIdRecordDeleteSample", [&](Call&) {
    return booleanOf(cvbIdRecordDeleteSample(recordOf(h), modality, instance, idOf(sampleId)));
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_IdRecord_cvbIdRecordAddSerializedSample(JNIEnv* env, jclass,
                                                                                               jlong h, jint modality,
                                                                                               jint instance,
                                                                                               jlong sampleId,
                                                                                               jlong blob) {
  return runNative<jboolean>(env, "cvbIdRecordAddSerializedSample", [&](Call&) {
    const BlobBytes bytes = bytesOf(blob);
    return booleanOf(
        cvbIdRecordAddSerializedSample(recordOf(h), modality, instance, idOf(sampleId), bytes.data, bytes.size, 0));
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_IdRecord_cvbIdRecordGetSerializedSample(JNIEnv* env, jclass,
                                                                                               jlong h, jint modality,
                                                                                               jint instance,
                                                                                               jlong sampleId,
                                                                                               jobject blob) {
  return runNative<jboolean>(env, "cvbIdRecordGetSerializedSample", [&](Call& call) {
    InOutHandle<CvbBlobHandle> out(call, blob, "blob");
    return commitIf(cvbIdRecordGetSerializedSample(recordOf(h), modality, instance, idOf(sampleId), &out), out);
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_IdRecord_cvbIdRecordAddSerializedTemplateBlock(
    JNIEnv* env, jclass, jlong h, jint modality, jint instance, jlong sampleId, jint algorithm, jlong blob) {
  return runNative<jboolean>(env, "cvbIdRecordAddSerializedTemplateBlock", [&](Call&) {
    const BlobBytes bytes = bytesOf(blob);
    return booleanOf(cvbIdRecordAddSerializedTemplateBlock(recordOf(h), modality, instance, idOf(sampleId), algorithm,
                                                           bytes.data, bytes.size, 0));
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_IdRecord_cvbIdRecordGetSerializedTemplateBlock(
    JNIEnv* env, jclass, jlong h, jint modality, jint instance, jlong sampleId, jint algorithm, jobject blob) {
  return runNative<jboolean>(env, "cvbIdRecordGetSerializedTemplateBlock", [&](Call& call) {
    InOutHandle<CvbBlobHandle> out(call, blob, "blob");
    return commitIf(
        cvbIdRecordGetSerializedTemplateBlock(recordOf(h), modality, instance, idOf(sampleId), algorithm, &out), out);
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_IdRecord_cvbIdRecordAddRawTemplateBlock(
    JNIEnv* env, jclass, jlong h, jint modality, jint instance, jlong sampleId, jint algorithm, jint creationType,
    jlong blob) {
  return runNative<jboolean>(env, "cvbIdRecordAddRawTemplateBlock", [&](Call&) {
    return booleanOf(cvbIdRecordAddRawTemplateBlock(recordOf(h), modality, instance, idOf(sampleId), algorithm,
                                                    creationType, handleOf<CvbBlobHandle>(blob)));
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_IdRecord_cvbIdRecordGetRawTemplateBlock(
    JNIEnv* env, jclass, jlong h, jint modality, jint instance, jlong sampleId, jint algorithm, jint creationType,
    jlong blob) {
  return runNative<jboolean>(env, "cvbIdRecordGetRawTemplateBlock", [&](Call&) {
    CvbBlobHandle copy = handleOf<CvbBlobHandle>(blob);
    return booleanOf(cvbIdRecordGetRawTemplateBlock(recordOf(h), modality, instance, idOf(sampleId), algorithm,
                                                    creationType, &copy));
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_IdRecord_cvbIdRecordExistAlgorithmOfSampleId(
    JNIEnv* env, jclass, jlong h, jint modality, jint instance, jlong sampleId, jint algorithm, jobject out) {
  return runNative<jboolean>(env, "cvbIdRecordExistAlgorithmOfSampleId", [&](Call& call) {
    BoolOut exists(call, out, "out");
    return commitIf(
        cvbIdRecordExistAlgorithmOfSampleId(recordOf(h), modality, instance, idOf(sampleId), algorithm, &exists),
        exists);
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_IdRecord_cvbIdRecordIsTemplateCreationType(
    JNIEnv* env, jclass, jlong h, jint modality, jint instance, jlong sampleId, jint creationType, jobject out) {
  return runNative<jboolean>(env, "cvbIdRecordIsTemplateCreationType", [&](Call& call) {
    BoolOut isType(call, out, "out");
    return commitIf(
        cvbIdRecordIsTemplateCreationType(recordOf(h), modality, instance, idOf(sampleId), creationType, &isType),
        isType);
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_IdRecord_cvbIdRecordGetSampleQuality(
    JNIEnv* env, jclass, jlong h, jint modality, jint instance, jlong sampleId, jobject out) {
  return runNative<jboolean>(env, "cvbIdRecordGetSampleQuality", [&](Call& call) {
    FloatOut quality(call, out, "out");
    return commitIf(cvbIdRecordGetSampleQuality(recordOf(h), modality, instance, idOf(sampleId), &quality), quality);
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_IdRecord_cvbIdRecordConvertToGalleryAndProbe(JNIEnv* env,
                                                                                                    jclass, jlong h) {
  return runNative<jboolean>(env, "cvbIdRecordConvertToGalleryAndProbe",
                             [&](Call&) { return booleanOf(cvbIdRecordConvertToGalleryAndProbe(recordOf(h))); });
}

}  // extern "C"
