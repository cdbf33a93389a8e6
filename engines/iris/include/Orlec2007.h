/* The iris engine's C interface: the records that cross it, the result codes
 * and the exported functions. Callers own every record and buffer; only the
 * probe buffers are allocated (by HalvekDLLRecogLoadIrisProbe) and freed (by
 * HalvekDLLRecogDestroyIrisProbe) by the engine. Pointer records are native
 * and in-process. No function throws or takes a lock; the matching and layout
 * functions keep no writable shared state and may run in parallel, sharing
 * one probe as long as nobody destroys it meanwhile. */
#ifndef ORLEC2007_H
#define ORLEC2007_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes. */
enum {
  HALVEK_OK = 0,
  HALVEK_SEGMENTATION_FAILED = -1,
  HALVEK_LENGTH_MISMATCH = -2,
  HALVEK_TOO_LITTLE_TEXTURE = 4,
  HALVEK_LOCALISATION_FAILED = 5,
  HALVEK_SET_TOO_UNLIKE = 6,
  HALVEK_INVALID_ARGUMENT = 8,
  HALVEK_PARAMETER_OUT_OF_RANGE = 9,
  HALVEK_UNSUPPORTED_ISO_TYPE = 12,
  HALVEK_NO_MEMORY = 13
};

/* Code lengths: one half (256 code bytes, 256 mask bytes) or two halves. */
enum { HALVEK_HALF_LENGTH = 512, HALVEK_FULL_LENGTH = 1024 };

/* An iris code. Bytes 2k and 2k+1 of a half's code block are the shorter and
 * the longer filter's bits at angular position k (bit r = ring r); the mask
 * block uses the same places (1 = usable bit). */
typedef struct HalvekIrisCode {
  int16_t normalisedImage[8][256];
  uint8_t* code;
  int32_t length;
  float codeQuality;
} HalvekIrisCode;

/* Three 640 x 480 byte images, row-major. */
typedef struct HalvekImage {
  uint8_t* eyeImage;
  uint8_t* overlayImage;
  uint8_t* maskImage;
} HalvekImage;

typedef struct HalvekSegmentParams {
  int32_t hintIrisX;
  int32_t hintIrisY;
  int32_t hintIrisRadius;
  int32_t hintPupilX;
  int32_t hintPupilY;
  int32_t hintPupilRadius;
  int32_t searchBoxHeight;
  int32_t searchBoxWidth;
  float scaleFloor;
  uint8_t maskReflections;
  uint8_t showMask;
  uint8_t reserved;
  uint8_t correctOffAxis;
  uint8_t searchMode;
} HalvekSegmentParams;

/* The segmentation record; its byte offsets are part of stored formats.
 * Contour index k is the angle 2 pi k / 256, point (cx + r sin, cy + r cos). */
typedef struct HalvekEye {
  int32_t irisX;
  int32_t irisY;
  int32_t irisRadius;
  int32_t pupilX;
  int32_t pupilY;
  int32_t pupilRadius;
  float upperLid[3];
  float lowerLid[3];
  float pupilEdge;
  float irisEdge;
  int32_t visibleRingPercent;
  int32_t irisGrey;
  int32_t sharpness;
  int32_t focus;
  int32_t interlace;
  int16_t pupilBoundaryY[256];
  int16_t pupilBoundaryX[256];
  int16_t irisBoundaryY[256];
  int16_t irisBoundaryX[256];
  float pupilEllipseRatio;
  uint8_t secondPass;
  uint8_t padding[3];
  float pupilIrregularity;
  float irisIrregularity;
  float usability;
} HalvekEye;

/* One to eight codes enrolled together as a set. */
typedef struct HalvekEnrolState {
  int32_t count;
  int32_t index;
  uint8_t* buffer;
  int32_t bestIndex;
  float distances[8];
  float meanDistance;
  int32_t usableBits;
} HalvekEnrolState;

/* A prepared probe: 21 rotated copies of 1024 bytes, plain then matcher order. */
typedef struct HalvekIrisProbe {
  uint8_t* plain;
  uint8_t* rearranged;
} HalvekIrisProbe;

