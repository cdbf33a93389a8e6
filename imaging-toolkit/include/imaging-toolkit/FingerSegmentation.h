// The toolkit's one entry for finger image work: a numbered method runs on
// an 8-bit grey image (rows without padding) and hands back a new 8-bit
// image. Method 97 normalises the ridge scale (ridges 10 pixels apart, the
// frame slid towards the finger, the size kept); 80 and 99 do nothing;
// 15 equalises the histogram, 16 low-passes by resolution, 41 and 42 run
// the STFT enhancement stages, 81 masks a copy by the STFT foreground;
// 45, 46, 51-55, 90, 91, 93, 94, 96 and 104 are the ridge field and
// oriented filter methods (RidgeFieldMethods.h); 98 and 100-103 chain
// methods; every other code copies the input. Stateless: calls on
// different threads are independent.
#pragma once

#include <cstdint>

namespace imgtk {

// Output slots: when *outPixels holds a new[] array and *outWidth and
// *outHeight are at least the input's size, the array is reused; any other
// non-null array handed in is delete[]d. On return the slots hold the
// result (a new[] array the caller delete[]s, or null with sizes 0 when the
// method produced nothing). An empty input, a pixel count beyond 32 bits or
// a resolution that is not finite and positive gives an empty output.
// outValue is written by method 42 only. The result is always 1.
int segmentFingerImage(const std::uint8_t* pixelsA, int widthA, int heightA, float resolutionA,
                       std::uint8_t** outPixelsA, int* outWidthA, int* outHeightA, int methodA, int parameterA,
                       int reservedA, int* outValueA);

// A method run at a working resolution: the output resolution (<= 0: the
// input's), lowered to it from a higher input resolution unless
// keepResolution is set, and 500 for methods 41 to 95; the input rescaled
// there, the result rescaled to the output resolution. Methods 41 to 95 on
// more than 3,062,500 working pixels run tile by tile (2048-pixel tiles,
// 64 overlapping; the mosaic starts at 127). Returns 1.
int segmentAtResolution(const std::uint8_t* pixelsA, int widthA, int heightA, float resolutionA,
                        std::uint8_t** outPixelsA, int* outWidthA, int* outHeightA, float outResolutionA, int methodA,
                        int parameterA, int keepResolutionA, int reservedA, int* outValueA);

// The contrast ratio d of the grey values (mean absolute deviation / mean
// when the histogram's entropy is below 6 bits, else 0.4) gives the
// strength (d < 0.2: (0.2 - d) 150 + 70; d < 0.4: (0.4 - d) 150 + 40;
// else (1 - d) 66.67), written truncated to *strength. Above 70, and when
// enabled, method 90 (word 9000) runs and its result replaces the pixels.
// Returns 1 when the strength is above 70, else 0.
int autoEnhanceLowContrast(std::uint8_t* pixelsA, int widthA, int heightA, float resolutionA, int enableA,
                           int* strengthA);

// Method 97's settings, packed in the decimal digits of its parameter word.
struct FingerScaleSettings {
  int extra = 0;  // ten-thousands digit and above
  int mode = 0;
  float quality = -1.0f;
  int step = 12;
  float fraction = 0.0f;
  float targetPeriod = 0.0f;
};
FingerScaleSettings decodeFingerScaleWord(int wordA);

}  // namespace imgtk
