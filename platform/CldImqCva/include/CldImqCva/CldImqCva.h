/* CldImqCva: area measures of an 8-bit grey fingerprint image.
 *
 * Three calls, each answering a 16-bit code (0 success, else one of the
 * CLDIMQCVA_* codes below):
 *   CldImqCvaOpen  (ordinal 1)  checks the image size and the twelve
 *                               parameters and gives a handle that keeps them;
 *   CldImqCvaClose (ordinal 2)  ends a handle;
 *   CldImqCvaRun   (ordinal 3)  measures one image of the opened size.
 *
 * The measure. The image is cut into cols x rows blocks of width / cols by
 * height / rows pixels (integer divisions; the pixels left over at the right
 * and bottom edges belong to no block). Per block the grey mean m and the
 * standard deviation s (population form) are taken, and the block is
 *   blank platen  when m >= platenMean,
 *   in contact    when it is not blank platen and s >= contrastMin,
 * and a block in contact is further
 *   dark          when m < darkMean,
 *   light         when m > lightPercent % of 255,
 *   smeared       when s < smearContrast,
 *   good          when it is none of these three.
 * Results, each a whole percentage 0..100 rounded half up: contact area =
 * contact blocks of all blocks; good, dark, light and smear area = such blocks
 * of the contact blocks (all 0 when no block is in contact). Integer sums only:
 * the same image always gives the same results.
 *
 * The twelve parameters, in order (the framework's fixed set in brackets):
 *   [0]  cols           blocks across, 1..width        (width / 40)
 *   [1]  rows           blocks down, 1..height         (height / 50)
 *   [2]  x resolution   not used: blocks follow the grid  (ppi / 15.625)
 *   [3]  y resolution   not used                       (ppi / 15.625)
 *   [4]  contrastMin    grey levels, 0..255            (10)
 *   [5]  lightPercent   percent of white, 0..100       (90)
 *   [6]  not used                                      (50)
 *   [7]  platenMean     grey levels, 0..255            (250)
 *   [8]  darkMean       grey levels, 0..255            (80)
 *   [9]  smearContrast  grey levels, 0..255            (20)
 *   [10] not used                                      (80)
 *   [11] not used                                      (45)
 *
 * Handles are checked against the open ones, so a pointer that did not come
 * from CldImqCvaOpen, or one already closed, is refused without being read.
 * Calls may come from several threads; a run copies its handle's settings
 * under a lock, so closing a handle never pulls them from under a run.
 */
#ifndef CLDIMQCVA_CLDIMQCVA_H
#define CLDIMQCVA_CLDIMQCVA_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  CLDIMQCVA_OK = 0,
  CLDIMQCVA_NULL_ARGUMENT = 1,  /* a pointer argument is null */
  CLDIMQCVA_BAD_SIZE = 2,       /* height or width outside 1..CLDIMQCVA_MAX_SIDE */
  CLDIMQCVA_BAD_GRID = 3,       /* cols or rows outside 1..width or 1..height */
  CLDIMQCVA_BAD_PARAMETER = 4,  /* a limit outside its range */
  CLDIMQCVA_BAD_HANDLE = 5,     /* not an open handle */
  CLDIMQCVA_SIZE_MISMATCH = 6,  /* height or width differ from the open */
  CLDIMQCVA_UNSUPPORTED = 7,    /* a pixel format or flags value other than 0 */
  CLDIMQCVA_NO_MEMORY = 8,
  CLDIMQCVA_INTERNAL = 9
};

/* The largest side; it bounds every block count and sum, so none overflows. */
enum { CLDIMQCVA_PARAMETER_COUNT = 12, CLDIMQCVA_RESULT_COUNT = 5, CLDIMQCVA_MAX_SIDE = 65535 };

typedef struct CldImqCvaSession* CldImqCvaHandle;

/* Opens a measure for images of heightA x widthA pixels with the twelve
 * parameters; *handleA receives the handle (null on failure).
 * REQUIRES: parametersA holds CLDIMQCVA_PARAMETER_COUNT values. */
uint16_t CldImqCvaOpen(int32_t heightA, int32_t widthA, const int32_t* parametersA, CldImqCvaHandle* handleA);

/* Ends the handle; afterwards it is refused like any unknown one. */
uint16_t CldImqCvaClose(CldImqCvaHandle handleA);

/* Measures heightA x widthA pixels, rows packed top to bottom, one byte each.
 * formatA: 0 (8-bit grey) is the only format; flagsA: 0, none defined.
 * resultsA receives contact, good, dark, light and smear area; it is left
 * alone on failure. */
uint16_t CldImqCvaRun(const uint8_t* pixelsA, int32_t formatA, int32_t heightA, int32_t widthA, int32_t flagsA,
                      int32_t* resultsA, CldImqCvaHandle handleA);

#ifdef __cplusplus
}
#endif

#endif