typedef struct HalvekMatchRequest {
  uint8_t* code;
  int32_t length;
  int32_t reserved;
  int32_t centreShift;
  int32_t searchRadius;
  int32_t mode;
} HalvekMatchRequest;

typedef struct HalvekMatchResult {
  int32_t reserved;
  int32_t comparedBits;
  int32_t differingBits;
  float rotation;
  float score;
} HalvekMatchResult;

/* Raw quality measures; a field set to -1 before the call is not computed. */
typedef struct HalvekQualityMeasures {
  int32_t usableBits;
  float irisVisibility;
  float irisResolution;
  float irisContrast;
  float irisFlatness;
  float irisCircularity;
  float pupilCircularity;
  float pupilConstriction;
  float pupilContrast;
  float imageFocus;
  float imageExposure;
  int32_t isOverExposed;
  float texture;
  float gazeAlignment;
  float scanCoherence;
  float imageFocus2006;
  float irisMatchability;
} HalvekQualityMeasures;

#if defined(__cplusplus)
#define HALVEK_STATIC_ASSERT(condition, text) static_assert(condition, text)
#else
#define HALVEK_STATIC_ASSERT(condition, text) _Static_assert(condition, text)
#endif
HALVEK_STATIC_ASSERT(sizeof(HalvekEye) == 2144, "HalvekEye is 2144 bytes");
HALVEK_STATIC_ASSERT(sizeof(HalvekSegmentParams) == 44, "HalvekSegmentParams is 44 bytes");
HALVEK_STATIC_ASSERT(sizeof(HalvekQualityMeasures) == 68, "HalvekQualityMeasures is 68 bytes");
#undef HALVEK_STATIC_ASSERT

#if defined(__GNUC__)
#define HALVEK_EXPORT __attribute__((visibility("default")))
#else
#define HALVEK_EXPORT
#endif

/* Writes 4, 2 and 0. */
HALVEK_EXPORT int32_t HalvekDLLVersion(int32_t* major, int32_t* minor, int32_t* revision);

/* Prepares a probe from a plain-order code of 512 or 1024 bytes. Destroy a
 * loaded probe before loading another into the same record. */
HALVEK_EXPORT int32_t HalvekDLLRecogLoadIrisProbe(const HalvekIrisCode* code, HalvekIrisProbe* probe);
HALVEK_EXPORT int32_t HalvekDLLRecogDestroyIrisProbe(HalvekIrisProbe* probe);

/* One comparison; the result's score is a similarity (larger is more alike).
 * Modes 8, 4 and 2 select a fast kernel, any other value the exhaustive one. */
HALVEK_EXPORT int32_t HalvekDLLRecogIriscode(const HalvekIrisProbe* probe, const HalvekMatchRequest* plainGallery,
                                             HalvekMatchResult* result);
HALVEK_EXPORT int32_t HalvekDLLRecogRearrangedIriscode(const HalvekIrisProbe* probe,
                                                       const HalvekMatchRequest* rearrangedGallery,
                                                       HalvekMatchResult* result);

/* Counts the 8 code bytes at each pointer under the 8 mask bytes 256 bytes on:
 * compared += popcount(maskA & maskB), differing += popcount((codeA ^ codeB) & both masks). */
HALVEK_EXPORT int32_t HalvekDLLMatchAndAccumBits64(const uint8_t* codeA, const uint8_t* codeB, uint64_t* compared,
                                                   uint64_t* differing);

/* 512 -> 1024 (both halves the source) or 1024 -> 512 (first half). */
HALVEK_EXPORT int32_t HalvekDLLConvertIriscode(const HalvekIrisCode* source, HalvekIrisCode* destination);

/* In place, 512-byte codes only: plain -> matcher order (Untransform) and back (Transform). */
HALVEK_EXPORT int32_t HalvekDLLUntransformCode(HalvekIrisCode* code);
HALVEK_EXPORT int32_t HalvekDLLTransformCode(HalvekIrisCode* code);

/* Copies the code and converts its first half to the exchange form (Export) or
 * back (Import). The exchange form hides the layout; it is not encryption. */
