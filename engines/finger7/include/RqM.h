/* Fylgor7: the engine context, extraction, matching, template conversion,
 * information and support exports. Types are the template type numbers
 * 0..17; buffers are the caller's. Results: 0 ok, -2 no memory or too small,
 * -3 engine step failed, -4 bad argument or template, -5 type not supported,
 * -7 not supported, -8 no usable fingerprint, -13 sub-version pair not
 * supported. No export throws. A context serves one thread at a time. */
#ifndef RQM_H
#define RQM_H

#include <stdint.h>

#define RQM_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

typedef struct RqMContext RqMContext;

/* Type 7 record: 20-byte header, 108 bytes per minutia, little-endian. */
typedef struct MinutiaSetRecord MinutiaSetRecord;

/* Matcher search parameters of RqMsetSearchParams / RqMgetSearchParams. */
typedef struct RqMSearchParams {
  uint16_t rotationTolerance;     /* degrees, for templates that store none */
  uint16_t angleOffsetConfidence; /* 0..3: least confidence of a used stored offset */
  uint16_t translationTolerance;  /* millimetres */
  int32_t searchMode;             /* 0, 1 or 2 */
  int32_t twoWayMatching;
} RqMSearchParams;

/* Search region of RqMsetSearchROIParams: percent of the image width (left,
 * right) or height (top, bottom). */
#pragma pack(push, 1)
typedef struct RqMSearchRegion {
  uint8_t active, left, top, right, bottom;
} RqMSearchRegion;
#pragma pack(pop)

/* Minutia pairs of the last match (5,136 bytes): four header words (the
 * comparator's score and two words, then the pair count) and up to 2,560
 * pairs (gallery index, probe index; low bytes). */
typedef struct RqMPairList {
  int32_t header[4];
  uint8_t pairs[2560][2];
} RqMPairList;

/* Context creation modes of RqMinitSDKEx: 0 extraction and matching, 1
 * extraction, 2 matching, 3 matching (small comparator start), 4
 * extraction with 800 x 800 image buffers. */
RQM_EXPORT int RqMinitSDK(RqMContext** out);
RQM_EXPORT int RqMinitSDKEx(RqMContext** out, int mode);
RQM_EXPORT void RqMcloseSDK(RqMContext** ctx);
RQM_EXPORT int RqMsetSearchParams(RqMContext* ctx, const RqMSearchParams* params);
RQM_EXPORT int RqMgetSearchParams(RqMContext* ctx, RqMSearchParams* out);
RQM_EXPORT int RqMsetSearchROIParams(RqMContext* ctx, const RqMSearchRegion* region);
RQM_EXPORT int RqMsetReverseLatentMatching(RqMContext* ctx, int on);
RQM_EXPORT int RqMuseAngleOfstAndTol(RqMContext* ctx, int on);
RQM_EXPORT int RqMisUsedAngleOfstAndTol(RqMContext* ctx);
RQM_EXPORT int RqMSetTemplateSize(RqMContext* ctx, int size);

/* Extraction from 8-bit grey images (rows top-down, stride = width). */
RQM_EXPORT int RqMprocess(RqMContext* ctx, const uint8_t* image, int width, int height, int resolution,
                          int fingerPosition, int impressionType, unsigned templateType, void* out,
                          int* templateLength, uint8_t* quality);
RQM_EXPORT int RqPprocess(RqMContext* ctx, const uint8_t* image, int width, int height, int resolution,
                          int fingerPosition, int impressionType, unsigned templateType, void* out,
                          int* templateLength, uint8_t* quality);
RQM_EXPORT int RqMprocessDIB(RqMContext* ctx, const uint8_t* dib, int width, int height, int resolution,
                             int fingerPosition, int impressionType, int templateType, void* out,
                             int* templateLength, uint8_t* quality);
RQM_EXPORT int RqPprocessDIB(RqMContext* ctx, const uint8_t* dib, int width, int height, int resolution, void* out,
                             int* templateLength, uint8_t* quality);
RQM_EXPORT int RqMprocessWithROI(RqMContext* ctx, const uint8_t* image, int width, int height, int resolution,
                                 const uint8_t* mask, int maskWidth, int maskHeight, int fingerPosition,
                                 int impressionType, unsigned templateType, void* out, int* templateLength,
                                 uint8_t* quality);
/* Extraction guided by a Type-9 markup text: its skeleton (9.372) replaces the image, else its minutiae and
   singular points join the extraction; -10 when it carries neither minutiae nor a skeleton. */
