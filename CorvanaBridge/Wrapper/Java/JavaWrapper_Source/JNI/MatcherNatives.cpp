// Natives of classes TemplateMatcher and Verifier: the gallery with its
// query-language attributes and lookups, 1:N identification, 1:1
// verification. A matcher refuses a second caller while a call on it runs;
// the natives pass that false on. The natives without a flat C function
// report failure for every input and write nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "CorvanaBridge.h"
#include "NativeFrame.h"
#include "QueryWords.h"
#include "com_kovrel_sdk_corvana_TemplateMatcher.h"
#include "com_kovrel_sdk_corvana_Verifier.h"

using namespace cvjni;

namespace {

CvbTemplateMatcherHandle matcherOf(jlong valueA) { return handleOf<CvbTemplateMatcherHandle>(valueA); }
CvbIdRecordHandle matcherRecordOf(jlong valueA) { return handleOf<CvbIdRecordHandle>(valueA); }
CvbResultListHandle matcherResultListOf(jlong valueA) { return handleOf<CvbResultListHandle>(valueA); }
CvbVerifierHandle verifierOf(jlong valueA) { return handleOf<CvbVerifierHandle>(valueA); }

using AddFunction = bool (*)(CvbTemplateMatcherHandle, CvbIdRecordHandle, const std::uint32_t*);

// Enrols a record. The flat C function reads as many attributes as the
// matcher keeps per record without knowing the array's length, so a shorter
// array is refused. Before any matcher is initialised the count reads 0 and
// is fixed on first use: attributes are not passed then.
jboolean addRecord(JNIEnv* envA, const char* nativeA, AddFunction addA, jlong hA, jlong recordA,
                   jintArray attributesA) {
  return runNative<jboolean>(envA, nativeA, [&](Call& call) {
    const auto values = intElements(call, attributesA);
    if (!values || values->empty()) return booleanOf(addA(matcherOf(hA), matcherRecordOf(recordA), nullptr));
    unsigned count = 0;
    if (!cvbTemplateMatcherGetQueryLanguageSize(matcherOf(hA), &count)) return jboolean(JNI_FALSE);
    if (values->size() < count)
      call.refuse("queryLanguage", "has " + std::to_string(values->size()) + " elements, fewer than the " +
                                       std::to_string(count) + " attributes the matcher keeps per record");
    const auto* data = count == 0 ? nullptr : reinterpret_cast<const std::uint32_t*>(values->data());
    return booleanOf(addA(matcherOf(hA), matcherRecordOf(recordA), data));
  });
}

// The address of an array of count handles that the Java side keeps in
// memory of its own (a blob's data, for example).
template <class Handle>
Handle* handleArrayAt(const Call& callA, jlong addressA, jint countA, const char* argumentA) {
  if (addressA == 0)
    callA.refuse(argumentA, "is 0, not the address of an array of " + std::to_string(countA) + " handles");
  return handleOf<Handle*>(addressA);
}

// An Object argument that must be an array of the class named (a null
// stays null).
template <class Array>
Array arrayArgument(const Call& callA, jobject objectA, const char* classA, const char* argumentA,
                    const char* kindA) {
  if (objectA == nullptr) return nullptr;
  const LocalRef arrayClass(callA.env(), callA.checked(callA.env()->FindClass(classA)));
  if (!callA.env()->IsInstanceOf(objectA, static_cast<jclass>(arrayClass.get())))
    callA.refuse(argumentA, std::string("is not ") + kindA);
  return static_cast<Array>(objectA);
}

// A result list the native makes for a flat C function that needs one and
// drops afterwards.
struct ScratchResultList {
  CvbResultListHandle handle = cvbCreateResultList();
  ScratchResultList() = default;
  ScratchResultList(const ScratchResultList&) = delete;
  ScratchResultList& operator=(const ScratchResultList&) = delete;
  ~ScratchResultList() { cvbDestroyResultList(&handle); }
};

template <class Owner>
jboolean getConfiguration(JNIEnv* envA, const char* nativeA,
                          bool (*getA)(Owner, CvbTemplateMatcherConfigurationHandle*), jlong hA,
                          jobject configurationA) {
  return runNative<jboolean>(envA, nativeA, [&](Call& call) {
    InOutHandle<CvbTemplateMatcherConfigurationHandle> configuration(call, configurationA, "configuration");
    return commitIf(getA(handleOf<Owner>(hA), &configuration), configuration);
  });
}

}  // namespace

