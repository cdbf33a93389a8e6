// 4 x 4 homogeneous matrices between the float matrix library and VTK, with
// y and z flipped (F . M . F, F = diag(1, -1, -1, 1)); the two directions are
// inverse to each other. The work matrices are the object's own: one caller
// at a time. Failures throw kqxcp::Exception.
#pragma once

class vtkMatrix4x4;

namespace wtmtx {
class Matrix;
}

namespace kqvut {

class Functions {
public:
  Functions();
  Functions(const Functions&) = delete;
  Functions& operator=(const Functions&) = delete;
  ~Functions();

  // REQUIRES: srcA 4 x 4.
  void convertHomMatrix(const wtmtx::Matrix& srcA, vtkMatrix4x4* dstA);
  // REQUIRES: dstA 4 x 4.
  void convertHomMatrix(vtkMatrix4x4* srcA, wtmtx::Matrix& dstA);

private:
  vtkMatrix4x4* work0M;
  vtkMatrix4x4* work1M;
  vtkMatrix4x4* flipM;
};

}  // namespace kqvut
