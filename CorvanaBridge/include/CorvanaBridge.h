/* CorvanaBridge: the flat C interface of the biometric framework.
 *
 * Objects are reached through opaque, reference-counted handles. Functions
 * return a success flag and keep the error of the call in the handle
 * (cvbGetLastError). Texts and bytes handed out stay owned by the handle or
 * the library until the next call that changes them. One handle is used by
 * one thread at a time. */
#ifndef CORVANA_BRIDGE_H
#define CORVANA_BRIDGE_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CvbAlignedFaceImageGenerator* CvbAlignedFaceImageGeneratorHandle;
typedef struct CvbBlob* CvbBlobHandle;
typedef struct CvbFingerprintPosition* CvbFingerprintPositionHandle;
typedef struct CvbFingerprintSegmentor* CvbFingerprintSegmentorHandle;
typedef struct CvbIdRecord* CvbIdRecordHandle;
typedef struct CvbImage* CvbImageHandle;
typedef struct CvbImageCollection* CvbImageCollectionHandle;
typedef struct CvbImageDescriptor* CvbImageDescriptorHandle;
typedef struct CvbImageDescriptorList* CvbImageDescriptorListHandle;
typedef struct CvbLandmarkList* CvbLandmarkListHandle;
typedef struct CvbProbeDescriptor* CvbProbeDescriptorHandle;
typedef struct CvbProbeSampleDescriptor* CvbProbeSampleDescriptorHandle;
typedef struct CvbQuality* CvbQualityHandle;
typedef struct CvbResultList* CvbResultListHandle;
typedef struct CvbRoi* CvbRoiHandle;
typedef struct CvbStandardImageCreator* CvbStandardImageCreatorHandle;
typedef struct CvbTemplateCreator* CvbTemplateCreatorHandle;
typedef struct CvbTemplateMatcher* CvbTemplateMatcherHandle;
typedef struct CvbTemplateMatcherConfiguration* CvbTemplateMatcherConfigurationHandle;
typedef struct CvbVerifier* CvbVerifierHandle;
typedef struct CvbWriteImageDescriptor* CvbWriteImageDescriptorHandle;

/* ---- Error state and reference counting (any handle) ---- */

/* Code and text of the handle's last call; code 402 when the handle cannot
 * be read (null or destroyed). */
void cvbGetLastError(const void* handle, int* code, const char** text);
/* Also the error table's message and the severity of the code (0 none,
 * 3 error, 2 warning, 1 information). */
void cvbGetLastErrorVerbose(const void* handle, int* code, const char** message, const char** text, int* severity);
/* The handle's error text; null when the handle cannot be read. */
const char* cvbGetLastErrorDetailedMessage(const void* handle);
/* One more reference to the same handle; null for a null or destroyed one. */
void* cvbGetReferenceCountedCopy(void* handle);

/* Each releases the caller's reference and clears the variable; true for a
 * variable that holds null, false for a destroyed handle. A handle of
 * another kind is refused (false, code 2 in that handle) and kept. */
bool cvbDestroyAlignedFaceImageGenerator(CvbAlignedFaceImageGeneratorHandle* handle);
bool cvbDestroyImageDescriptor(CvbImageDescriptorHandle* handle);
bool cvbDestroyImageDescriptorList(CvbImageDescriptorListHandle* handle);
bool cvbDestroyLandmarkListHandle(CvbLandmarkListHandle* handle);
bool cvbDestroyResultList(CvbResultListHandle* handle);
bool cvbDestroyRoi(CvbRoiHandle* handle);
bool cvbDestroyTemplateCreator(CvbTemplateCreatorHandle* handle);
bool cvbDestroyImage(CvbImageHandle* handle);
bool cvbDestroyProbeDescriptor(CvbProbeDescriptorHandle* handle);
bool cvbDestroyProbeSampleDescriptor(CvbProbeSampleDescriptorHandle* handle);
bool cvbDestroyBlob(CvbBlobHandle* handle);
bool cvbDestroyFingerprintPosition(CvbFingerprintPositionHandle* handle);
bool cvbDestroyIdRecord(CvbIdRecordHandle* handle);
bool cvbDestroyImageCollection(CvbImageCollectionHandle* handle);
bool cvbDestroyQuality(CvbQualityHandle* handle);
bool cvbDestroyVerifier(CvbVerifierHandle* handle);

/* ---- Library-wide functions ---- */

void cvbGetCorvanaVersion(int* major, int* minor, int* revision, int* build, const char** text);
const char* cvbGetCorvanaVersionStr(void);
/* Sets WTRN_COMMON_DIR, the framework's configuration folder. */
bool cvbSetGlobalConfigurationPath(const char* path);
/* Channel 0 log, 1 debug, 2 warning, 3 error. */
bool cvbLogMessage(int channel, const char* text);
/* Live handles (level > 0) and reference counts per kind. */
const char* cvbGetObjectInformation(int level);
void* cvbCreateMemoryInfo(void);
bool cvbMemoryInfoSetCheckpoint(void* memoryInfo);
bool cvbMemoryInfoShowDiff(void* memoryInfo);

/* ---- Enumeration texts ---- */

bool CvbAlgorithm2Text(int value, const char** text);
bool Text2CvbAlgorithm(const char* text, int* value);
bool CvbModality2Text(const int* value, const char** text);
bool Text2CvbModality(const char* text, int* value);
bool CvbInstance2Text(int value, const char** text);
bool Text2CvbInstance(const char* text, int* value);
bool CvbQualityProfile2Text(const int* value, const char** text);
bool Text2CvbQualityProfile(const char* text, int* value);
bool CvbQualityCheckType2Text(int value, const char** text);
bool Text2CvbQualityCheckType(const char* text, int* value);
/* The text in a buffer of the calling thread that its next call overwrites. */
const char* _CvbQualityCheckType2Text(int value);

/* ---- Blobs ---- */

CvbBlobHandle cvbCreateBlob(void);
bool cvbBlobGetDataPointer(CvbBlobHandle blob, const unsigned char** data, int* size);
const char* cvbBlobGetCStr(CvbBlobHandle blob);
bool cvbBlobWriteToFile(CvbBlobHandle blob, const char* fileName);
bool cvbBlobLoadFromFile(CvbBlobHandle blob, const char* fileName);
bool cvbBlobLoadFromMemory(CvbBlobHandle blob, const void* data, int size);
/* checksum[0] the low, checksum[1] the high 32 bits. */
bool cvbBlobCalculateChecksum(CvbBlobHandle blob, uint32_t checksum[2]);

/* ---- Images ---- */

/* Channel sequence 0 grey, 1 RGB; data order 0 pixel, 1 planar. Formats:
 * 0 JPEG, 1 JPEG 2000, 2 PGM, 3 PPM, 4 PNG, 5 BMP, 6 WSQ. */
