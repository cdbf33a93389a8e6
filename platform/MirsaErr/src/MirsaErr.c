/*
 * Holds the error texts as a constant array with its length beside it, both exported for lookup by
 * symbol name. A reader walks the entries up to the count and compares ids.
 */
#include "MirsaErr.h"

/* The names must match the symbol strings in the header. Ids rise but have gaps, so an id is not
   an index: 105 is the third entry. No end marker follows the last one. */
__attribute__((visibility("default"))) const MirsaErrString MirsaErrStringTable[] = {
    {102, "The operation completed successfully."},
    {103, "The operation failed."},
    {105, "The device is not ready."},
    {109, "The image could not be analysed: it holds too little ridge detail."},
    {110, "The device reported an error."},
    {111, "The image is too small or too large."},
    {113, "Not enough memory."},
    {114, "The device could not be opened."},
    {115, "An argument is missing or invalid."},
    {117, "The operation is not supported."},
    {118, "The image format is not supported."},
    {119, "The template could not be read."},
    {120, "The capture was cancelled."},
    {121, "The capture timed out."},
    {122, "The templates could not be compared."},
    {123, "The template format is not supported."},
    {134, "No finger was detected."},
    {137, "The file could not be opened."},
    {138, "The file could not be written."},
    {144, "The buffer is too small."},
    {148, "The file could not be read."},
    {150, "The image quality is too low."},
    {151, "The engine is not initialised."},
    {152, "The device is in use."},
    {154, "The image resolution is not supported."},
    {156, "The device is not supported."},
};

/* Computed from the array, so added entries are counted without an edit here; at present it is 26. */
__attribute__((visibility("default"))) const int32_t MirsaErrStringCount =
    (int32_t)(sizeof MirsaErrStringTable / sizeof MirsaErrStringTable[0]);
