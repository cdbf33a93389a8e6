// Ridge-period flattening: a block-wise warp that stretches or compresses a
// finger image so that the local ridge period approaches one target. The
// STFT analysis gives per-block direction, period and mask; the grid
// builder integrates per-block displacements into node positions; the mesh
// warp resamples the image through the grid. Each call builds its own
// analysis: calls on different threads are independent.
#pragma once

#include <cstdint>

#include "imaging-toolkit/ImageWarp.h"
#include "imaging-toolkit/StageFunctions.h"

namespace Nuvx {

// The analysis' maps into three slot triples. Output size 0 (either side):
// block resolution, orientation in whole degrees (0 .. 179), period in
// sixteenths of a pixel (255 from 16 pixels up, 0 for a missing period) and
// the block mask. Positive size: the orientation field at that size (255 /
// pi per radian), the period map resampled to it (sixteenths) and the
// foreground image. *meanPeriod: the masked mean period (pixels; 10 when
// below 1); *quality: score1 x 10. Returns 1.
int ridgeMapsStage(const std::uint8_t* pixelsA, int widthA, int heightA, ImageSlots orientationA,
                   ImageSlots periodA, ImageSlots maskA, int outWidthA, int outHeightA, float fractionA,
                   float* qualityA, float* meanPeriodA, int stepA);

// Node positions of a (Nc + 2) x (Nr + 2) grid over a width x height image
// (Nc x Nr the maps' size): the regular grid into regular, the grid moved
// by the integrated per-block displacements (T - period) along each
// block's direction into displaced, the outer ring pinned to the border.
// The reference block (displacement 0) enters as (-1, -1) for the grid
// centre, (0, 0) for the core of the orientation map, else as given (held
// inside the grid); it leaves as its pixel position. Returns 1.
int buildPeriodWarpGrid(const ImageT<uchar>& orientationA, const ImageT<uchar>& periodA,
                        const ImageT<uchar>& maskA, int stepA, int widthA, int heightA, float targetPeriodA,
                        int* referenceXA, int* referenceYA, WarpMesh& regularA, WarpMesh& displacedA);

// The flattened image (the input's size, 127 where no grid cell reaches)
// and the block maps into slots, the grids into regular and displaced.
// *period enters as the target and leaves as the measured mean period.
// Returns the sum of the stage's and the grid builder's results (2), or 0
// for an unusable input.
int flattenRidgePeriod(const std::uint8_t* pixelsA, int widthA, int heightA, ImageSlots flattenedA,
                       ImageSlots orientationA, ImageSlots periodMapA, ImageSlots maskA, WarpMesh& regularA,
                       WarpMesh& displacedA, int* referenceXA, int* referenceYA, float fractionA, float* qualityA,
                       float* periodA, int stepA);

}  // namespace Nuvx