CvbImageHandle cvbCreateImage(void);
bool cvbImageClone(CvbImageHandle source, CvbImageHandle* clone);
bool cvbImageLoadRaw(CvbImageHandle image, const void* pixels, int width, int height, int channelSequence,
                     int dataOrder);
bool cvbImageLoadRawBlob(CvbImageHandle image, CvbBlobHandle pixels, int width, int height, int channelSequence,
                         int dataOrder);
bool cvbImageRead(CvbImageHandle image, const char* fileName);
/* Checksum words 0 and 0 skip the checksum test. */
bool cvbImageReadBlob(CvbImageHandle image, CvbBlobHandle encoded, uint32_t checksumLow, uint32_t checksumHigh);
bool cvbImageReadMem(CvbImageHandle image, const void* encoded, int size, uint32_t checksumLow,
                     uint32_t checksumHigh);
bool cvbImageGetHeight(CvbImageHandle image, int* height);
bool cvbImageGetWidth(CvbImageHandle image, int* width);
bool cvbImageGetBitCount(CvbImageHandle image, int* bitsPerChannel);
bool cvbImageGetChannelSequence(CvbImageHandle image, int* channelSequence);
bool cvbImageGetDataOrder(CvbImageHandle image, int* dataOrder);
/* A null descriptor takes the library's encoder defaults. */
bool cvbImageWrite(CvbImageHandle image, int format, CvbWriteImageDescriptorHandle descriptor, const char* fileName);
bool cvbImageWriteBlob(CvbImageHandle image, int format, CvbWriteImageDescriptorHandle descriptor,
                       CvbBlobHandle* encoded);

/* Pixel bytes: grey one byte, RGB three bytes (R, G, B) per pixel, rows from
 * row 0, no padding. */
bool cvbImageGetGrayscaleBlob(CvbImageHandle image, CvbBlobHandle* pixels);
bool cvbImageConvertToGray(CvbImageHandle image);
bool cvbImageGetRgbBlob(CvbImageHandle image, CvbBlobHandle* pixels);
/* Eye landmarks 193 (right) and 194 (left); the token is width x width/0.75. */
bool cvbImageGenerateToken(CvbImageHandle image, CvbLandmarkListHandle landmarks, unsigned tokenWidth,
                           CvbImageHandle* token);
bool cvbImageWriteJpegTokenBlob(CvbImageHandle image, CvbWriteImageDescriptorHandle descriptor,
                                CvbBlobHandle* encoded);
bool cvbImageCrop(CvbImageHandle image, int width, int height, int x1, int y1, int x2, int y2, int x3, int y3, int x4,
                  int y4, CvbImageHandle* cut);
bool cvbImageMirror(CvbImageHandle image, CvbImageHandle* mirrored);
bool cvbImageRoiCrop(CvbImageHandle image, CvbRoiHandle roi, CvbImageHandle* cut);
bool cvbImageRotate(CvbImageHandle image, int x, int y, float angle, CvbImageHandle* rotated);
bool cvbImageResize(CvbImageHandle image, unsigned width, unsigned height, CvbImageHandle* resized);

CvbWriteImageDescriptorHandle cvbCreateWriteImageDescriptor(void);
bool cvbDestroyWriteImageDescriptor(CvbWriteImageDescriptorHandle* descriptor);
bool cvbWriteImageDescriptorSetCompressionQuality(CvbWriteImageDescriptorHandle descriptor, int format,
                                                  unsigned quality);
bool cvbWriteImageDescriptorSetPngCompressionLevel(CvbWriteImageDescriptorHandle descriptor, int level);
bool cvbWriteImageDescriptorSetCompressionRatio(CvbWriteImageDescriptorHandle descriptor, int format, float ratio);
bool cvbWriteImageDescriptorSetCompressionFraction(CvbWriteImageDescriptorHandle descriptor, int format,
                                                   float fraction);
bool cvbWriteImageDescriptorSetNumberOfRegions(CvbWriteImageDescriptorHandle descriptor, int format, int count);
bool cvbWriteImageDescriptorSetMaximumDataSize(CvbWriteImageDescriptorHandle descriptor, int format, int size);

/* ---- Landmark lists ---- */

CvbLandmarkListHandle cvbCreateLandmarkListHandle(void);
bool cvbLandmarkListAddFaceLandmark(CvbLandmarkListHandle list, int x, int y, int type);
bool cvbLandmarkListGetFaceLandmark(CvbLandmarkListHandle list, int index, int* x, int* y, int* type);
bool cvbLandmarkListGetPosition(CvbLandmarkListHandle list, int index, int* x, int* y, int* type);
/* Iris landmarks (type 2049) only. */
bool cvbLandmarkListGetRadius(CvbLandmarkListHandle list, int index, int* radius, int* type);
bool cvbLandmarkListGetNumberOfLandmarks(CvbLandmarkListHandle list, int* count);
bool cvbLandmarkListGetRollAngle(CvbLandmarkListHandle list, float* degrees);
bool cvbLandmarkListGetEyeDistance(CvbLandmarkListHandle list, float* pixels);

/* ---- Regions of interest ---- */

CvbRoiHandle cvbCreateRoi(void);
bool cvbRoiSetLeft(CvbRoiHandle roi, int value);
bool cvbRoiSetTop(CvbRoiHandle roi, int value);
bool cvbRoiSetWidth(CvbRoiHandle roi, int value);
bool cvbRoiSetHeight(CvbRoiHandle roi, int value);
bool cvbRoiGetLeft(CvbRoiHandle roi, int* value);
bool cvbRoiGetTop(CvbRoiHandle roi, int* value);
bool cvbRoiGetWidth(CvbRoiHandle roi, int* value);
bool cvbRoiGetHeight(CvbRoiHandle roi, int* value);

/* ---- Fingerprint positions ----
 * The box of one finger in a slap image, four corners (x, y) in order, and
 * the finger's instance; a new position has all corners (0, 0) and instance
 * 100 (finger unknown). */

CvbFingerprintPositionHandle cvbCreateFingerprintPosition(void);
bool cvbFingerprintPositionSetPosition(CvbFingerprintPositionHandle position, int x1, int y1, int x2, int y2, int x3,
                                       int y3, int x4, int y4, int instance);
bool cvbFingerprintPositionGetPosition(CvbFingerprintPositionHandle position, int* x1, int* y1, int* x2, int* y2,
                                       int* x3, int* y3, int* x4, int* y4, int* instance);

/* ---- Fingerprint segmentor ----
 * Cuts slap images (up to four fingers) into single finger images and checks
 * a finger image's quality; settings come from the image descriptor (DPI,
 * slap algorithm: 0 manual, other values automatic, rotation tolerance,
 * instance, impression type, quality profile), the quality result goes to
 * the descriptor. A failed segmentation or check returns false with code 0
 * and the report in the error text. */

CvbFingerprintSegmentorHandle cvbCreateFingerprintSegmentor(void);
/* True for a variable that holds null; false, changing nothing, for a
 * reference copy. */
