#include "VtkUtil/Functions.h"

#include "VtkSupport.h"

#include "Matrix/Matrix"

#include <vtkMatrix4x4.h>

namespace kqvut {

namespace {

constexpr const char* revisionC = nullptr;
constexpr const char* notFourByFourC = "src matrix must be 4x4";

}  // namespace

Functions::Functions() : work0M(vtkMatrix4x4::New()), work1M(vtkMatrix4x4::New()), flipM(vtkMatrix4x4::New()) {
  flipM->SetElement(1, 1, -1.0);
  flipM->SetElement(2, 2, -1.0);
}

Functions::~Functions() {
  flipM->Delete();
  work1M->Delete();
  work0M->Delete();
}

void Functions::convertHomMatrix(const wtmtx::Matrix& srcA, vtkMatrix4x4* dstA) {
  if (srcA.width() != 4 || srcA.height() != 4) detail::raise(notFourByFourC, revisionC);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      const double value = srcA.value(unsigned(j), unsigned(i));
      if (work0M->GetElement(i, j) != value) work0M->SetElement(i, j, value);
    }
  vtkMatrix4x4::Multiply4x4(flipM, work0M, work1M);
  vtkMatrix4x4::Multiply4x4(work1M, flipM, dstA);
}

void Functions::convertHomMatrix(vtkMatrix4x4* srcA, wtmtx::Matrix& dstA) {
  if (dstA.width() != 4 || dstA.height() != 4) detail::raise(notFourByFourC, revisionC);
  vtkMatrix4x4::Multiply4x4(flipM, srcA, work0M);
  vtkMatrix4x4::Multiply4x4(work0M, flipM, work1M);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) dstA.setValue(unsigned(j), unsigned(i), float(work1M->GetElement(i, j)));
}

}  // namespace kqvut
