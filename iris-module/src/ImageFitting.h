// Bringing an eye image of any size to the iris engine's working frame:
// centring without scaling, reducing (quadratic or bilinear sampling) and
// enlarging into a grey 127 border. Plain functions on byte buffers, rows
// top to bottom; stateless.
#pragma once

#include <cstdint>

namespace kqegm {

inline constexpr uint8_t fillGreyC = 127;

// Copies the source into the W x H destination with the centres matched:
// destination (x, y) takes source (x + dx, y + dy), grey 127 outside it.
void centreImage(const uint8_t* sourceA, int widthA, int heightA, uint8_t* destinationA, int frameWidthA,
                 int frameHeightA, int& dxA, int& dyA);

// Samples the source at (n / F, k / F), rows counted from the bottom, into a
// w2 x h2 destination; quadratic: 3 x 3 quadratic kernel around the nearest
// pixel (0 outside the source), otherwise bilinear.
void reduceImage(const uint8_t* sourceA, int widthA, int heightA, uint8_t* destinationA, float factorA, int width2A,
                 int height2A, bool quadraticA);

// Fits the whole source into W x H by one factor, centred, the rest grey 127
// (bilinear sampling at pixel centres).
void enlargeImage(const uint8_t* sourceA, int widthA, int heightA, uint8_t* destinationA, int frameWidthA,
                  int frameHeightA);

// The standard circle search reports the circle it found less
// trunc(sqrt(r) - 1). A radius so reported in an image reduced by factorA
// (> 1), brought back to the original image as the search would report it
// there: the circle found (the middle of the radii that report reportedA)
// scaled by factorA, the same deduction taken at that size.
int foundIrisCircle(int reportedA);
int scaledReportedIrisRadius(int reportedA, float factorA);

}  // namespace kqegm