bool cvbDestroyFingerprintSegmentor(CvbFingerprintSegmentorHandle* handle);
/* Reads FINGERPRINT_TEMPLATE_GENERATION/QualityIniFile; may be called again. */
bool cvbFingerprintSegmentorInit(CvbFingerprintSegmentorHandle segmentor);
/* positions and images hold four handles (manual: at least fingerCount);
 * perFinger four ints. Manual segmentation cuts *fingerCount (1 to 4)
 * fingers at the positions' boxes; automatic segmentation sets *fingerCount
 * to the fingers found and fills their positions, perFinger values, the two
 * results and the descriptor's rotation angle. Each finger's image handle
 * receives the finger image. values lists valueCount (0 to 4) instance codes
 * of fingers known to be missing. The descriptor's DPI must be above 0. */
bool cvbFingerprintSegmentorSegment(CvbFingerprintSegmentorHandle segmentor, CvbImageHandle slapImage,
                                    CvbImageDescriptorHandle descriptor, int* fingerCount,
                                    CvbFingerprintPositionHandle* positions, CvbImageHandle* images,
                                    int targetResolution, int* firstResult, int* secondResult, int* perFinger,
                                    int valueCount, const int* values);
bool cvbFingerprintSegmentorCheckQuality(CvbFingerprintSegmentorHandle segmentor, CvbImageHandle image,
                                         CvbImageDescriptorHandle descriptor);

/* ---- Image descriptors ---- */

CvbImageDescriptorHandle cvbCreateImageDescriptor(void);
bool cvbImageDescriptorSetModality(CvbImageDescriptorHandle descriptor, int value);
bool cvbImageDescriptorGetModality(CvbImageDescriptorHandle descriptor, int* value);
bool cvbImageDescriptorSetInstance(CvbImageDescriptorHandle descriptor, int value);
bool cvbImageDescriptorGetInstance(CvbImageDescriptorHandle descriptor, int* value);
bool cvbImageDescriptorSetQualityProfile(CvbImageDescriptorHandle descriptor, int value);
bool cvbImageDescriptorGetQualityProfile(CvbImageDescriptorHandle descriptor, int* value);
bool cvbImageDescriptorSetDPI(CvbImageDescriptorHandle descriptor, int value);
bool cvbImageDescriptorGetDPI(CvbImageDescriptorHandle descriptor, int* value);
bool cvbImageDescriptorSetImpressionType(CvbImageDescriptorHandle descriptor, int value);
bool cvbImageDescriptorGetImpressionType(CvbImageDescriptorHandle descriptor, int* value);
bool cvbImageDescriptorSetEnableLandmarkModification(CvbImageDescriptorHandle descriptor, int value);
bool cvbImageDescriptorGetEnableLandmarkModification(CvbImageDescriptorHandle descriptor, bool* value);
bool cvbImageDescriptorGetStatus(CvbImageDescriptorHandle descriptor, int* value);
bool cvbImageDescriptorSetAlgorithms(CvbImageDescriptorHandle descriptor, const int* algorithms, int count);
/* The descriptor's own array, valid until the next set or its end. */
bool cvbImageDescriptorGetAlgorithms(CvbImageDescriptorHandle descriptor, const int** algorithms, int* count);
bool cvbImageDescriptorSetName(CvbImageDescriptorHandle descriptor, const char* name);
bool cvbImageDescriptorGetName(CvbImageDescriptorHandle descriptor, CvbBlobHandle* blob);
/* Fingerprint descriptors only (modality 2). */
bool cvbImageDescriptorSetMaxMinutiaCount(CvbImageDescriptorHandle descriptor, int value);
bool cvbImageDescriptorGetMaxMinutiaCount(CvbImageDescriptorHandle descriptor, int* value);
bool cvbImageDescriptorSetFingerRotationAngle(CvbImageDescriptorHandle descriptor, int angle, int confidence);
bool cvbImageDescriptorGetFingerRotationAngle(CvbImageDescriptorHandle descriptor, int* angle, int* confidence);
bool cvbImageDescriptorSetFingerPalmRotationAngle(CvbImageDescriptorHandle descriptor, int angle, int confidence);
bool cvbImageDescriptorGetFingerPalmRotationAngle(CvbImageDescriptorHandle descriptor, int* angle, int* confidence);
bool cvbImageDescriptorSetFingerRotationTolerance(CvbImageDescriptorHandle descriptor, int value);
bool cvbImageDescriptorGetFingerRotationTolerance(CvbImageDescriptorHandle descriptor, int* value);
bool cvbImageDescriptorSetFingerPalmRotationTolerance(CvbImageDescriptorHandle descriptor, int value);
bool cvbImageDescriptorGetFingerPalmRotationTolerance(CvbImageDescriptorHandle descriptor, int* value);
bool cvbImageDescriptorSetSlapAlgorithm(CvbImageDescriptorHandle descriptor, int value);
bool cvbImageDescriptorGetSlapAlgorithm(CvbImageDescriptorHandle descriptor, int* value);
bool cvbImageDescriptorSetYouthFlag(CvbImageDescriptorHandle descriptor, int value);
bool cvbImageDescriptorGetYouthFlag(CvbImageDescriptorHandle descriptor, bool* value);
/* Face descriptors only (modality 1). */
bool cvbImageDescriptorEnableIlmDataCreation(CvbImageDescriptorHandle descriptor, int value);
/* Iris descriptors only (modality 3). */
bool cvbImageDescriptorSetIrisOutputISOImageType(CvbImageDescriptorHandle descriptor, int value);
/* The caller keeps its list; the descriptor keeps a copy. */
bool cvbImageDescriptorSetManualLandmarkList(CvbImageDescriptorHandle descriptor, CvbLandmarkListHandle* list);
/* Result handles come back as reference copies. */
bool cvbImageDescriptorGetManualLandmarkList(CvbImageDescriptorHandle descriptor, CvbLandmarkListHandle* list);
bool cvbImageDescriptorGetAutoLandmarkList(CvbImageDescriptorHandle descriptor, CvbLandmarkListHandle* list);
bool cvbImageDescriptorGetQuality(CvbImageDescriptorHandle descriptor, CvbQualityHandle* quality);
bool cvbImageDescriptorGetIlmLandmarkList(CvbImageDescriptorHandle descriptor, CvbLandmarkListHandle* list);
bool cvbImageDescriptorGetIlmImage(CvbImageDescriptorHandle descriptor, CvbImageHandle* image);
bool cvbImageDescriptorGetIrisOutputISOImage(CvbImageDescriptorHandle descriptor, CvbImageHandle* image);
bool cvbImageDescriptorSetRqMNativeTemplate(CvbImageDescriptorHandle descriptor, CvbBlobHandle blob);
bool cvbImageDescriptorSetRqMNativeTemplateBlock(CvbImageDescriptorHandle descriptor, CvbBlobHandle blob);
/* Standard types 0 to 3. */
bool cvbImageDescriptorSetStandardTemplate(CvbImageDescriptorHandle descriptor, CvbBlobHandle blob,
                                           unsigned standardType);

