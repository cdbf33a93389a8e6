/* The interface header compiles as plain C11 on its own. */
#include "Orlec2007.h"

int32_t orlec_header_is_c(void);

int32_t orlec_header_is_c(void) {
  int32_t major = 0, minor = 0, revision = 0;
  HalvekEye eye = {0};
  HalvekSegmentParams params = {0};
  HalvekQualityMeasures measures = {0};
  HalvekEnrolState state = {0};
  HalvekMatchRequest request = {0};
  HalvekMatchResult result = {0};
  HalvekIrisProbe probe = {0};
  HalvekImage image = {0};
  (void)eye;
  (void)params;
  (void)measures;
  (void)state;
  (void)request;
  (void)result;
  (void)probe;
  (void)image;
  return HalvekDLLVersion(&major, &minor, &revision) == HALVEK_OK ? major * 100 + minor * 10 + revision : -1;
}