RQM_EXPORT int RqMprocessWithMarkup(RqMContext* ctx, const uint8_t* image, int width, int height, int resolution,
                                    int fingerPosition, int impressionType, int templateType, const char* markup,
                                    void* out, int* templateLength, uint8_t* quality);
RQM_EXPORT int RqMreadBmp(RqMContext* ctx, const char* path, unsigned* size, void* dib);
RQM_EXPORT int RqMcreateCropOffset(RqMContext* ctx, const uint8_t* image, int width, int height, int resolution,
                                   int* cropX, int* cropY);
RQM_EXPORT int RqMextractNFIQ(const uint8_t* image, int width, int height, int resolution, int* nfiq,
                              float* confidence);

/* Matching against the gallery template last loaded. A load that fails
 * leaves none: the matches answer -3 with zero scores until one succeeds. */
RQM_EXPORT int RqMloadTemplate(RqMContext* ctx, unsigned type, const void* gallery);
RQM_EXPORT int RqMmatch(RqMContext* ctx, const void* gallery, unsigned galleryType, const void* probe,
                        unsigned probeType, float* score1, float* score2, float* score3);
RQM_EXPORT int RqMmatchEx(RqMContext* ctx, const void* probe, int probeType, float* score1, float* score2,
                          float* score3);
RQM_EXPORT int RqMmatchRqMEx(RqMContext* ctx, const void* probe, unsigned probeType, float* score1, float* score2,
                             float* score3);
RQM_EXPORT int RqMmatchExFg5(RqMContext* ctx, const void* probe, unsigned probeType, float* score);
RQM_EXPORT int RqMVuntaMatchEx(RqMContext* ctx, const void* probe, int* score);
/* A gallery template prepared once for many matches (1:N): the decoded form
 * that RqMloadTemplate makes, kept outside any context. RqMprepareTemplate
 * reads `length` bytes of a type-0 template (no more than the type holds)
 * under the context's angle-offset rule and gives a new prepared template in
 * *out, or null and what RqMmatch would answer for the bytes (-4 bad
 * envelope or template, -5 other types, -2 no memory, a positive engine
 * code). RqMmatchPrepared scores a probe of type 0 or 14, read only within
 * probeLength bytes, exactly as RqMmatch would with the gallery's bytes
 * (a context with another offset rule decodes the template again), and
 * leaves no gallery loaded in the context. A prepared template is not
 * changed after preparation: any number of threads may match against one
 * at once, each with its own context. RqMfreePrepared deletes it and nulls
 * the pointer; it must not run while a match reads it. */
typedef struct RqMPreparedTemplate RqMPreparedTemplate;
RQM_EXPORT int RqMprepareTemplate(RqMContext* ctx, unsigned type, const void* gallery, unsigned length,
                                  RqMPreparedTemplate** out);
RQM_EXPORT int RqMmatchPrepared(RqMContext* ctx, const RqMPreparedTemplate* gallery, const void* probe,
                                unsigned probeType, unsigned probeLength, float* score1, float* score2,
                                float* score3);
RQM_EXPORT void RqMfreePrepared(RqMPreparedTemplate** prepared);
RQM_EXPORT int RqMloadTemplateIntegral(void);
RQM_EXPORT int RqMmatchTemplateIntegral(void);
RQM_EXPORT RqMPairList* RqMGetMode1MatchingPairs(RqMContext* ctx);
RQM_EXPORT RqMPairList* RqMGetMode2MatchingPairs(RqMContext* ctx);
RQM_EXPORT RqMPairList* RqMGetMode2MatchingPairsPointer(RqMContext* ctx);

/* RqMgetTemplateInfo mask bits. */
enum RqMInfoMask {
  RQM_INFO_FINGER_POSITION = 0x01,
  RQM_INFO_IMPRESSION = 0x02,
  RQM_INFO_WIDTH = 0x04,
  RQM_INFO_HEIGHT = 0x08,
  RQM_INFO_RESOLUTION = 0x10,
  RQM_INFO_QUALITY = 0x20,
  RQM_INFO_MINUTIA_COUNT = 0x40
};

/* ANSI minutia record of RqMgetANSIMinutia (24 bytes). */
typedef struct RqMANSIMinutia {
  int16_t x, y, angle;
  uint8_t type;
  uint8_t zero[17];
} RqMANSIMinutia;

RQM_EXPORT int RqMallocateTemplateFmt(RqMContext* ctx, void** out, unsigned type);
RQM_EXPORT int RqMfreeTemplate(RqMContext* ctx, void** buffer);
RQM_EXPORT int RqMformatDIB(const uint8_t* image, int width, int height, int resolution, int* size, void* dib);