CvbImageDescriptorListHandle cvbCreateImageDescriptorList(void);
bool cvbImageDescriptorListGetSize(CvbImageDescriptorListHandle list, int* size);
/* Copies the descriptor at index into the variable's descriptor (a new one
 * when the variable holds none). */
bool cvbImageDescriptorListAt(CvbImageDescriptorListHandle list, int index, CvbImageDescriptorHandle* descriptor);

/* ---- Image collections ---- */

CvbImageCollectionHandle cvbCreateImageCollection(void);
/* The collection takes over both handles and clears the variables. */
bool cvbImageCollectionAddImage(CvbImageCollectionHandle collection, uint64_t sampleId, CvbImageHandle* image,
                                CvbImageDescriptorHandle* descriptor);
bool cvbImageCollectionAddImage128(CvbImageCollectionHandle collection, uint64_t sampleIdLow,
                                   uint64_t sampleIdHigh, CvbImageHandle* image,
                                   CvbImageDescriptorHandle* descriptor);
bool cvbImageCollectionAddSample(CvbImageCollectionHandle collection, uint64_t sampleId,
                                 CvbImageDescriptorHandle* descriptor);
bool cvbImageCollectionAddSample128(CvbImageCollectionHandle collection, uint64_t sampleIdLow,
                                    uint64_t sampleIdHigh, CvbImageDescriptorHandle* descriptor);
/* Getters hand out reference copies. */
bool cvbImageCollectionGetImage(CvbImageCollectionHandle collection, int modality, int instance, uint64_t sampleId,
                                CvbImageHandle* image);
bool cvbImageCollectionGetImageDescriptor(CvbImageCollectionHandle collection, int modality, int instance,
                                          uint64_t sampleId, CvbImageDescriptorHandle* descriptor);
bool cvbImageCollectionGetImageDescriptor128(CvbImageCollectionHandle collection, int modality, int instance,
                                             uint64_t sampleIdLow, uint64_t sampleIdHigh,
                                             CvbImageDescriptorHandle* descriptor);
bool cvbImageCollectionGetSampleId(CvbImageCollectionHandle collection, int index, int* modality, int* instance,
                                   uint64_t* sampleId);
bool cvbImageCollectionGetSampleId128(CvbImageCollectionHandle collection, int index, int* modality, int* instance,
                                      uint64_t* sampleIdLow, uint64_t* sampleIdHigh);
bool cvbImageCollectionGetSize(CvbImageCollectionHandle collection, int* size);
bool cvbImageCollectionGetStatus(CvbImageCollectionHandle collection, int* status);
/* Modality 1 face, 2 fingerprint, 3 iris. */
bool cvbImageCollectionGetModalityQuality(CvbImageCollectionHandle collection, int modality,
                                          CvbQualityHandle* quality);

/* ---- Quality ---- */

bool cvbQualityGetOverallQualityResult(CvbQualityHandle quality, float* value, bool* passed);
bool cvbQualityGetQualityResult(CvbQualityHandle quality, int checkType, bool* applied, float* value, bool* passed);
bool cvbQualityGetRawQualityResult(CvbQualityHandle quality, int checkType, bool* applied, float* value,
                                   float* rawValue, bool* passed);
bool cvbQualityGetNumberOfAppliedQualityChecks(CvbQualityHandle quality, int* count);
bool cvbQualityGetNumberOfPassedQualityChecks(CvbQualityHandle quality, int* count);
bool cvbQualityGetNumberOfFailedQualityChecks(CvbQualityHandle quality, int* count);
bool cvbQualityGetAppliedQualityResult(CvbQualityHandle quality, int index, int* checkType, float* value,
                                       bool* passed);
bool cvbQualityGetPassedQualityResult(CvbQualityHandle quality, int index, int* checkType, float* value);
bool cvbQualityGetFailedQualityResult(CvbQualityHandle quality, int index, int* checkType, float* value);
bool cvbQualityGetXmlFormatedString(CvbQualityHandle quality, CvbBlobHandle* blob);
bool cvbQualityGetCsvFormatedString(CvbQualityHandle quality, int withRawValues, CvbBlobHandle* blob);
bool cvbQualityGetImage(CvbQualityHandle quality, CvbImageHandle* image);
/* Selector 2: the largest of count values (at least 0). */
bool cvbQualityGetOverall(int32_t selector, const float* values, int count, float* overall);

/* ---- Identity records ----
 * Modality, instance and algorithm take the enumeration values of the texts
 * above (modality 3 iris, algorithm 200 the iris algorithm). Sample ids are
 * 128-bit: the "128" forms take and give (low, high) halves, the others the
 * low half with a high half of 0. Creation type: 1 gallery, 2 probe, 3 both.
 * Checksums of passed bytes: 0 skips the check. Functions taking a
 * CvbBlobHandle* put a new blob into the variable (releasing the one held);
 * cvbIdRecordGetRawTemplateBlock fills the blob the variable holds. */

CvbIdRecordHandle cvbCreateIdRecord(void);
CvbIdRecordHandle cvbCopyIdRecord(CvbIdRecordHandle source);
/* On failure the record stays as it was. */
bool cvbIdRecordSerializeIn(CvbIdRecordHandle record, const void* data, int size, uint64_t checksum);
bool cvbIdRecordSerializeOut(CvbIdRecordHandle record, CvbBlobHandle* blob);
bool cvbIdRecordReadFromFile(CvbIdRecordHandle record, const char* fileName);
bool cvbIdRecordWriteToFile(CvbIdRecordHandle record, const char* fileName);
bool cvbIdRecordValidate(CvbIdRecordHandle record, bool* valid);
bool cvbIdRecordToXml(CvbIdRecordHandle record, CvbBlobHandle* blob);
bool cvbIdRecordRandomizeFeatures(CvbIdRecordHandle record);
bool cvbIdRecordConvertToGalleryAndProbe(CvbIdRecordHandle record);

bool cvbIdRecordSetPersonId(CvbIdRecordHandle record, uint64_t id);
bool cvbIdRecordGetPersonId(CvbIdRecordHandle record, uint64_t* id);
/* The id is value, or value shifted left by 32 when shift has bit 5 (32) set. */
bool cvbIdRecordSetPersonIdx32(CvbIdRecordHandle record, uint32_t value, int32_t shift);
bool cvbIdRecordSetTransactionId(CvbIdRecordHandle record, uint64_t id);
bool cvbIdRecordGetTransactionId(CvbIdRecordHandle record, uint64_t* id);
bool cvbIdRecordSetTransactionIdx32(CvbIdRecordHandle record, uint32_t value, int32_t shift);
/* Written only on success. */
bool cvbIdRecordGetChecksum(CvbIdRecordHandle record, uint32_t* checksum);
bool cvbIdRecordChecksum(CvbIdRecordHandle record, uint32_t* checksum);
bool cvbIdRecordGetSIDSize(CvbIdRecordHandle record, int* size);
/* *size: in the buffer's capacity, out the SID's length; no terminating zero. */
bool cvbIdRecordGetSID(CvbIdRecordHandle record, char* buffer, int* size);
/* length 0 to 65535. */
bool cvbIdRecordSetSID(CvbIdRecordHandle record, const char* data, int length);

