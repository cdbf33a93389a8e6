// The state of one mesh warp of a byte image: views of the source and the
// target image (borrowed, never freed here) and the two meshes (not
// owned); the resampler's scratch lives inside the warp call. Built on the
// caller's stack for one warp; see MeshWarp.h for the warp itself.
#pragma once

#include "imaging-toolkit/ImageT.h"

namespace Nuvx {

// Mesh nodes: x and y of node (u, v) at element u + v x columns of two
// float images of the same size (columns x rows, at least 2 x 2).
struct WarpMesh {
  ImageT<float> x;
  ImageT<float> y;
  int columns() const { return x.width(); }
  int rows() const { return x.height(); }
};

template <class S, class D, class M>
class TImageWarp;

template <>
class TImageWarp<uchar, uchar, float> {
public:
  TImageWarp() = default;
  TImageWarp(const TImageWarp&) = delete;
  TImageWarp& operator=(const TImageWarp&) = delete;
  // Lets go of both views (their buffers are the caller's).
  virtual ~TImageWarp();

  // Views the source, reshapes the target to the source's size and views
  // it, stores the meshes, then warps. False when nothing was warped (see
  // meshWarp); for an empty source or unfit meshes the target is untouched.
  bool bindAndWarp(ImageT<uchar>& sourceA, const WarpMesh& sourceMeshA, const WarpMesh& destinationMeshA,
                   ImageT<uchar>& targetA);

  const ImagePadT<uchar>& source() const { return sourceM; }
  const ImagePadT<uchar>& target() const { return targetM; }
  const WarpMesh* sourceMesh() const { return sourceMeshM; }
  const WarpMesh* destinationMesh() const { return destinationMeshM; }

private:
  ImagePadT<uchar> sourceM;
  ImagePadT<uchar> targetM;
  const WarpMesh* sourceMeshM = nullptr;
  const WarpMesh* destinationMeshM = nullptr;
};

}  // namespace Nuvx
