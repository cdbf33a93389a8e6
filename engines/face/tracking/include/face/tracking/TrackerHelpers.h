// Row and column access, joins, reshaping, statistics, comparisons, random
// matrices and whole-degree trigonometry over the tracker's containers.
// Column order (flatten, reshape): after cell (i, j) comes (i + 1, j).
#pragma once

#include "face/tracking/TrackerNRMatrix.h"

namespace Calder {

void setRow(const VecInt& src, MatInt& dst, const int& dstRow);
void SetCol(const MatFloat& src, int srcCol, MatFloat& dst, int dstCol);
void SetCol(const MatInt& src, int srcCol, MatInt& dst, int dstCol);
void SetCol(const MatInt& src, int srcCol, MatFloat& dst, int dstCol);
VecInt getRow(const MatInt& a, int row);
MatFloat getRowMat(const MatFloat& a, int row);
MatInt getRowMat(const MatInt& a, int row);
MatFloat getCol(const MatFloat& a, int col);
MatInt getCol(const MatInt& a, int col);
MatInt getSlice(const Mat3D& a, int k);

// dim 2: side by side; dim 1: src2 under src1.
MatFloat catMat(const MatFloat& src1, const MatFloat& src2, int dim);
MatInt catMat(const MatInt& src1, const MatInt& src2, int dim);
void catMat(const MatInt& src1, const MatInt& src2, int dim, MatInt& dst);
// New d1 x (d2a + d2b) x d3 cube; the caller deletes it.
Mat3D* catMat3D(const Mat3D& a, const Mat3D& b);

MatFloat transpose(const MatFloat& a);
MatInt transpose(const MatInt& a);
MatFloat flatten(const MatFloat& a);
MatInt flatten(const MatInt& a);
MatFloat flattenToFloat(const MatInt& a);
MatInt flattenSlice(const Mat3D& a, int k);
MatInt reshape(const MatInt& a, int newRows, int newCols);
MatInt reshape(const MatFloat& a, int newRows, int newCols);  // truncates toward zero
MatFloat repmat(const MatFloat& a, int m, int n);
MatInt repmat(const MatInt& a, int m, int n);
// X and Y already shaped (y1 - y0 + 1) x (x1 - x0 + 1).
void meshgrid(int x0, int x1, int y0, int y1, MatInt& X, MatInt& Y);
MatFloat diag(const MatInt& a);
MatInt toIntColumn(const VecFloat& v);
void toFloat(const MatInt& src, MatFloat& dst);
void toInt(const MatFloat& src, MatInt& dst);

MatFloat multElements(const MatFloat& a, const MatFloat& b);
MatInt multElements(const MatInt& a, const MatInt& b);
MatFloat multElementsToFloat(const MatInt& a, const MatInt& b);
// result already r x q.
void matMult(const MatFloat& a, const MatFloat& b, MatFloat& result);
void matMult(const MatInt& a, const MatInt& b, MatInt& result);
MatFloat expElements(const MatFloat& a);
MatFloat sumColumns(const MatFloat& a);
MatFloat cumSum(const MatFloat& a);
// dim 1: 1 x cols column means; dim 2: rows x 1 row means (truncating).
MatInt mean(const MatInt& a, int dim);
// Row means only (dim 2).
MatFloat mean(const MatFloat& a, int dim);
int rowMean(const MatInt& inputMat, int numElem, int row);
MatFloat isLargerThan(const MatFloat& src1, const MatFloat& src2);
int maxElement(const MatFloat& v, float& maxValue);
// index already n x 1.
void sortDescendWithIndex(MatFloat& values, MatFloat& index);

MatFloat randMatrix(int rows, int cols);
MatFloat randnMatrix(int rows, int cols);
// Left singular vectors into U, singular values (truncated) into d as n x 1.
void svd(const MatFloat& a, MatFloat& U, MatInt& d);
void svd(const MatInt& a, MatFloat& U, MatInt& d);

int sin1024(int degrees);
int cos1024(int degrees);
void sinCos1024(const VecInt& angles, VecInt& sines, VecInt& cosines);

}  // namespace Calder