extern "C" {

// ---- TemplateMatcher ----

JNIEXPORT jlong JNICALL Java_com_kovrel_sdk_corvana_TemplateMatcher_cvbCreateTemplateMatcher(JNIEnv* env, jclass,
                                                                                              jint) {
  return runNative<jlong>(env, "cvbCreateTemplateMatcher", [&](Call&) { return longOf(cvbCreateTemplateMatcher()); });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_TemplateMatcher_cvbDestroyTemplateMatcher(JNIEnv* env, jclass,
                                                                                                 jlong h) {
  return runNative<jboolean>(env, "cvbDestroyTemplateMatcher",
                             [&](Call&) { return destroyCopy(cvbDestroyTemplateMatcher, h); });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_TemplateMatcher_cvbTemplateMatcherInit(
    JNIEnv* env, jclass, jlong h, jstring configuration, jstring storageFolder, jboolean keepGallery) {
  return runNative<jboolean>(env, "cvbTemplateMatcherInit", [&](Call& call) {
    const Utf8Text storageId(call, configuration, "configuration");
    const Utf8Text folder(call, storageFolder, "storageFolder");
    return booleanOf(cvbTemplateMatcherInit(matcherOf(h), storageId.c_str(), folder.c_str(),
                                            keepGallery != JNI_FALSE ? 1 : 0));
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_TemplateMatcher_cvbTemplateMatcherAddMatchingPipeline(
    JNIEnv* env, jclass, jlong h, jstring pipeline) {
  return runNative<jboolean>(env, "cvbTemplateMatcherAddMatchingPipeline", [&](Call& call) {
    const Utf8Text name(call, pipeline, "pipeline");
    return booleanOf(cvbTemplateMatcherAddMatchingPipeline(matcherOf(h), name.c_str()));
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_TemplateMatcher_cvbTemplateMatcherGetConfiguration(
    JNIEnv* env, jclass, jlong h, jobject configuration) {
  return getConfiguration(env, "cvbTemplateMatcherGetConfiguration", cvbTemplateMatcherGetConfiguration, h,
                          configuration);
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_TemplateMatcher_cvbTemplateMatcherAdd(JNIEnv* env, jclass,
                                                                                             jlong h, jlong idRecord,
                                                                                             jintArray queryLanguage) {
  return addRecord(env, "cvbTemplateMatcherAdd", cvbTemplateMatcherAdd, h, idRecord, queryLanguage);
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_TemplateMatcher_cvbTemplateMatcherAddMerge(
    JNIEnv* env, jclass, jlong h, jlong idRecord, jintArray queryLanguage) {
  return addRecord(env, "cvbTemplateMatcherAddMerge", cvbTemplateMatcherAddMerge, h, idRecord, queryLanguage);
}

// The flat C function checks the matcher handle only.
JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_TemplateMatcher_cvbTemplateMatcherValidateIdRecord(
    JNIEnv* env, jclass, jlong h, jlong) {
  return runNative<jboolean>(env, "cvbTemplateMatcherValidateIdRecord",
                             [&](Call&) { return booleanOf(cvbTemplateMatcherValidateIdRecord(matcherOf(h))); });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_TemplateMatcher_cvbTemplateMatcherIdentify(
    JNIEnv* env, jclass, jlong h, jlong probeIdRecord, jlong probeDescriptor, jlong resultList, jlong probeSlot) {
  return runNative<jboolean>(env, "cvbTemplateMatcherIdentify", [&](Call&) {
    return booleanOf(cvbTemplateMatcherIdentify(matcherOf(h), matcherRecordOf(probeIdRecord),
                                                handleOf<CvbProbeDescriptorHandle>(probeDescriptor),
                                                matcherResultListOf(resultList), lowHalf(probeSlot)));
  });
}

// idRecords and resultLists are the addresses of arrays of count 64-bit
// handles; result list i receives the candidates of record i. The Long
// reads 0 after success.
JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_TemplateMatcher_cvbTemplateMatcherIdentifyProbeBundle(
    JNIEnv* env, jclass, jlong h, jint count, jlong idRecords, jlong resultLists, jobject out) {
  return runNative<jboolean>(env, "cvbTemplateMatcherIdentifyProbeBundle", [&](Call& call) {
    if (count < 0) call.refuse("count", "is negative (" + std::to_string(count) + ")");
    auto* records = handleArrayAt<CvbIdRecordHandle>(call, idRecords, count, "idRecords");
    auto* lists = handleArrayAt<CvbResultListHandle>(call, resultLists, count, "resultLists");
    const LongOut cleared(call, out, "out");
    return commitIf(cvbTemplateMatcherIdentifyProbeBundle(matcherOf(h), static_cast<unsigned>(count), records,
                                                          nullptr, lists),
                    cleared);
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_TemplateMatcher_cvbTemplateMatcherGetNumberOfIdRecords(
    JNIEnv* env, jclass, jlong h, jobject out) {
  return getOne<CvbTemplateMatcherHandle, unsigned, jint>(env, "cvbTemplateMatcherGetNumberOfIdRecords",
                                                          cvbTemplateMatcherGetNumberOfIdRecords, h, out);
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_TemplateMatcher_cvbTemplateMatcherGetNumberOfPersons(
    JNIEnv* env, jclass, jlong h, jobject out) {
  return getOne<CvbTemplateMatcherHandle, unsigned, jint>(env, "cvbTemplateMatcherGetNumberOfPersons",
                                                          cvbTemplateMatcherGetNumberOfPersons, h, out);
}

// The Long receives a new record handle holding a copy of the stored record.
JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_TemplateMatcher_cvbTemplateMatcherGetIdRecord(
    JNIEnv* env, jclass, jlong h, jobject idRecord, jlong transactionId) {
  return runNative<jboolean>(env, "cvbTemplateMatcherGetIdRecord", [&](Call& call) {
    InOutHandle<CvbIdRecordHandle> record(call, idRecord, "idRecord");
    return commitIf(
        cvbTemplateMatcherGetIdRecord(matcherOf(h), &record, static_cast<std::uint64_t>(transactionId)), record);
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_TemplateMatcher_cvbTemplateMatcherDeleteIdRecord(
    JNIEnv* env, jclass, jlong h, jlong transactionId) {
  return runNative<jboolean>(env, "cvbTemplateMatcherDeleteIdRecord", [&](Call&) {
    return booleanOf(cvbTemplateMatcherDeleteIdRecord(matcherOf(h), static_cast<std::uint64_t>(transactionId)));
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_TemplateMatcher_cvbTemplateMatcherDeleteAllIdRecords(
    JNIEnv* env, jclass, jlong h) {
  return runNative<jboolean>(env, "cvbTemplateMatcherDeleteAllIdRecords",
                             [&](Call&) { return booleanOf(cvbTemplateMatcherDeleteAllIdRecords(matcherOf(h))); });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_TemplateMatcher_cvbTemplateMatcherGetQueryLanguageSize(
    JNIEnv* env, jclass, jlong h, jobject out) {
  return getOne<CvbTemplateMatcherHandle, unsigned, jint>(env, "cvbTemplateMatcherGetQueryLanguageSize",
                                                          cvbTemplateMatcherGetQueryLanguageSize, h, out);
}

// The count and a new array also when the call fails (0 and empty then).
// The flat C function points at the gallery's own attributes, copied here
// after its in-use guard is released: a call on the same matcher that
// changes the record meanwhile would change them under the copy.
JNIEXPORT jintArray JNICALL Java_com_kovrel_sdk_corvana_TemplateMatcher_cvbTemplateMatcherGetQueryLanguageAttributes(
    JNIEnv* env, jclass, jlong h, jlong transactionId, jobject count) {
  return runNative<jintArray>(env, "cvbTemplateMatcherGetQueryLanguageAttributes", [&](Call& call) {
    IntOut counted(call, count, "count");
    const std::uint32_t* attributes = nullptr;
    unsigned size = 0;
    const bool found = cvbTemplateMatcherGetQueryLanguageAttributes(
        matcherOf(h), static_cast<std::uint64_t>(transactionId), &attributes, &size);
    const std::size_t length = found && attributes != nullptr ? size : 0;
    jintArray result = newIntArray(call, reinterpret_cast<const int*>(attributes), length);
    counted.value() = static_cast<int>(length);
    counted.commit();
    return result;
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_TemplateMatcher_cvbTemplateMatcherGetTransactionID(
    JNIEnv* env, jclass, jlong h, jintArray queryLanguage, jint, jobject out) {
  return runNative<jboolean>(env, "cvbTemplateMatcherGetTransactionID", [&](Call& call) {
    const QueryWords query(call, queryLanguage, "queryLanguage");
    LongOut transactionId(call, out, "out");
    return commitIf(cvbTemplateMatcherGetTransactionID(matcherOf(h), query.data(), nullptr, &transactionId),
                    transactionId);
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_TemplateMatcher_cvbTemplateMatcherGetMaxTransactionID(
    JNIEnv* env, jclass, jlong h, jobject out) {
  return getOne<CvbTemplateMatcherHandle, std::uint64_t, jlong>(env, "cvbTemplateMatcherGetMaxTransactionID",
                                                               cvbTemplateMatcherGetMaxTransactionID, h, out);
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_TemplateMatcher_cvbTemplateMatcherGetTransactionIDFromSID(
    JNIEnv* env, jclass, jlong h, jbyteArray sid, jint, jobject out) {
  return runNative<jboolean>(env, "cvbTemplateMatcherGetTransactionIDFromSID", [&](Call& call) {
    const auto bytes = byteElements(call, sid);
    LongOut transactionId(call, out, "out");
    const char* data = bytes ? reinterpret_cast<const char*>(bytes->data()) : nullptr;
    const int length = bytes ? static_cast<int>(bytes->size()) : 0;
    return commitIf(cvbTemplateMatcherGetTransactionIDFromSID(matcherOf(h), data, length, &transactionId),
                    transactionId);
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_TemplateMatcher_cvbTemplateMatcherGetSIDSize(JNIEnv* env,
                                                                                                    jclass, jlong h,
                                                                                                    jobject out) {
  return getOne<CvbTemplateMatcherHandle, int>(env, "cvbTemplateMatcherGetSIDSize", cvbTemplateMatcherGetSIDSize, h,
                                               out);
}

// The buffer holds the matcher's SID size, which the flat C function gets as
// the capacity; null when either call fails.
JNIEXPORT jbyteArray JNICALL Java_com_kovrel_sdk_corvana_TemplateMatcher_cvbTemplateMatcherGetSIDFromTransactionID(
    JNIEnv* env, jclass, jlong h, jlong transactionId, jint) {
  return runNative<jbyteArray>(env, "cvbTemplateMatcherGetSIDFromTransactionID", [&](Call& call) -> jbyteArray {
    int capacity = 0;
    if (!cvbTemplateMatcherGetSIDSize(matcherOf(h), &capacity)) return nullptr;
    return sidBytes(call, capacity, [&](char* bufferA, int* sizeA) {
      return cvbTemplateMatcherGetSIDFromTransactionID(matcherOf(h), static_cast<std::uint64_t>(transactionId),
                                                       bufferA, sizeA);
    });
  });
}

// The 32-bit checksum in the low half; the high half is 0.
JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_TemplateMatcher_cvbTemplateMatcherGetMasterChecksum(
    JNIEnv* env, jclass, jlong h, jobject out) {
  return getOne<CvbTemplateMatcherHandle, std::uint64_t, jlong>(env, "cvbTemplateMatcherGetMasterChecksum",
                                                               cvbTemplateMatcherGetMasterChecksum, h, out);
}

// The Long receives a new blob holding the status report, also when the
// report finds the gallery failing (false then).
JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_TemplateMatcher_cvbTemplateMatcherGenerateMatcherStatus(
    JNIEnv* env, jclass, jlong h, jint detail, jobject blob) {
  return runNative<jboolean>(env, "cvbTemplateMatcherGenerateMatcherStatus", [&](Call& call) {
    InOutHandle<CvbBlobHandle> report(call, blob, "blob");
    return commitIf(cvbTemplateMatcherGenerateMatcherStatus(matcherOf(h), detail, &report), report);
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_TemplateMatcher_cvbTemplateMatcherValidationCheck(JNIEnv*, jclass,
                                                                                                         jlong, jint,
                                                                                                         jboolean,
                                                                                                         jlong) {
  return JNI_FALSE;
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_TemplateMatcher_cvbTemplateMatcherDeletePerson(JNIEnv*, jclass,
                                                                                                      jlong, jlong) {
  return JNI_FALSE;
}

// A negative index reaches the flat C function as an index out of range.
JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_TemplateMatcher_cvbTemplateMatcherGetTransactionIDByIndex(
    JNIEnv* env, jclass, jlong h, jint index, jobject out) {
  return runNative<jboolean>(env, "cvbTemplateMatcherGetTransactionIDByIndex", [&](Call& call) {
    LongOut transactionId(call, out, "out");
    return commitIf(
        cvbTemplateMatcherGetTransactionIDByIndex(matcherOf(h), static_cast<unsigned>(index), &transactionId),
        transactionId);
  });
}

JNIEXPORT jboolean JNICALL
Java_com_kovrel_sdk_corvana_TemplateMatcher_cvbTemplateMatcherRemoveMatchingPipeline(JNIEnv*, jclass, jlong, jstring) {
  return JNI_FALSE;
}

JNIEXPORT jboolean JNICALL
Java_com_kovrel_sdk_corvana_TemplateMatcher_cvbTemplateMatcherSetRetrievalValidationMode(JNIEnv*, jclass, jlong, jint) {
  return JNI_FALSE;
}

// ---- Verifier ----

JNIEXPORT jlong JNICALL Java_com_kovrel_sdk_corvana_Verifier_cvbCreateVerifier(JNIEnv* env, jclass) {
  return runNative<jlong>(env, "cvbCreateVerifier", [&](Call&) { return longOf(cvbCreateVerifier()); });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_Verifier_cvbDestroyVerifier(JNIEnv* env, jclass, jlong h) {
  return runNative<jboolean>(env, "cvbDestroyVerifier", [&](Call&) { return destroyCopy(cvbDestroyVerifier, h); });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_Verifier_cvbVerifierInit(JNIEnv* env, jclass, jlong h,
                                                                                jstring pipeline) {
  return runNative<jboolean>(env, "cvbVerifierInit", [&](Call& call) {
    const Utf8Text name(call, pipeline, "pipeline");
    return booleanOf(cvbVerifierInit(verifierOf(h), name.c_str()));
  });
}

// The flat C function takes no fifth value.
JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_Verifier_cvbVerifierVerify(JNIEnv* env, jclass, jlong h,
                                                                                  jlong probeIdRecord,
                                                                                  jlong referenceIdRecord,
                                                                                  jlong resultList, jlong) {
  return runNative<jboolean>(env, "cvbVerifierVerify", [&](Call&) {
    return booleanOf(cvbVerifierVerify(verifierOf(h), matcherRecordOf(probeIdRecord), matcherRecordOf(referenceIdRecord),
                                       matcherResultListOf(resultList)));
  });
}

JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_Verifier_cvbVerifierGetConfiguration(JNIEnv* env, jclass,
                                                                                            jlong h,
                                                                                            jobject configuration) {
  return getConfiguration(env, "cvbVerifierGetConfiguration", cvbVerifierGetConfiguration, h, configuration);
}

// c is an int[] of algorithms, d a long[] of at least as many image handles,
// e the landmark list and f the size. The comparison goes into a result list
// of the native's own, which it drops: cvbVerifierVerify gives the score.
JNIEXPORT jboolean JNICALL Java_com_kovrel_sdk_corvana_Verifier_cvbVerifierScoreVisualization(
    JNIEnv* env, jclass, jlong h, jlong probe, jlong gallery, jobject algorithms, jobject images, jlong landmarks,
    jint size) {
  return runNative<jboolean>(env, "cvbVerifierScoreVisualization", [&](Call& call) {
    const auto codes = intElements(call, arrayArgument<jintArray>(call, algorithms, "[I", "c", "an int[]"));
    const auto handles = longElements(call, arrayArgument<jlongArray>(call, images, "[J", "d", "a long[]"));
    const std::size_t count = codes ? codes->size() : 0;
    if (handles && handles->size() < count)
      call.refuse("d", "has " + std::to_string(handles->size()) + " elements, fewer than the " +
                           std::to_string(count) + " algorithms");
    std::vector<CvbImageHandle> imageHandles;
    if (handles)
      for (jlong value : *handles) imageHandles.push_back(handleOf<CvbImageHandle>(value));
    ScratchResultList results;
    return booleanOf(cvbVerifierScoreVisualization(
        verifierOf(h), matcherRecordOf(probe), matcherRecordOf(gallery), codes ? codes->data() : nullptr,
        static_cast<int>(count), handleOf<CvbLandmarkListHandle>(landmarks), size,
        handles ? imageHandles.data() : nullptr, results.handle));
  });
}

}  // extern "C"