bool cvbIdRecordExistBioRecord(CvbIdRecordHandle record, int modality, int instance, bool* exists);
/* Instance 65535 counts every instance; modality and instance 65535 count all. */
bool cvbIdRecordGetNumberOfSamples(CvbIdRecordHandle record, int modality, int instance, int* count);
bool cvbIdRecordGetSampleIdByIndex128(CvbIdRecordHandle record, int modality, int instance, unsigned index,
                                      uint64_t* low, uint64_t* high);
bool cvbIdRecordGetSampleIdByIndex(CvbIdRecordHandle record, int modality, int instance, unsigned index,
                                   uint64_t* sampleId);
bool cvbIdRecordExistAlgorithmOfSampleId(CvbIdRecordHandle record, int modality, int instance, uint64_t sampleId,
                                         int algorithm, bool* exists);
bool cvbIdRecordIsRequestedTemplateCreationType128(CvbIdRecordHandle record, int modality, int instance, uint64_t low,
                                                   uint64_t high, int type, bool* isType);
bool cvbIdRecordIsTemplateCreationType(CvbIdRecordHandle record, int modality, int instance, uint64_t sampleId,
                                       int type, bool* isType);
bool cvbIdRecordGetSampleTemplateCreationType128(CvbIdRecordHandle record, int modality, int instance, uint64_t low,
                                                 uint64_t high, int* type);
bool cvbIdRecordGetSampleTemplateCreationType(CvbIdRecordHandle record, int modality, int instance,
                                              uint64_t sampleId, int* type);
bool cvbIdRecordGetSampleQuality(CvbIdRecordHandle record, int modality, int instance, uint64_t sampleId,
                                 float* quality);
bool cvbIdRecordGetSampleFingerImpression(CvbIdRecordHandle record, int modality, int instance, uint64_t sampleId,
                                          int* impression);

bool cvbIdRecordGetSerializedSample128(CvbIdRecordHandle record, int modality, int instance, uint64_t low,
                                       uint64_t high, CvbBlobHandle* blob);
bool cvbIdRecordGetSerializedSample(CvbIdRecordHandle record, int modality, int instance, uint64_t sampleId,
                                    CvbBlobHandle* blob);
/* The sample gets the passed id, whatever id the bytes carry. */
bool cvbIdRecordAddSerializedSample128(CvbIdRecordHandle record, int modality, int instance, uint64_t low,
                                       uint64_t high, const void* data, int size, uint64_t checksum);
bool cvbIdRecordAddSerializedSample(CvbIdRecordHandle record, int modality, int instance, uint64_t sampleId,
                                    const void* data, int size, uint64_t checksum);
bool cvbIdRecordDeleteSample128(CvbIdRecordHandle record, int modality, int instance, uint64_t low, uint64_t high);
bool cvbIdRecordDeleteSample(CvbIdRecordHandle record, int modality, int instance, uint64_t sampleId);

bool cvbIdRecordAddSerializedTemplateBlock(CvbIdRecordHandle record, int modality, int instance, uint64_t sampleId,
                                           int algorithm, const void* data, int size, uint64_t checksum);
bool cvbIdRecordGetSerializedTemplateBlock(CvbIdRecordHandle record, int modality, int instance, uint64_t sampleId,
                                           int algorithm, CvbBlobHandle* blob);
/* Iris gallery data (modality 3, algorithm 200) are the first 512 bytes of a
 * 512- or 1024-byte blob, iris probe data a 1024-byte blob; other blocks keep
 * the whole blob. */
bool cvbIdRecordAddRawTemplateBlock(CvbIdRecordHandle record, int modality, int instance, uint64_t sampleId,
                                    int algorithm, int type, CvbBlobHandle blob);
bool cvbIdRecordGetRawTemplateBlock(CvbIdRecordHandle record, int modality, int instance, uint64_t sampleId,
                                    int algorithm, int type, CvbBlobHandle* blob);
bool cvbIdRecordGetTemplateBlockFeatures(CvbIdRecordHandle record, int modality, int instance, uint64_t sampleId,
                                         int algorithm, int type, CvbBlobHandle* blob);

/* ---- Result lists ----
 * The candidates of an identification, by index from 0 in the matcher's
 * order; an index at or above the count fails with code 1. The score
 * functions answer modality or instance 0 with false and code 0. Sample id 0
 * selects a bio result as a whole. */

CvbResultListHandle cvbCreateResultList(void);
bool cvbResultListNumberResults(CvbResultListHandle list, int* count);
bool cvbResultListGetSIDSize(CvbResultListHandle list, unsigned index, int* size);
/* Copies *count bytes of the SID, at most the SID; *count is not written. */
bool cvbResultListGetSID(CvbResultListHandle list, unsigned index, char* buffer, const int* count);
bool cvbResultListGetIds(CvbResultListHandle list, unsigned index, uint64_t* personId, uint64_t* transactionId);
/* The candidate's fused score; the third argument is not read. */
bool cvbResultListGetScore(CvbResultListHandle list, unsigned index, int unused, float* score);
bool cvbResultListGetBestSampleScore(CvbResultListHandle list, unsigned index, int modality, int instance,
                                     uint64_t* sampleId, float* score);
bool cvbResultListNumberInstances(CvbResultListHandle list, unsigned index, int modality, int* count);
bool cvbResultListGetInstance(CvbResultListHandle list, unsigned index, int modality, unsigned position,
                              int* instance);
bool cvbResultListNumberSamples(CvbResultListHandle list, unsigned index, int modality, int instance, int* count);
bool cvbResultListGetSampleId128(CvbResultListHandle list, unsigned index, int modality, int instance,
                                 unsigned position, uint64_t* low, uint64_t* high);
bool cvbResultListGetSampleId(CvbResultListHandle list, unsigned index, int modality, int instance,
                              unsigned position, uint64_t* sampleId);
bool cvbResultListGetSampleScore(CvbResultListHandle list, unsigned index, int modality, int instance,
                                 uint64_t sampleId, float* score);
bool cvbResultListGetAlgorithmScore(CvbResultListHandle list, unsigned index, int modality, int instance,
                                    uint64_t sampleId, int algorithm, float* score);
/* "<results>", one idRecord element per candidate, "</results>". */
bool cvbResultListToString(CvbResultListHandle list, CvbBlobHandle blob);
/* A header line and one line per candidate: ids, fused score and eleven
 * (modality, instance, algorithm) scores, each followed by ", ". */
