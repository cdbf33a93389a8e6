// Natives of classes TemplateGenerator and FingerprintPosition.
#include "CorvanaBridge.h"
#include "NativeFrame.h"
#include "com_kovrel_sdk_corvana_FingerprintPosition.h"
#include "com_kovrel_sdk_corvana_TemplateGenerator.h"

#include <cstdint>

using namespace cvjni;

namespace {
CvbTemplateCreatorHandle creatorOf(jlong handleA) { return handleOf<CvbTemplateCreatorHandle>(handleA); }
}  // namespace

extern "C" {

JNIEXPORT jlong JNICALL Java_com_kovrel_sdk_corvana_TemplateGenerator_cvbCreateTemplateCreator(JNIEnv* env, jclass) {
  return runNative<jlong>(env, "cvbCreateTemplateCreator", [&](Call&) { return longOf(cvbCreateTemplateCreator()); });
}

// A count below 0 or above the array is refused before the call; 0 passes
// no algorithm list.
JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_TemplateGenerator_cvbTemplateCreatorInit__JII_3III(
    JNIEnv* env, jclass, jlong h, jint modality, jint creationMode, jintArray algorithms, jint count, jint threads) {
  return runNative<jboolean>(env, "cvbTemplateCreatorInit", [&](Call& call) {
    const auto elements = intElements(call, algorithms);
    requireCountWithin(call, count, elements ? elements->size() : 0, "count");
    return booleanOf(cvbTemplateCreatorInit(creatorOf(h), modality, creationMode,
                                            count > 0 ? elements->data() : nullptr, count, threads));
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_TemplateGenerator_cvbTemplateCreatorInit__JLjava_lang_String_2(
    JNIEnv* env, jclass, jlong h, jstring configuration) {
  return runNative<jboolean>(env, "cvbTemplateCreatorInit", [&](Call& call) {
    const Utf8Text text(call, configuration, "configuration");
    return booleanOf(cvbTemplateCreatorInitString(creatorOf(h), text.c_str()));
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_TemplateGenerator_cvbTemplateCreatorCreateTemplates(
    JNIEnv* env, jclass, jlong h, jlong imageCollection, jint mode, jlong idRecord, jlong personId,
    jlong transactionId) {
  return runNative<jboolean>(env, "cvbTemplateCreatorCreateTemplates", [&](Call&) {
    return booleanOf(cvbTemplateCreatorCreateTemplates(
        creatorOf(h), handleOf<CvbImageCollectionHandle>(imageCollection), mode, handleOf<CvbIdRecordHandle>(idRecord),
        static_cast<std::uint64_t>(personId), static_cast<std::uint64_t>(transactionId)));
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_TemplateGenerator_cvbTemplateCreatorValidateIdRecord(
    JNIEnv* env, jclass, jlong h, jlong idRecord) {
  return runNative<jboolean>(env, "cvbTemplateCreatorValidateIdRecord", [&](Call&) {
    return booleanOf(cvbTemplateCreatorValidateIdRecord(creatorOf(h), handleOf<CvbIdRecordHandle>(idRecord)));
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_TemplateGenerator_cvbTemplateCreatorFindLandmarks(
    JNIEnv* env, jclass, jlong h, jlong image, jlong imageDescriptor) {
  return runNative<jboolean>(env, "cvbTemplateCreatorFindLandmarks", [&](Call&) {
    return booleanOf(cvbTemplateCreatorFindLandmarks(creatorOf(h), handleOf<CvbImageHandle>(image),
                                                     handleOf<CvbImageDescriptorHandle>(imageDescriptor)));
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_TemplateGenerator_cvbTemplateCreatorFindMultipleFaces(
    JNIEnv* env, jclass, jlong h, jlong image, jlong imageDescriptorList) {
  return runNative<jboolean>(env, "cvbTemplateCreatorFindMultipleFaces", [&](Call&) {
    return booleanOf(cvbTemplateCreatorFindMultipleFaces(creatorOf(h), handleOf<CvbImageHandle>(image),
                                                         handleOf<CvbImageDescriptorListHandle>(imageDescriptorList)));
  });
}

// Java gives the sample id's high half first; the flat C function takes the
// low half first. The flat C function releases the blob the Long held, so
// the Long follows its variable also when the call fails.
JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_TemplateGenerator_cvbTemplateCreatorConvertFingerPalmTemplate(
    JNIEnv* env, jclass, jlong h, jlong idRecord, jint instance, jlong sampleIdHigh, jlong sampleIdLow,
    jint templateType, jobject blob) {
  return runNative<jboolean>(env, "cvbTemplateCreatorConvertFingerPalmTemplate", [&](Call& call) {
    InOutHandle<CvbBlobHandle> out(call, blob, "blob");
    return commitIf(cvbTemplateCreatorConvertFingerPalmTemplate(
                        creatorOf(h), handleOf<CvbIdRecordHandle>(idRecord), instance,
                        static_cast<std::uint64_t>(sampleIdLow), static_cast<std::uint64_t>(sampleIdHigh),
                        templateType, &out),
                    out);
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_TemplateGenerator_cvbTemplateCreatorExportToVersion(
    JNIEnv* env, jclass, jlong h, jlong templateBlob, jint version, jobject blob) {
  return runNative<jboolean>(env, "cvbTemplateCreatorExportToVersion", [&](Call& call) {
    InOutHandle<CvbBlobHandle> out(call, blob, "blob");
    return commitIf(cvbTemplateCreatorExportToVersion(creatorOf(h), handleOf<CvbBlobHandle>(templateBlob),
                                                      version, &out),
                    out);
  });
}


JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_TemplateGenerator_cvbDestroyTemplateCreator(JNIEnv* env, jclass,
                                                                                                   jlong h) {
  return runNative<jboolean>(env, "cvbDestroyTemplateCreator",
                             [&](Call&) { return destroyCopy(cvbDestroyTemplateCreator, h); });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_FingerprintPosition_cvbDestroyFingerprintPosition(JNIEnv* env,
                                                                                                         jclass,
                                                                                                         jlong h) {
  return runNative<jboolean>(env, "cvbDestroyFingerprintPosition",
                             [&](Call&) { return destroyCopy(cvbDestroyFingerprintPosition, h); });
}

JNIEXPORT jlong JNICALL Java_com_kovrel_sdk_corvana_FingerprintPosition_cvbCreateFingerprintPosition(JNIEnv* env,
                                                                                                    jclass) {
  return runNative<jlong>(env, "cvbCreateFingerprintPosition",
                          [&](Call&) { return longOf(cvbCreateFingerprintPosition()); });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_FingerprintPosition_cvbFingerprintPositionSetPosition(
    JNIEnv* env, jclass, jlong h, jint x1, jint y1, jint x2, jint y2, jint x3, jint y3, jint x4, jint y4,
    jint value) {
  return runNative<jboolean>(env, "cvbFingerprintPositionSetPosition", [&](Call&) {
    return booleanOf(cvbFingerprintPositionSetPosition(handleOf<CvbFingerprintPositionHandle>(h), x1, y1, x2, y2, x3,
                                                       y3, x4, y4, value));
  });
}

// After success the value is written first, then the corners in order.
JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_FingerprintPosition_cvbFingerprintPositionGetPosition(
    JNIEnv* env, jclass, jlong h, jobject x1, jobject y1, jobject x2, jobject y2, jobject x3, jobject y3, jobject x4,
    jobject y4, jobject value) {
  return runNative<jboolean>(env, "cvbFingerprintPositionGetPosition", [&](Call& call) {
    IntOut x1Out(call, x1, "x1"), y1Out(call, y1, "y1"), x2Out(call, x2, "x2"), y2Out(call, y2, "y2");
    IntOut x3Out(call, x3, "x3"), y3Out(call, y3, "y3"), x4Out(call, x4, "x4"), y4Out(call, y4, "y4");
    IntOut valueOut(call, value, "value");
    return commitIf(cvbFingerprintPositionGetPosition(handleOf<CvbFingerprintPositionHandle>(h), &x1Out, &y1Out,
                                                      &x2Out, &y2Out, &x3Out, &y3Out, &x4Out, &y4Out, &valueOut),
                    valueOut, x1Out, y1Out, x2Out, y2Out, x3Out, y3Out, x4Out, y4Out);
  });
}

}  // extern "C"
