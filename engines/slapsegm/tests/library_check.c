/* A plain C11 caller: the header's records, and the six functions found by
 * name in the library opened at run time. Exit 0 when all hold. */
#include <dlfcn.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "FylgorSlapSegm.h"

/* Counts failed checks without stopping the run. It is read twice: before the first library call
   and for the exit code. */
static int failures = 0;
/* The do/while wrapper makes the macro one statement, so it can stand unbraced before an else. */
#define CHECK(c)                                          \
  do {                                                    \
    if (!(c)) {                                           \
      fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #c); \
      ++failures;                                         \
    }                                                     \
  } while (0)

int main(void) {
  /* The sizes assume 8-byte pointers: pixels at 16 plus 8 gives 24. In FingerCropSet, buffers run
     from 216 to 248, room for four pointers, then widths and heights take 16 bytes each, ending at
     280. */
  CHECK(sizeof(SlapImage) == 24);
  CHECK(offsetof(SlapImage, pixels) == 16);
  CHECK(sizeof(SlapQuality) == 28);
  CHECK(offsetof(FingerCropSet, targetPpi) == 8);
  CHECK(offsetof(FingerCropSet, boxes) == 16);
  CHECK(offsetof(FingerCropSet, buffers) == 216);
  CHECK(offsetof(FingerCropSet, widths) == 248);
  CHECK(offsetof(FingerCropSet, heights) == 264);
  CHECK(sizeof(FingerCropSet) == 280);

  /* RTLD_NOW resolves the library's undefined functions here, so a missing dependency fails at
     opening, not in a later call. */
  void* library = dlopen("libFylgorSlapSegm.so", RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) {
    fprintf(stderr, "cannot open libFylgorSlapSegm.so: %s\n", dlerror());
    return 1;
  }
  /* dlsym returns an untyped pointer, so the compiler cannot compare these signatures with the
     library's; a wrong parameter list would be undefined behaviour at the call. */
  typedef int32_t (*SegmentCva)(const SlapImage*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t*, int32_t*,
                                int32_t*, int32_t*, int32_t*, SlapQuality*, int32_t*, float*);
  typedef int32_t (*Segment)(const SlapImage*, int32_t, int32_t, int32_t, int32_t, int32_t*, int32_t*, int32_t*,
                             int32_t*, int32_t*, float*);
  typedef int32_t (*Extract)(const SlapImage*, int32_t, FingerCropSet*);
  typedef int32_t (*ExtractCva)(const SlapImage*, int32_t, FingerCropSet*, int32_t);
  typedef int32_t (*Nist)(int32_t, int32_t, int32_t, const uint8_t*, int32_t*, float*);
  typedef int32_t (*Check)(const SlapImage*, SlapQuality*);
  SegmentCva segmentCva = (SegmentCva)dlsym(library, "SegmentSlapCVA");
  Segment segment = (Segment)dlsym(library, "SegmentSlap");
  Extract extract = (Extract)dlsym(library, "ExtractFingers");
  ExtractCva extractCva = (ExtractCva)dlsym(library, "ExtractFingersCVA");
  Nist nist = (Nist)dlsym(library, "GetNISTQuality");
  Check check = (Check)dlsym(library, "CheckQualityQFB");
  CHECK(segmentCva && segment && extract && extractCva && nist && check);
  /* Going on would call through a null pointer or pass structs whose layout differs from the
     expected one. */
  if (failures != 0) return 1;

  enum { W = 600, H = 400 };
  uint8_t* pixels = malloc((size_t)W * H);
  /* Values stay within 100 to 219: i = 0 gives 100, i = 1 gives 100 + 119 = 219, i = 2 gives 218. */
  for (size_t i = 0; i < (size_t)W * H; ++i) pixels[i] = (uint8_t)(100 + (i * 7919u) % 120u);
  SlapImage image = {W, H, 500, pixels};
  /* count starts at -1 so that the later test for 0 proves the refused call wrote it. */
  int32_t count = -1, boxes[32], codes[4], scores[4], slapScore = 0, hand = 0;
  float angle = 0.0f;
  SlapImage narrow = {127, H, 500, pixels};
  CHECK(segmentCva(&narrow, 45, 1, 0, 0, 0, &count, boxes, codes, scores, &slapScore, NULL, &hand, &angle) == -1);
  CHECK(count == 0);
  CHECK(segmentCva(&image, 45, 1, 0, 0x1E, 0, &count, boxes, codes, scores, &slapScore, NULL, &hand, &angle) == 1);
  CHECK(segmentCva(&image, 45, 4, 0, 0x21, 0, &count, boxes, codes, scores, &slapScore, NULL, &hand, &angle) == 2);
  /* The pattern is no real hand, so either code passes; count must still fit the four-entry
     arrays. */
  const int32_t code = segment(&image, 45, 1, 7, 0, &count, boxes, codes, scores, &slapScore, &angle);
  CHECK(code == 0 || code == 1);
  CHECK(count >= 0 && count <= 4);

  FingerCropSet set;
  memset(&set, 0, sizeof set);
  uint8_t crop[200 * 200];
  /* Target and image are both 500 ppi, so the 200-pixel box (100 to 300) fills the 200 by 200 crop
     unscaled. */
  set.targetPpi = 500.0f;
  CropBox box = {100, 300, 100, 300, 100, 100, 300, 300, 0.0f};
  set.boxes[0] = box;
  set.buffers[0] = crop;
  set.widths[0] = set.heights[0] = 200;
  CHECK(extract(&image, 1, &set) == 0);
  CHECK(set.widths[0] == 200 && set.heights[0] == 200);
  /* Set afresh so the second call does not depend on what the first left there. */
  set.widths[0] = set.heights[0] = 200;
  CHECK(extractCva(&image, 1, &set, 0) == 0);
  CHECK(set.widths[0] == 200 && set.heights[0] == 200);

  /* Without NBIS (NBIS_BIN) no rating; with it, nfiq's class and confidence. */
  int32_t nfiq = 0;
  /* Starts outside the accepted range, as nfiq does with 0, so untouched outputs fail the checks
     below. */
  float confidence = -1.0f;
  const int32_t rating = nist(W, H, -1, pixels, &nfiq, &confidence);
  if (getenv("NBIS_BIN") == NULL) {
    CHECK(rating == -100);
  } else {
    CHECK(rating == 0 || rating == 2);
    CHECK(nfiq >= 1 && nfiq <= 5 && confidence >= 0.0f && confidence <= 1.0f);
  }
  SlapQuality quality;
  CHECK(check(NULL, &quality) == -8);
  const int32_t rated = check(&image, &quality);
  CHECK(rated == 0 || rated == -9);

  free(pixels);
  /* The function pointers are invalid from here on. */
  dlclose(library);
  if (failures == 0) printf("six functions found and answering\n");
  return failures == 0 ? 0 : 1;
}