bool cvbResultListToCsvString(CvbResultListHandle list, CvbBlobHandle blob);
/* The miss-analysis text; empty when none ran. */
bool cvbProbeAnalysisGetXmlFormatedResultString(CvbResultListHandle list, CvbBlobHandle blob);

/* ---- Query attributes and gallery file callbacks (process-wide; set once
 * at start-up, before galleries are opened or queries made) ---- */

/* Number of query attributes per record; false when negative, above the
 * configured limit or once query objects exist. */
bool cvbSetQueryLanguageSize(int size);

/* Gallery file callbacks. open gets the state pointer, a file name and the
 * mode "rb", "r+b" or "wb" and gives null on failure; read and write count
 * whole elements; seek origins are 0 (start) and 2 (end), 0 on success.
 * Each setter refuses null (false) and keeps the callback in force; the
 * defaults are the C library's streams with 64-bit positions. */
typedef void* (*CvbFileOpenFunc)(void* state, const char* name, const char* mode);
typedef int (*CvbFileCloseFunc)(void* file);
typedef int (*CvbFileFlushFunc)(void* file);
typedef uint64_t (*CvbFileReadFunc)(void* buffer, uint64_t size, uint64_t count, void* file);
typedef uint64_t (*CvbFileWriteFunc)(const void* buffer, uint64_t size, uint64_t count, void* file);
typedef int (*CvbFileSeekFunc)(void* file, uint64_t offset, int origin);
typedef uint64_t (*CvbFileTellFunc)(void* file);

/* Any value, null included; always true. */
bool cvbFileManagerSetGlobalStatePtr(void* state);
bool cvbFileManagerSetOpenFuncPtr(CvbFileOpenFunc function);
bool cvbFileManagerSetCloseFuncPtr(CvbFileCloseFunc function);
bool cvbFileManagerSetFlushFuncPtr(CvbFileFlushFunc function);
bool cvbFileManagerSetReadFuncPtr(CvbFileReadFunc function);
bool cvbFileManagerSetWriteFuncPtr(CvbFileWriteFunc function);
bool cvbFileManagerSetSeekFuncPtr(CvbFileSeekFunc function);
bool cvbFileManagerSetTellFuncPtr(CvbFileTellFunc function);

/* ---- Matcher configurations ----
 * A copy of a matcher's passes. A pass is selected by modality, instance and
 * algorithm; 65535, 65535 and 255 match any pass. Parameters: 0 result
 * length min, 1 result length max (both truncated to whole numbers), 2 local
 * and 3 global result length percent (none negative), 4 normalisation (on
 * above 0.999). Setting changes every selected pass; reading gives the last
 * selected pass's value. */

/* An empty variable: true. Refuses (false) the last reference of a
 * reference copy, which stays with its holder. */
bool cvbDestroyCvbTemplateMatcherConfigurationHandle(CvbTemplateMatcherConfigurationHandle* handle);
bool cvbTemplateMatcherConfigurationGetNumberOfPasses(CvbTemplateMatcherConfigurationHandle config, unsigned* count);
bool cvbTemplateMatcherConfigurationGetModalityInstanceAlgorithm(CvbTemplateMatcherConfigurationHandle config,
                                                                 unsigned pass, int* modality, int* instance,
                                                                 int* algorithm);
bool cvbTemplateMatcherConfigurationSetParameter(CvbTemplateMatcherConfigurationHandle config, int modality,
                                                 int instance, int algorithm, int parameter, float value);
bool cvbTemplateMatcherConfigurationGetParameter(CvbTemplateMatcherConfigurationHandle config, int modality,
                                                 int instance, int algorithm, int parameter, float* value);
/* Writes the configuration's text form to standard output. */
bool cvbTemplateMatcherConfigurationDump(CvbTemplateMatcherConfigurationHandle config);

/* ---- Probe descriptors ----
 * How an identification searches for one probe: a probe query wins over a
 * non-empty person list, which wins over a non-empty transaction list; list
 * type 1 excludes the listed records, any other value restricts the search to
 * them (one list type serves both lists). */

CvbProbeSampleDescriptorHandle cvbCreateProbeSampleDescriptor(void);
bool cvbProbeSampleDescriptorSetSampleId(CvbProbeSampleDescriptorHandle sample, int modality, int instance,
                                         uint64_t sampleId);
bool cvbProbeSampleDescriptorSetFingerMaxRotation(CvbProbeSampleDescriptorHandle sample, int rotation);
bool cvbProbeSampleDescriptorSetFingerPalmMaxRotation(CvbProbeSampleDescriptorHandle sample, int rotation);
bool cvbProbeSampleDescriptorSetFingerMaxDisplacement(CvbProbeSampleDescriptorHandle sample, int displacement);
bool cvbProbeSampleDescriptorSetFingerPalmMaxDisplacement(CvbProbeSampleDescriptorHandle sample, int displacement);

CvbProbeDescriptorHandle cvbCreateProbeDescriptor(void);
/* Copies the probe query's words; null leaves the descriptor without query
 * and fails. */
bool cvbProbeDescriptorSetQueryLanguage(CvbProbeDescriptorHandle probe, const uint32_t* query);
bool cvbProbeDescriptorSetPersonList(CvbProbeDescriptorHandle probe, int listType, const uint64_t* personIds,
                                     int count);
bool cvbProbeDescriptorSetTransactionList(CvbProbeDescriptorHandle probe, int listType,
                                          const uint64_t* transactionIds, int count);
/* Both take the handle in the caller's variable over and empty the variable
 * on success. */
bool cvbProbeDescriptorSetConfiguration(CvbProbeDescriptorHandle probe, CvbTemplateMatcherConfigurationHandle* config);
bool cvbProbeDescriptorAddSampleDesctiptor(CvbProbeDescriptorHandle probe, CvbProbeSampleDescriptorHandle* sample);
bool cvbProbeDescriptorEnableMissanalysis(CvbProbeDescriptorHandle probe, bool enable);
/* Without an id the probe record's own person is analysed. */
bool cvbProbeDescriptorSetIdForMissanalysis(CvbProbeDescriptorHandle probe, uint64_t personId);

/* ---- Template matchers ----
 * A gallery and its multipass matcher. One call at a time per matcher: a
 * call on a busy matcher writes "Error: same object used in different
 * threads (Error Code : 16)." to the error channel and returns false without
 * touching the matcher's error state. Lookups that find nothing return false
 * with code 0. */

CvbTemplateMatcherHandle cvbCreateTemplateMatcher(void);
/* An empty variable: true; a busy matcher is refused (false). */
bool cvbDestroyTemplateMatcher(CvbTemplateMatcherHandle* handle);
/* A folder that is neither null nor empty becomes the gallery folder.
 * Without recover the gallery and its folder are removed first. */
bool cvbTemplateMatcherInit(CvbTemplateMatcherHandle matcher, const char* storageId, const char* folder,
                            uint8_t recover);