HALVEK_EXPORT int32_t HalvekDLLExportTransformedCode(const HalvekIrisCode* source, HalvekIrisCode* destination);
HALVEK_EXPORT int32_t HalvekDLLImportTransformedCode(const HalvekIrisCode* source, HalvekIrisCode* destination);

/* Enrols a plain-order code, alone (count 1) or as member `index` of a set of
 * `count` codes; returns a 512-byte code in matcher order, a 1024-byte code in
 * plain order. */
HALVEK_EXPORT int32_t HalvekDLLEnrollIriscode(HalvekIrisCode* code, HalvekEnrolState* state);

/* Localisation of one 640 x 480 eye image: fills the eye record (and the
 * mask, 0 = excluded pixel); PrepareIris also the normalised iris image.
 * 0, 5 localisation failed, 8 missing image, 9 parameter out of range,
 * -1 extraction failed, 13 no memory. The eye image may be changed in place. */
HALVEK_EXPORT int32_t HalvekDLLLocateEye(HalvekImage* images, HalvekSegmentParams* params, HalvekEye* eye);
HALVEK_EXPORT int32_t HalvekDLLPrepareIris(HalvekImage* images, HalvekSegmentParams* params, HalvekEye* eye,
                                           HalvekIrisCode* code);
/* Localises, encodes and enrols one image (as HalvekDLLEnrollIriscode). */
HALVEK_EXPORT int32_t HalvekDLLEnrollImage(HalvekImage* images, HalvekSegmentParams* params, HalvekEye* eye,
                                           HalvekIrisCode* code, HalvekEnrolState* state);
/* As HalvekDLLEnrollImage; shifted receives the eye in the caller's image
 * coordinates, and after a successful enrolment the ISO image of type 0, 1,
 * 2, 3 or 7 is written (12 for another type, 13 without memory). */
HALVEK_EXPORT int32_t HalvekDLLEnrollImageOutputISO(HalvekImage* images, HalvekSegmentParams* params, HalvekEye* eye,
                                                    HalvekEye* shifted, HalvekIrisCode* code, HalvekEnrolState* state,
                                                    int32_t imageType, int32_t* width, int32_t* height,
                                                    uint8_t* buffer);
/* Samples the iris the eye record describes into normalisedImage (int16[8][256]);
 * 0, or -1 when too little of it is usable. */
HALVEK_EXPORT int32_t HalvekDLLExtractIris(HalvekImage* images, HalvekSegmentParams* params, HalvekEye* eye,
                                           int16_t* normalisedImage);

/* Encodes the normalised image into the code (512 or 1024 bytes, plain
 * order) and sets codeQuality; 4 when the first half has too little texture,
 * 8 for a null code or another length. A 1024-byte encoding leaves the image
 * rotated left by one sample. */
HALVEK_EXPORT int32_t HalvekDLLEncodeIris(HalvekIrisCode* code);

/* Encodes as HalvekDLLEncodeIris, then enrols as HalvekDLLEnrollIriscode. */
HALVEK_EXPORT int32_t HalvekDLLEnrollIris(HalvekIrisCode* code, HalvekEnrolState* state);

/* Fills every field of measures not preset to -1; state may be null. 1.0,
 * or -1.0 for a missing record. */
HALVEK_EXPORT double HalvekDLLQuality(const HalvekImage* images, const HalvekEye* eye, const HalvekIrisCode* code,
                                      const HalvekEnrolState* state, HalvekQualityMeasures* measures);

/* Maps raw measures to scores in (0, 1]; the overall score, or -1.0 (mapped
 * untouched) when the mapping fails, a calibration table being missing. */
HALVEK_EXPORT float HalvekDLLMapQualityScores(const HalvekQualityMeasures* raw, HalvekQualityMeasures* mapped);

/* The focus figure 0..100 of a 640 x 480 eye image; -1 for a null image. */
HALVEK_EXPORT int32_t HalvekDLLFocus(const uint8_t* image);

#ifdef __cplusplus
}
#endif

#endif
