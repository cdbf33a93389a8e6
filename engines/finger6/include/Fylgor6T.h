/* Fylgor6T: the generation-6 fingerprint engine's C interface. A handle is
 * working state: one caller at a time per handle; functions without a handle
 * keep no state. Results: 0 success, -2 no memory or buffer too small, -3 the
 * operation failed, -4 bad argument, -5 format not supported, -7 no integral
 * matcher, -8 the image could not be analysed or holds no print (also a
 * regular pattern: checkerboards, line grids, printed text). No function
 * throws. */
#ifndef FYLGOR6T_H
#define FYLGOR6T_H

#include <stdint.h>

#define FYLGOR6T_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

typedef struct EngineHandle EngineHandle;

typedef struct SearchParams {
  uint16_t angle;        /* degrees, 30..180 */
  uint16_t displacement; /* millimetres, 2..25 */
  int32_t speed;         /* 0, 1 or 2 */
} SearchParams;

/* Handle and settings. closeSDK frees *handle and nulls it. */
FYLGOR6T_EXPORT int32_t VU6Z_IREDinitSDK(EngineHandle** out);
FYLGOR6T_EXPORT void VU6Z_IREDcloseSDK(EngineHandle** handle);
FYLGOR6T_EXPORT int32_t VU6Z_IREDsetSearchParams(EngineHandle* handle, const SearchParams* params);
FYLGOR6T_EXPORT int32_t VU6Z_IREDgetSearchParams(EngineHandle* handle, SearchParams* out);
/* width x height at most 1,048,576 bytes. */
FYLGOR6T_EXPORT int32_t VU6Z_IREDSetMaskImage(EngineHandle* handle, const uint8_t* mask, int32_t width, int32_t height);

/* Templates and images. allocateTemplateFmt answers the format's size (0 for
 * a number outside 0..13); with a null out it allocates nothing. A template it
 * allocates is released with freeTemplate. */
FYLGOR6T_EXPORT int32_t VU6Z_IREDallocateTemplateFmt(EngineHandle* handle, void** out, int32_t format);
FYLGOR6T_EXPORT int32_t VU6Z_IREDfreeTemplate(EngineHandle* handle, void** templ);
/* *size: capacity in, bytes stored out; the buffer receives the file without
 * its 14-byte file header. */
FYLGOR6T_EXPORT int32_t VU6Z_IREDreadBmp(EngineHandle* handle, const char* path, uint32_t* size, uint8_t* buffer);
FYLGOR6T_EXPORT int32_t VU6Z_IREDformatDIB(const uint8_t* pixels, int32_t width, int32_t height, int32_t ppi,
                                           uint32_t* size, uint8_t* dib);
/* out must hold the format's size (allocateTemplateFmt). -8 when the image
 * holds no usable fingerprint (no minutiae). */
FYLGOR6T_EXPORT int32_t VU6Z_IREDprocess(EngineHandle* handle, const uint8_t* pixels, int32_t width, int32_t height,
                                         int32_t ppi, int32_t fingerPosition, int32_t impressionType, int32_t format,
                                         uint8_t* out, uint32_t* outSize, uint8_t* quality);
FYLGOR6T_EXPORT int32_t FG6TprocessDIB(EngineHandle* handle, const uint8_t* dib, int32_t width, int32_t height,
                                       int32_t ppi, int32_t fingerPosition, int32_t impressionType, int32_t format,
                                       uint8_t* out, uint32_t* outSize, uint8_t* quality);
FYLGOR6T_EXPORT int32_t VU6Z_IREDconvertTemplate(const void* source, int32_t sourceFormat, int32_t* fingerPosition,
                                                 int32_t* impressionType, uint32_t* width, uint32_t* height,
                                                 int32_t targetFormat, int32_t reserved1, int32_t reserved2,
                                                 uint32_t* recordWidth, uint32_t* recordHeight, uint8_t* out,
                                                 uint32_t* outSize);
FYLGOR6T_EXPORT int32_t VU6Z_IREDextractFG5CTemplate(const uint8_t* nativeTemplate, uint8_t* out, uint32_t* outSize);
FYLGOR6T_EXPORT int32_t VU6Z_IREDbuildILOBIR(const uint8_t* recordA, uint8_t qualityA, uint8_t positionA,
                                             const uint8_t* recordB, uint8_t qualityB, uint8_t positionB,
                                             uint8_t* out, uint32_t* outSize);
FYLGOR6T_EXPORT int32_t VU6Z_IREDdecodeILOBIR(const uint8_t* bir, uint8_t* recordA, uint8_t* qualityA,
                                              uint8_t* positionA, uint8_t* recordB, uint8_t* qualityB,
                                              uint8_t* positionB);

/* Matching. match refuses a template that loadTemplate refuses, with the
 * same code, on either side (scores 0). */
FYLGOR6T_EXPORT int32_t VU6Z_IREDmatch(EngineHandle* handle, const uint8_t* templateA, int32_t formatA,
                                       const uint8_t* templateB, int32_t formatB, uint32_t* scoreA, int32_t* scoreB,
                                       float* score);
FYLGOR6T_EXPORT int32_t VU6Z_IREDloadTemplate(EngineHandle* handle, int32_t format, const uint8_t* templ);
FYLGOR6T_EXPORT int32_t VU6Z_IREDmatchEx(EngineHandle* handle, const uint8_t* templ, int32_t format, uint32_t* scoreA,
                                         int32_t* scoreB, float* score);
FYLGOR6T_EXPORT int32_t VU6Z_IREDloadTemplateIntegral(EngineHandle* handle, const uint8_t* templ);
FYLGOR6T_EXPORT int32_t VU6Z_IREDmatchTemplateIntegral(EngineHandle* handle, const uint8_t* templ);

#ifdef __cplusplus
}
#endif

#endif