bool cvbTemplateMatcherAddMatchingPipeline(CvbTemplateMatcherHandle matcher, const char* name);
bool cvbTemplateMatcherGetQueryLanguageSize(CvbTemplateMatcherHandle matcher, unsigned* size);
/* Points at the gallery's own attributes of the record (valid until the
 * record changes or the gallery is cleared). */
bool cvbTemplateMatcherGetQueryLanguageAttributes(CvbTemplateMatcherHandle matcher, uint64_t transactionId,
                                                  const uint32_t** attributes, unsigned* count);
bool cvbTemplateMatcherGetMaxTransactionID(CvbTemplateMatcherHandle matcher, uint64_t* transactionId);
/* The third argument is not read. */
bool cvbTemplateMatcherGetTransactionID(CvbTemplateMatcherHandle matcher, const uint32_t* query, void* unused,
                                        uint64_t* transactionId);
bool cvbTemplateMatcherGetTransactionIDByIndex(CvbTemplateMatcherHandle matcher, unsigned index,
                                               uint64_t* transactionId);
bool cvbTemplateMatcherGetTransactionIDFromSID(CvbTemplateMatcherHandle matcher, const char* sid, int length,
                                               uint64_t* transactionId);
bool cvbTemplateMatcherGetSIDSize(CvbTemplateMatcherHandle matcher, int* size);
/* *size is the buffer's capacity on entry (refused, code 1, when below the
 * SID size) and the SID size on return. */
bool cvbTemplateMatcherGetSIDFromTransactionID(CvbTemplateMatcherHandle matcher, uint64_t transactionId,
                                               char* buffer, int* size);
/* attributes: QueryLanguage attribute values of the record, or null. */
bool cvbTemplateMatcherAdd(CvbTemplateMatcherHandle matcher, CvbIdRecordHandle record, const uint32_t* attributes);
bool cvbTemplateMatcherAddMerge(CvbTemplateMatcherHandle matcher, CvbIdRecordHandle record,
                                const uint32_t* attributes);
/* descriptor may be null; the result list is cleared first. */
bool cvbTemplateMatcherIdentify(CvbTemplateMatcherHandle matcher, CvbIdRecordHandle probe,
                                CvbProbeDescriptorHandle descriptor, CvbResultListHandle results, unsigned slot);
/* The result lists come from the last argument; the fourth is not read. */
bool cvbTemplateMatcherIdentifyProbeBundle(CvbTemplateMatcherHandle matcher, unsigned count,
                                           CvbIdRecordHandle* probes, void* unused, CvbResultListHandle* results);
bool cvbTemplateMatcherGetNumberOfIdRecords(CvbTemplateMatcherHandle matcher, unsigned* count);
bool cvbTemplateMatcherGetNumberOfPersons(CvbTemplateMatcherHandle matcher, unsigned* count);
/* A new configuration copy for the caller; the variable is emptied first. */
bool cvbTemplateMatcherGetConfiguration(CvbTemplateMatcherHandle matcher,
                                        CvbTemplateMatcherConfigurationHandle* config);
/* A new record handle holding a copy of the stored record goes into the
 * variable; a reference copy held there is refused (code 5), any other
 * handle released. */
bool cvbTemplateMatcherGetIdRecord(CvbTemplateMatcherHandle matcher, CvbIdRecordHandle* record,
                                   uint64_t transactionId);
bool cvbTemplateMatcherDeleteIdRecord(CvbTemplateMatcherHandle matcher, uint64_t transactionId);
bool cvbTemplateMatcherDeleteIdRecordByQueryLanguage(CvbTemplateMatcherHandle matcher, const uint32_t* query,
                                                     uint64_t* count);
/* Clears the gallery and removes its folder. */
bool cvbTemplateMatcherDeleteAllIdRecords(CvbTemplateMatcherHandle matcher);
bool cvbTemplateMatcherSetPerflogFilename(CvbTemplateMatcherHandle matcher, const char* fileName);
/* Changes nothing. */
bool cvbTemplateMatcherSetFreqImageFilename(CvbTemplateMatcherHandle matcher, const char* fileName);
/* Not guarded; false without an error state when the matcher refuses, and
 * false with code 1 for a negative count (0: no limit). */
bool cvbTemplateMatcherSetMaxThreadsPerProbe(CvbTemplateMatcherHandle matcher, int threads);
/* The dumps replace the file; a file that cannot be written gives code 400. */
bool cvbTemplateMatcherDumpToFile(CvbTemplateMatcherHandle matcher, const char* fileName);
bool cvbTemplateMatcherDumpBinaryToFile(CvbTemplateMatcherHandle matcher, const char* fileName);
bool cvbTemplateMatcherDumpShortBinaryToFile(CvbTemplateMatcherHandle matcher, const char* fileName);
/* The gallery's 32-bit checksum over its metadata and storage files. */
bool cvbTemplateMatcherGetMasterChecksum(CvbTemplateMatcherHandle matcher, uint64_t* checksum);
/* Checks the handle only. */
bool cvbTemplateMatcherValidateIdRecord(CvbTemplateMatcherHandle matcher);
/* The XML validation report of intensity 1 to 5 in a new blob (the
 * variable is emptied as for cvbTemplateMatcherGetIdRecord). A bad intensity
 * or a failed validation: false, code 401, the report as the error text. */
bool cvbTemplateMatcherGenerateMatcherStatus(CvbTemplateMatcherHandle matcher, int intensity, CvbBlobHandle* report);


/* ---- Template creators ----
 * A creator turns the images of an image collection into templates of an ID
 * record, with status, landmarks, quality and error text per image. */

CvbTemplateCreatorHandle cvbCreateTemplateCreator(void);
/* Replaces the creator's generator by one set up for one modality; algorithms
 * may be null (the configured defaults); count and threads are not negative. */
bool cvbTemplateCreatorInit(CvbTemplateCreatorHandle creator, int modality, int creationMode, const int* algorithms,
                            int count, int threads);
/* The same from a section of the template-generation XML file. */
bool cvbTemplateCreatorInitString(CvbTemplateCreatorHandle creator, const char* sectionId);
/* True only when every image of the collection went through; each image's
 * outcome stays in its descriptor and collection entry. */
bool cvbTemplateCreatorCreateTemplates(CvbTemplateCreatorHandle creator, CvbImageCollectionHandle collection,
                                       int creationType, CvbIdRecordHandle record, uint64_t personId,
                                       uint64_t transactionId);
/* As above with one template per eye from the best of its images (iris). */
bool cvbTemplateCreatorCreateTemplatesBestShot(CvbTemplateCreatorHandle creator, CvbImageCollectionHandle collection,
                                               int creationType, CvbIdRecordHandle record, uint64_t personId,
                                               uint64_t transactionId);
