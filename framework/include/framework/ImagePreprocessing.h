// In-place processing of an 8-bit grey face image that is already
// normalised to the aligned-face geometry (eyes on fixed positions of a
// 256 x 256 face): illumination correction inside a fixed face region, and
// background suppression around a fixed face outline. The buffer holds
// widthA x heightA bytes, rows without padding.
// Each function returns false on any failure and then leaves the buffer
// byte for byte as it was: a null buffer, a side of 0 or less, an image
// too small for the fixed region or outline, or a failing step.
// Safe for concurrent use on different buffers.
#pragma once

namespace wtcva {

bool applyIlluminationCorrection(unsigned char* pixelsA, int widthA, int heightA);
// The six-argument form with outline 0, first parameter 17, second 15.
bool applyBackgroundSupression(unsigned char* pixelsA, int widthA, int heightA);
// modeA 0 or 1 chooses the outline; any other mode passes no outline.
// firstParameterA is the kept border beside the outline, secondParameterA
// the width of the blend into the background value 158.
bool applyBackgroundSupression(unsigned char* pixelsA, int widthA, int heightA, int modeA, int firstParameterA,
                               int secondParameterA);

}  // namespace wtcva