RQM_EXPORT int RqMconvertTemplate(const void* src, int srcType, int* fingerPosition, int* impressionType, int* width,
                                  int* height, int* resolution, uint8_t* quality, int dstType, int* outFingerPosition,
                                  int* outImpressionType, int* outWidth, int* outHeight, int* outResolution,
                                  uint8_t* outQuality, void* dst, int* dstLength);
RQM_EXPORT int RqMbuildILOBIR(const MinutiaSetRecord* finger1, int quality1, int position1,
                              const MinutiaSetRecord* finger2, int quality2, int position2, void* bir, int* birLength);
RQM_EXPORT int RqMdecodeILOBIR(const void* bir, MinutiaSetRecord* finger1, char* quality1, char* position1,
                               MinutiaSetRecord* finger2, char* quality2, uint8_t* position2);
RQM_EXPORT int RqMPrependRqMHeader(void* buffer, int length, int version, int subVersion);
RQM_EXPORT int RqMStripRqMHeader(const void* buffer);
RQM_EXPORT int RqMconvertFG62toFG63(void* ctx, const void* src, unsigned length, void* dst, int* dstLength);
RQM_EXPORT int RqMconvertFG63toFG62(void* ctx, const void* src, unsigned length, void* dst, int* dstLength);
RQM_EXPORT int RqMconvertVersions(void* ctx, const void* src, int fromSubVersion, unsigned length, void* dst,
                                  int toSubVersion, int* dstLength);

RQM_EXPORT int RqMgetTemplateInfo(const void* templ, unsigned type, int* mask, int* fingerPosition,
                                  int* impressionType, int* width, int* height, int* resolution, int* quality,
                                  int* minutiaCount, char* patternClass);
RQM_EXPORT int RqMvalidateTemplate(const void* templ, int type, int* verdict);
RQM_EXPORT int RqMgetANSIMinutia(const void* templ, int type, void* records, int* count, int* mask, int* width,
                                 int* height, int* resolution);
/* Minutia record of RqMgetMinutiaInfo (24 bytes) and integral record of
 * RqMgetIntegralInfo (8 bytes). */
typedef struct RqMMinutiaInfo {
  int16_t x, y, direction;
  char type; /* 'E' ending, 'B' bifurcation */
  uint8_t quality;
  uint8_t neighbours[16];
} RqMMinutiaInfo;
typedef struct RqMIntegralInfo {
  int16_t x, y, direction;
  char type; /* 'C' core, 'D' delta, 'W' whorl */
  uint8_t zero;
} RqMIntegralInfo;

RQM_EXPORT int RqMextractFG5CTemplate(const void* vunta, void* dst, int* dstLength);
RQM_EXPORT int RqMgetMinutiaInfo(const void* templ, int type, int* capacity, void* records);
RQM_EXPORT int RqMgetIntegralInfo(const void* templ, int type, int* count, void* records);
RQM_EXPORT int RqMgetQualityMap(const void* templ, int* columns, int* rows, uint8_t* map);
RQM_EXPORT int RqMdecodeQualityMap(const void* templ, uint8_t* map);
RQM_EXPORT int RqMgetCropOffset(const void* check, unsigned type, const void* templ, int* present, int* cropX,
                                int* cropY);
RQM_EXPORT int RqMgetRpBClass(int check, const void* templ, int* count, char* letters, float* confidence);
RQM_EXPORT int RqMsetRpBClass(RqMContext* ctx, int kind, void* templ, int count, const char* letters,
                              float* confidence);
RQM_EXPORT int RqMReadAngleOfstAndTol(void* ctx, const void* templ, uint8_t* present, int16_t* offset,
                                      uint8_t* tolerance, uint8_t* confidence);
RQM_EXPORT int RqMStoreAngleOfstAndTol(void* ctx, unsigned offset, uint8_t tolerance, int confidence, void* templ);

/* Extended-feature-set Type-9 text of a type-0 template into text (102,400 bytes). */
RQM_EXPORT int RqMconvertRqMToCDEFFSEFS(int check, const void* templ, char* text, int* length);
/* Legacy Type-9 fields (9.014..9.023, 9.151..9.161) of a type-0 template; text is never released. */
RQM_EXPORT int RqMgetCDEFFS(int check, const void* templ, char* text, int* length);
/* The image turned by the markup's rotation (9.019 / 9.161); out holds outWidth x outHeight bytes. */
RQM_EXPORT int RqMgetMarkupOrientedImage(const uint8_t* image, int width, int height, const char* markup, uint8_t* out,
                                         int* outWidth, int* outHeight);

#ifdef __cplusplus
}
#endif

#endif