/* Landmarks and quality of one image onto its descriptor, no template. */
bool cvbTemplateCreatorFindLandmarks(CvbTemplateCreatorHandle creator, CvbImageHandle image,
                                     CvbImageDescriptorHandle descriptor);
bool cvbTemplateCreatorFindMultipleFaces(CvbTemplateCreatorHandle creator, CvbImageHandle image,
                                         CvbImageDescriptorListHandle list);
/* Checks the creator only. */
bool cvbTemplateCreatorValidateIdRecord(CvbTemplateCreatorHandle creator, CvbIdRecordHandle record);
/* A new blob in *blob (its previous handle is released) with the finger
 * template of one sample converted to template type 0 to 3. */
bool cvbTemplateCreatorConvertFingerPalmTemplate(CvbTemplateCreatorHandle creator, CvbIdRecordHandle record,
                                                 int instance, uint64_t sampleIdLow, uint64_t sampleIdHigh,
                                                 int templateType, CvbBlobHandle* blob);
/* A new blob in *blob with the stored template of templateBlob in the layout
 * of an older framework version. */
bool cvbTemplateCreatorExportToVersion(CvbTemplateCreatorHandle creator, CvbBlobHandle templateBlob, int version,
                                       CvbBlobHandle* blob);

/* ---- Standard image creators ----
 * Standard face images (token or full frontal), their crop rectangles and
 * portrait checks from an image and its descriptor's landmarks (manual, else
 * automatic; code 150 when it has none). Face only; a build without the face
 * module refuses initialisation and every call that needs an initialised
 * creator. */

/* Standard image type 2, the face token image. */
#define cvbStandardImageTypeFaceTokenC 2

CvbStandardImageCreatorHandle cvbCreateStandardImageCreator(void);
/* Releases the caller's reference and clears the variable; false, nothing
 * changed, for the last reference of a reference copy. */
bool cvbDestroyStandardImageCreator(CvbStandardImageCreatorHandle* handle);
/* Modality 1 (face) only. */
bool cvbStandardImageCreatorInit(CvbStandardImageCreatorHandle creator, int modality);
/* Parameters: 1 full-frontal aspect ratio, 2 full-frontal maximum ratio of
 * image width to eye distance, 3 full-frontal target width in pixels (the
 * value truncated toward zero). */
bool cvbStandardImageCreatorSetParameter(CvbStandardImageCreatorHandle creator, int parameter, float value);
bool cvbStandardImageCreatorGetParameter(CvbStandardImageCreatorHandle creator, int parameter, float* value);
/* The standard image into outputImage, its landmarks and quality into
 * outputDescriptor, the input checks into descriptor's quality. */
bool cvbStandardImageCreatorCreateStandardImage(CvbStandardImageCreatorHandle creator, CvbImageHandle image,
                                                CvbImageDescriptorHandle descriptor, CvbImageHandle outputImage,
                                                CvbImageDescriptorHandle outputDescriptor, int imageType);
/* The portrait checks of descriptor's quality profile into its quality. */
bool cvbStandardImageCreatorPerformImageChecks(CvbStandardImageCreatorHandle creator, CvbImageHandle image,
                                               CvbImageDescriptorHandle descriptor);
/* The crop rectangle of a standard image into roi; the token type is refused. */
bool cvbStandardImageCreatorCalculateCropCoordinates(CvbStandardImageCreatorHandle creator, CvbImageHandle image,
                                                     CvbImageDescriptorHandle descriptor, CvbRoiHandle roi,
                                                     int imageType);

/* ---- Aligned face image generators ----
 * A face image turned into the aligned face image of the generator's
 * illumination-model mode (the "XmlFile_3dIlm" script of the template
 * generation block) with that image's landmarks. */

CvbAlignedFaceImageGeneratorHandle cvbCreateAlignedFaceImageGenerator(void);
/* Readies the generator for face; faceParameter 1 or 2 selects the shape
 * scale of the illumination model, 0 or less keeps the script's. */
bool cvbAlignedFaceImageGeneratorInit(CvbAlignedFaceImageGeneratorHandle generator, int faceParameter);
/* The aligned face image into outputImage and its landmarks into
 * outputDescriptor's illumination-model landmarks; descriptor gets the
 * status (4 done, 2 failed, with the error text), the found landmarks and
 * the quality. */
bool cvbAlignedFaceImageGeneratorCreateAlignedFaceImage(CvbAlignedFaceImageGeneratorHandle generator,
                                                        CvbImageHandle image, CvbImageDescriptorHandle descriptor,
                                                        CvbImageHandle outputImage,
                                                        CvbImageDescriptorHandle outputDescriptor);

/* ---- Face image preprocessing ----
 * In place on a width x height 8-bit grey buffer holding an aligned face;
 * false, the buffer unchanged, for null pixels, a side of 0 or less or an
 * image smaller than the face region. */

bool cvbApplyIlluminationCorrection(unsigned char* pixels, int width, int height);
/* Mode 0 with 17 and 15. */
bool cvbApplyBackgroundSupression(unsigned char* pixels, int width, int height);
/* mode 0 or 1 chooses the face outline; border is kept beside it and blend
 * is the width of the fade into the background. */
bool cvbApplyBackgroundSupressionMode(unsigned char* pixels, int width, int height, int mode, int border,
                                      int blend);

/* ---- Verifiers ----
 * 1:1 comparison of a probe with one reference record under a pipeline; no
 * gallery and no in-use guard. */

CvbVerifierHandle cvbCreateVerifier(void);
/* Readies the verifier with one pipeline; may be called again. */
bool cvbVerifierInit(CvbVerifierHandle verifier, const char* pipeline);
/* The result list afterwards holds exactly the one comparison result. */
bool cvbVerifierVerify(CvbVerifierHandle verifier, CvbIdRecordHandle probe, CvbIdRecordHandle reference,
                       CvbResultListHandle results);
/* A new configuration copy for the caller; the variable is emptied first. */
bool cvbVerifierGetConfiguration(CvbVerifierHandle verifier, CvbTemplateMatcherConfigurationHandle* config);
/* Verifies like cvbVerifierVerify and puts one picture per algorithm that has
 * a visualisation into the image handles, in order; handles beyond the last
 * picture keep their images. size sets the pictures' pixels per eye distance. */
bool cvbVerifierScoreVisualization(CvbVerifierHandle verifier, CvbIdRecordHandle probe, CvbIdRecordHandle gallery,
                                   const int* algorithms, int n, CvbLandmarkListHandle landmarks, int size,
                                   CvbImageHandle* images, CvbResultListHandle results);

#ifdef __cplusplus
}  /* extern "C" */

#include <string>
#include <vector>

/* For callers built with the library's own C++ run-time library. */
extern "C" bool cvbQualityGetQualityResultDetails(CvbQualityHandle quality, int index, int* checkType, float* value,
                                                  bool* passed, std::vector<float>* rawValues,
                                                  std::vector<std::string>* rawNames);
#endif

#endif /* CORVANA_BRIDGE_H */
