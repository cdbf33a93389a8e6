/* The error-text table of libMirsaErr.so: data only, looked up by string id.
 * Read-only; safe to read from any thread. */
#ifndef MIRSAERR_H
#define MIRSAERR_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct MirsaErrString {
  int32_t id;
  const char* text;
} MirsaErrString;

/* Symbols of the table and its entry count. */
#define MIRSAERR_TABLE_SYMBOL "MirsaErrStringTable"
#define MIRSAERR_COUNT_SYMBOL "MirsaErrStringCount"

#ifdef __cplusplus
}
#endif

#endif
