/* FylgorSlapSegm: finger boxes, upright crops and quality scores of 8-bit
 * grey slap images (four fingers of one hand, two thumbs or one finger).
 *
 * Six functions, each returning an int32 result code and throwing nothing:
 *   SegmentSlapCVA    boxes, finger codes (10 + finger position) and scores,
 *                     sorted by code; optional seven-score quality record.
 *                     With the record, an image 1.7 inches wide or wider
 *                     whose picture is one print narrower than that (in a
 *                     white frame, turned, noisy) is rated as one finger.
 *                     0 success; -1 image refused (no pixels, a side outside
 *                     128..7500); 1 four fingers flagged missing or the image
 *                     could not be loaded; 2 both thumbs flagged missing.
 *   SegmentSlap       SegmentSlapCVA without mask, load option and quality.
 *   ExtractFingers    upright crops of up to four boxes (fill 255); 0.
 *   ExtractFingersCVA the same with the rotating / masked cropper; 0.
 *   GetNISTQuality    NFIQ 1.0 class and confidence by NBIS's installed
 *                     nfiq program (the folder NBIS_BIN names); 0, nfiq's
 *                     negative failure code, or -100 (outputs untouched)
 *                     without NBIS, for a null argument or an image nfiq
 *                     cannot rate (below 256 x 256 pixels).
 *   CheckQualityQFB   quality of one finger image; -8 null argument, -9 no
 *                     finger found (also for images 1.7 inches or wider).
 * A box is four corners as (x, y) pairs: top-left, top-right, bottom-left,
 * bottom-right of the finger's upright crop. Slap types: 1 right hand,
 * 2 left hand, 3 either, 4 thumbs. Missing-finger mask: bit p-1 = position p.
 *
 * Quality: PressHeavy and PressLight read the image-quality library's
 * contact area, a percentage (best 100) rather than a level near 17, so real
 * slaps get PressHeavy 0 and PressLight 100.
 *
 * No state between calls; calls may come from several threads at once.
 */
#ifndef FYLGORSLAPSEGM_H
#define FYLGORSLAPSEGM_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#define FYLGOR_SLAP_ASSERT(c, m) static_assert(c, m)
#else
#define FYLGOR_SLAP_ASSERT(c, m) _Static_assert(c, m)
#endif

typedef struct SlapImage {
  int32_t width;
  int32_t height;
  int32_t ppi;
  const uint8_t* pixels; /* width x height bytes, rows top to bottom, no padding */
} SlapImage;

typedef struct SlapQuality {
  int32_t Placement;
  int32_t FingerCount;
  int32_t PressHeavy;
  int32_t PressLight;
  int32_t Centering;
  int32_t Wetness;
  int32_t Dryness;
} SlapQuality;

typedef struct CropBox {
  int32_t x0, x1, x2, x3;
  int32_t y0, y1, y2, y3;
  float angle; /* not read */
} CropBox;

typedef struct FingerCropSet {
  int32_t cropOption;
  int32_t reserved;
  float targetPpi;
  float sourcePpi; /* not read: the image's own ppi counts */
  CropBox boxes[4];
  uint8_t unused[56];
  uint8_t* buffers[4]; /* the caller's */
  int32_t widths[4];   /* in: capacity in columns; out: crop width */
  int32_t heights[4];  /* in: capacity in rows; out: crop height */
} FingerCropSet;

FYLGOR_SLAP_ASSERT(sizeof(SlapImage) == 24, "SlapImage layout");
FYLGOR_SLAP_ASSERT(offsetof(SlapImage, pixels) == 16, "SlapImage layout");
FYLGOR_SLAP_ASSERT(sizeof(SlapQuality) == 28, "SlapQuality layout");
FYLGOR_SLAP_ASSERT(sizeof(CropBox) == 36, "CropBox layout");
FYLGOR_SLAP_ASSERT(offsetof(FingerCropSet, boxes) == 16, "FingerCropSet layout");
FYLGOR_SLAP_ASSERT(offsetof(FingerCropSet, buffers) == 216, "FingerCropSet layout");
FYLGOR_SLAP_ASSERT(offsetof(FingerCropSet, widths) == 248, "FingerCropSet layout");
FYLGOR_SLAP_ASSERT(offsetof(FingerCropSet, heights) == 264, "FingerCropSet layout");
FYLGOR_SLAP_ASSERT(sizeof(FingerCropSet) == 280, "FingerCropSet layout");

/* Room for four fingers: boxes 32 values, codes 4, scores 4. */
int32_t SegmentSlapCVA(const SlapImage* image, int32_t maxRotation, int32_t slapType, int32_t useNfseg,
                       int32_t missingFingers, int32_t loadOption, int32_t* fingerCount, int32_t* boxes,
                       int32_t* fingerCodes, int32_t* fingerScores, int32_t* slapScore, SlapQuality* quality,
                       int32_t* handMeasure, float* angle);
int32_t SegmentSlap(const SlapImage* image, int32_t maxRotation, int32_t slapType, int32_t ignored, int32_t useNfseg,
                    int32_t* fingerCount, int32_t* boxes, int32_t* fingerCodes, int32_t* fingerScores,
                    int32_t* slapScore, float* angle);
int32_t ExtractFingers(const SlapImage* image, int32_t fingerCount, FingerCropSet* set);
int32_t ExtractFingersCVA(const SlapImage* image, int32_t fingerCount, FingerCropSet* set, int32_t option);
int32_t GetNISTQuality(int32_t width, int32_t height, int32_t ppi, const uint8_t* pixels, int32_t* nfiq,
                       float* confidence);
int32_t CheckQualityQFB(const SlapImage* image, SlapQuality* quality);

#undef FYLGOR_SLAP_ASSERT

#ifdef __cplusplus
}
#endif

#endif
