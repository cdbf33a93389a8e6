// Principal-component models of the fingertip finder's flow-histogram
// patterns: a mean vector, eigenvectors (columns) and eigenvalues with the
// dimension and sample count. They are constructed empty; they can be
// written as text and read back block by block. One thread per model.
#pragma once

#include "slapsegm/Matrices.h"

namespace Nuvx {

template <class T>
class SubspaceT;

template <>
class SubspaceT<float> {
public:
  SubspaceT() = default;
  SubspaceT(const SubspaceT&) = delete;
  SubspaceT& operator=(const SubspaceT&) = delete;
  virtual ~SubspaceT() = default;

  // Empties the file, then appends the time stamp, "NDim=", "NSmp=" and
  // the mean, eigen matrix (at most nVectors columns when 1 <= nVectors <
  // columns) and eigenvalue blocks. The result of the last write or close.
  virtual int write(const char* fileNameA, int nVectorsA);
  // Reads the mean, eigen matrix and eigenvalue blocks, one after the other,
  // from the start of the file; false when the file or a block cannot be read.
  virtual bool read(const char* fileNameA);

  MatrixTCM<float> meanVector;
  MatrixTCM<float> matrixB;
  int nDim = 0;
  int nSmp = 0;
  MatrixTCM<float> eigenMatrix;
  MatrixTCM<float> matrixD;
  MatrixTCM<float> eigenValues;
  MatrixTCM<float> matrixF;
};

template <int N, class T>
class TSubspaceTrained : public SubspaceT<T> {};

// K tells the finder's two models apart, N orientation bins, P points.
template <int K, int N, int P, class T>
class TFpL1PatSubspace : public TSubspaceTrained<N, T> {
public:
  int reserved[2] = {};
};

// M histogram cells per point.
template <int K, int N, int P, int M, class T>
class TFpL1PatManifold {
public:
  virtual ~TFpL1PatManifold() = default;

  int words[4] = {};
  int manifoldWord = 0;
  TFpL1PatSubspace<K, N, P, T> subspace;
};

}  // namespace Nuvx
