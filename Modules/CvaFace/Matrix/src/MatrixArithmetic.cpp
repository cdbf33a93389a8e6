// Element-wise arithmetic and matrix products.
#include <cmath>
#include <utility>

#include "MatrixSupport.h"
#include "platform/ipp/arithmetic.h"
#include "platform/ipp/matrix.h"

namespace wtmtx {

namespace ipp = platform::ipp;
using detail::checkStatus;
using detail::raise;
using detail::viewOf;

namespace {

bool sameSize(const Roi& aA, const Roi& bA) { return aA.width == bA.width && aA.height == bA.height; }

// The region as a matrix view for the product primitives (checked).
template <class T, class M>
ipp::MatrixView<T> regionMatrix(M& mtxA, const Roi& roiA,
                                std::source_location whereA = std::source_location::current()) {
  auto view = viewOf(mtxA, roiA, nullptr, whereA);
  T* first = view.rect.height > 0 ? view.row(0) : mtxA.dataPtr();
  return {first, view.rect.height, view.rect.width, view.image.stepBytes, static_cast<int>(sizeof(float))};
}

// All elements as one row.
template <class T, class M>
ipp::View<T> allElements(M& mtxA) {
  return ipp::Vector(mtxA.dataPtr(), static_cast<int>(mtxA.numberOfElements()));
}

}  // namespace

// Operators are named as callers and logs know them ("operator +=").
#define WTMTX_CONST_OPERATOR(op, Primitive, label, function)                       \
  Matrix& Matrix::operator op(float constA) {                                      \
    auto region = viewOf(*this, roiM, function);                                   \
    checkStatus(ipp::Primitive(region, constA, region), label);                    \
    return *this;                                                                  \
  }
WTMTX_CONST_OPERATOR(+=, AddConst, "Matrix::operator +=(constA): ", "wtmtx::Matrix::operator +=")
WTMTX_CONST_OPERATOR(-=, SubtractConst, "Matrix::operator -=(constA): ", "wtmtx::Matrix::operator -=")
WTMTX_CONST_OPERATOR(*=, MultiplyConst, "Matrix::operator *=(constA): ", "wtmtx::Matrix::operator *=")
#undef WTMTX_CONST_OPERATOR

Matrix& Matrix::operator/=(float constA) {
  // Named as callers and logs know it.
  if (std::fabs(constA) < 1e-6f)
    raise("Matrix::operator/= (constA): division by 0", detail::matrixSourceC, "wtmtx::Matrix::operator /=");
  // Named as callers and logs know it.
  auto region = viewOf(*this, roiM, "wtmtx::Matrix::operator /=");
  checkStatus(ipp::DivideConst(region, constA, region), "Matrix::operator /=(constA): ");
  return *this;
}

// Operators are named as callers and logs know them ("operator +=").
#define WTMTX_MATRIX_OPERATOR(op, Primitive, incompatible, label, function)         \
  Matrix& Matrix::operator op(const Matrix& mtxA) {                                 \
    if (!sameSize(roiM, mtxA.roiM)) raise(incompatible, detail::matrixSourceC, function); \
    auto other = viewOf(mtxA, mtxA.roiM, function);                                 \
    auto region = viewOf(*this, roiM, function);                                    \
    checkStatus(ipp::Primitive(region, other, region), label);                      \
    return *this;                                                                   \
  }
WTMTX_MATRIX_OPERATOR(+=, Add, "Matrix::operator +=(mtxA): Roi's incompatible", "Matrix::operator +=(mtxA): ",
                      "wtmtx::Matrix::operator +=")
WTMTX_MATRIX_OPERATOR(-=, Subtract, "Matrix::operator -=(mtxA): Roi's incompatible", "Matrix::operator -=(mtxA): ",
                      "wtmtx::Matrix::operator -=")
WTMTX_MATRIX_OPERATOR(*=, Multiply, "Matrix::operator *=(mtxA): Roi's incompatible", "Matrix::operator *=(mtxA): ",
                      "wtmtx::Matrix::operator *=")
WTMTX_MATRIX_OPERATOR(/=, Divide, "Matrix::operator /=(mtxA): Roi's incompatible", "Matrix::operator /=(mtxA): ",
                      "wtmtx::Matrix::operator /=")
#undef WTMTX_MATRIX_OPERATOR

#define WTMTX_UNARY(name, Primitive, label)                            \
  void Matrix::name() {                                                \
    auto region = viewOf(*this, roiM);                                  \
    checkStatus(ipp::Primitive(region, region), label);                \
  }
WTMTX_UNARY(abs, Abs, "Matrix::abs(): ")
WTMTX_UNARY(sqr, Square, "Matrix::sqr(): ")
WTMTX_UNARY(sqrt, Sqrt, "Matrix::sqrt(): ")
#undef WTMTX_UNARY

void Matrix::addAndAssign(const Matrix& mtx1A, const Matrix& mtx2A) {
  if (!sameSize(mtx1A.roiM, mtx2A.roiM))
    raise("Matrix::addAndAssign(mtx1A,mtx2A): Roi's of incoming matrices incompatible");
  auto a = viewOf(mtx1A, mtx1A.roiM);
  auto b = viewOf(mtx2A, mtx2A.roiM);
  // This matrix is one of the operands only when its region already has their size.
  if (!sameSize(roiM, mtx1A.roiM)) resetDimension(mtx1A.width(), mtx1A.height());
  checkStatus(ipp::Add(a, b, viewOf(*this, roiM)), "Matrix::addAndAssign (mtx1A,mtx2A): ");
}

void Matrix::subAndAssign(const Matrix& mtx1A, const Matrix& mtx2A) {
  if (!sameSize(mtx1A.roiM, mtx2A.roiM))
    raise("Matrix::subAndAssign(mtx1A, mtx2A): Roi's of incoming matrices incompatible");
  auto a = viewOf(mtx1A, mtx1A.roiM);
  auto b = viewOf(mtx2A, mtx2A.roiM);
  if (!sameSize(roiM, mtx1A.roiM)) resetDimension(mtx1A.width(), mtx1A.height());
  checkStatus(ipp::Subtract(a, b, viewOf(*this, roiM)), "Matrix::subAndAssign (mtx1A, mtx2A): ");
}

// Over all elements; a size rule that leaves this matrix with another element
// count than mtxA is refused.
void Matrix::addAndAssign(float constA, const Matrix& mtxA) {
  if (!sameSize(roiM, mtxA.roiM)) resetDimension(mtxA.colsM, mtxA.rowsM);
  if (numberOfElements() != mtxA.numberOfElements())
    raise("Matrix::addAndAssign(constA,mtxA): numbers of elements differ");
  checkStatus(ipp::AddConst(allElements<const float>(mtxA), constA, allElements<float>(*this)),
              "Matrix::addAndAssign (constA,mtxA): ");
}

void Matrix::subAndAssign(float constA, const Matrix& mtxA) {
  if (!sameSize(roiM, mtxA.roiM)) resetDimension(mtxA.colsM, mtxA.rowsM);
  if (numberOfElements() != mtxA.numberOfElements())
    raise("Matrix::subAndAssign(constA,mtxA): numbers of elements differ");
  checkStatus(ipp::SubtractConst(allElements<const float>(mtxA), constA, allElements<float>(*this)),
              "Matrix::subAndAssign (constA,mtxA): ");
}

void Matrix::mulAndAssign(const Matrix& mtx1A, float constA) {
  if (this == &mtx1A) {
    Matrix result;
    result.mulAndAssign(mtx1A, constA);
    *this = std::move(result);
    return;
  }
  auto a = viewOf(mtx1A, mtx1A.roiM);
  resetDimension(mtx1A.width(), mtx1A.height());
  checkStatus(ipp::MultiplyConst(a, constA, viewOf(*this, roiM)),
              "Matrix::mulAndAssign (mtx1A, constA): ");
}

void Matrix::mulAndAssign(const Matrix& mtx1A, const Matrix& mtx2A) {
  if (mtx1A.width() != mtx2A.height())
    raise("Matrix::mulAndAssign(mtx1A, mtx2A): Roi's of incoming matrices incompatible");
  if (this == &mtx1A || this == &mtx2A) {
    Matrix result;
    result.mulAndAssign(mtx1A, mtx2A);
    *this = std::move(result);
    return;
  }
  auto a = regionMatrix<const float>(mtx1A, mtx1A.roiM);
  auto b = regionMatrix<const float>(mtx2A, mtx2A.roiM);
  resetDimension(mtx2A.width(), mtx1A.height());
  checkStatus(ipp::Multiply(a, b, regionMatrix<float>(*this, roiM)),
              "Matrix::mulAndAssign (mtx1A, mtx2A): ");
}

void Matrix::mulAndAssign2T(const Matrix& mtx1A, const Matrix& mtx2A) {
  if (mtx1A.width() != mtx2A.width())
    raise("Matrix::mulAndAssign2T(mtx1A,mtx2A): Roi's of incoming matrices incompatible");
  if (this == &mtx1A || this == &mtx2A) {
    Matrix result;
    result.mulAndAssign2T(mtx1A, mtx2A);
    *this = std::move(result);
    return;
  }
  auto a = regionMatrix<const float>(mtx1A, mtx1A.roiM);
  auto b = regionMatrix<const float>(mtx2A, mtx2A.roiM);
  resetDimension(mtx2A.height(), mtx1A.height());
  checkStatus(ipp::MultiplyTransposed(a, b, regionMatrix<float>(*this, roiM)),
              "Matrix::mulAndAssign2T (mtx1A,mtx2A): ");
}

void Matrix::mulIncomplete(const Matrix& mtx1A, const Matrix& mtx2A) {
  if (this == &mtx1A || this == &mtx2A) {
    Matrix result;
    result.mulIncomplete(mtx1A, mtx2A);
    *this = std::move(result);
    return;
  }
  const unsigned n = std::min(mtx1A.colsM, mtx2A.rowsM);
  auto a = regionMatrix<const float>(mtx1A, Roi(n, mtx1A.rowsM));
  auto b = regionMatrix<const float>(mtx2A, Roi(mtx2A.colsM, n));
  resetDimension(mtx2A.colsM, mtx1A.rowsM);
  checkStatus(ipp::Multiply(a, b, regionMatrix<float>(*this, roiM)),
              "Matrix::mulIncomplete (mtx1A,mtx2A): ");
}

void Matrix::transpose(const Matrix& mtxA) {
  if (this == &mtxA) {
    Matrix result;
    result.transpose(mtxA);
    *this = std::move(result);
    return;
  }
  auto src = regionMatrix<const float>(mtxA, detail::wholeOf(mtxA));
  resetDimension(mtxA.rowsM, mtxA.colsM);
  checkStatus(ipp::Transpose(src, regionMatrix<float>(*this, roiM)),
              "Matrix::transpose (mtxA): ");
}

namespace {

// An operand that is also the destination is read from a copy.
const Matrix& apartFrom(const Matrix& operandA, const Matrix& resultA, Matrix& copyA) {
  if (&operandA != &resultA) return operandA;
  copyA = operandA;
  return copyA;
}

}  // namespace

void Matrix::mulAndAssign(const Matrix& mtx1A, const Matrix& mtx2A, const Roi& src1RoiA, const Roi& src2RoiA,
                          const Roi& dstRoiA) {
  constexpr const char* functionC = "Matrix::mulAndAssign(mtx1A,mtx2A,src1RoiA,src2RoiA,dstRoiA): ";
  if (src1RoiA.width != src2RoiA.height) raise("src rois incompatible");
  if (dstRoiA.height != src1RoiA.height || dstRoiA.width != src2RoiA.width)
    raise("dst roi incompatible");
  Matrix copy1, copy2;
  auto a = regionMatrix<const float>(apartFrom(mtx1A, *this, copy1), src1RoiA);
  auto b = regionMatrix<const float>(apartFrom(mtx2A, *this, copy2), src2RoiA);
  checkStatus(ipp::Multiply(a, b, regionMatrix<float>(*this, dstRoiA)), functionC);
}

void Matrix::mulAndAssign2T(const Matrix& mtx1A, const Matrix& mtx2A, const Roi& src1RoiA, const Roi& src2RoiA,
                            const Roi& dstRoiA) {
  constexpr const char* functionC = "Matrix::mulAndAssign2T (mtx1A,mtx2A,src1RoiA,src2RoiA,dstRoiA): ";
  if (src1RoiA.width != src2RoiA.width) raise("src rois incompatible");
  if (dstRoiA.height != src1RoiA.height || dstRoiA.width != src2RoiA.height)
    raise("dst roi incompatible");
  Matrix copy1, copy2;
  auto a = regionMatrix<const float>(apartFrom(mtx1A, *this, copy1), src1RoiA);
  auto b = regionMatrix<const float>(apartFrom(mtx2A, *this, copy2), src2RoiA);
  checkStatus(ipp::MultiplyTransposed(a, b, regionMatrix<float>(*this, dstRoiA)),
              functionC);
}

// Element-wise region forms read and write element by element, so this
// matrix may be an operand; overlapping regions of it go through a copy.
void Matrix::addAndAssign(const Matrix& mtx1A, const Matrix& mtx2A, const Roi& src1RoiA, const Roi& src2RoiA,
                          const Roi& dstRoiA) {
  if (!sameSize(src1RoiA, src2RoiA) || !sameSize(src1RoiA, dstRoiA))
    raise("rois are incompatible");
  Matrix copy1, copy2;
  auto a = viewOf(apartFrom(mtx1A, *this, copy1), src1RoiA);
  auto b = viewOf(apartFrom(mtx2A, *this, copy2), src2RoiA);
  checkStatus(ipp::Add(a, b, viewOf(*this, dstRoiA)),
              "Matrix::addAndAssign (mtx1A,mtx2A): ");
}

void Matrix::subAndAssign(const Matrix& mtx1A, const Matrix& mtx2A, const Roi& src1RoiA, const Roi& src2RoiA,
                          const Roi& dstRoiA) {
  if (!sameSize(src1RoiA, src2RoiA) || !sameSize(src1RoiA, dstRoiA))
    raise("rois are incompatible");
  Matrix copy1, copy2;
  auto a = viewOf(apartFrom(mtx1A, *this, copy1), src1RoiA);
  auto b = viewOf(apartFrom(mtx2A, *this, copy2), src2RoiA);
  checkStatus(ipp::Subtract(a, b, viewOf(*this, dstRoiA)),
              "Matrix::subAndAssign (mtx1A, mtx2A): ");
}

Matrix operator+(const Matrix& aA, const Matrix& bA) {
  Matrix result;
  result.addAndAssign(aA, bA);
  return result;
}

Matrix operator-(const Matrix& aA, const Matrix& bA) {
  Matrix result;
  result.subAndAssign(aA, bA);
  return result;
}

Matrix operator*(const Matrix& aA, const Matrix& bA) {
  Matrix result;
  result.mulAndAssign(aA, bA);
  return result;
}

Matrix operator*(float constA, const Matrix& mtxA) {
  Matrix result(mtxA);
  result *= constA;
  return result;
}

Matrix operator*(const Matrix& mtxA, float constA) { return constA * mtxA; }

Matrix elementwiseProduct(const Matrix& aA, const Matrix& bA) {
  Matrix result(aA);
  result *= bA;
  return result;
}

}  // namespace wtmtx
