// Two-pass mesh warp of a byte image: the source mesh is moved onto the
// destination mesh. Catmull-Rom splines interpolate the mesh lines; a
// horizontal pass moves every row and a vertical pass every column, each
// resampling its line with Fant's area-averaging algorithm. Mesh lines run
// along the image border and increase along each line.
// Each pass writes the first len - 1 pixels of a line; the last column and
// row keep the source's pixels. A line whose spline leaves its knots
// ("catmullRom: Output x-coord out of range of input\n" on the standard
// output) is moved by the identity map. Work areas live for one call; when
// one cannot be had, "allocImage: Insufficient memory\n" goes to the error
// stream and the warp stops. One thread per image.
#pragma once

#include "imaging-toolkit/ImageWarp.h"

namespace Nuvx {

// The target takes the source's size and the warped pixels. 1 when warped;
// 0 for an empty source, meshes that are not both the same columns x rows
// (at least 2 x 2) in x and y, or memory that cannot be had.
int warpByMeshes(ImageT<uchar>& sourceA, const WarpMesh& sourceMeshA, const WarpMesh& destinationMeshA,
                 ImageT<uchar>& targetA);

// The warp of a width x height source buffer into a target buffer of the
// same size. False when the meshes do not fit (as above) or memory fails.
bool meshWarp(int widthA, int heightA, const uchar* sourceA, const WarpMesh& sourceMeshA,
              const WarpMesh& destinationMeshA, uchar* targetA);

// Catmull-Rom interpolation through m knots (x increasing) at the n output
// abscissae (increasing); one-sided tangents at the ends, double
// arithmetic. False, with the message and nothing written, when an output
// abscissa lies outside the knots or there are fewer than two knots.
bool catmullRom(int nA, float* outA, const float* xA, const float* yA, int mA, const float* xoA);

// Resamples a line of len pixels (elements step apart) by the forward map F
// (F[k]: output position of input pixel k) with area averaging; writes
// output pixels 0 .. len - 2, each truncated and at most 255. Scratch holds
// len doubles.
void resampleFant(const float* forwardA, const uchar* inputA, int lenA, int stepA, uchar* outputA, double* scratchA);

}  // namespace Nuvx
