/*
 * Keeps float matrices in one zeroed block with a table of line pointers into it, and writes them
 * to or loads them from text. MatrixT treats a line as a row, while MatrixTCM treats it as a
 * column and so swaps the two indices when it reaches an element. The checked operators answer a
 * bad subscript by logging it and handing back nullElement; setAt and getAt check nothing, so
 * their callers must stay in range.
 */
#include "slapsegm/Matrices.h"

#include <cstdint>
#include <cstring>
#include <ctime>
#include <new>
#include <tuple>

namespace Nuvx {

namespace {

constexpr const char* logFileC = "Log.mat.txt";
constexpr const char* typeNameC = "float";
constexpr std::int64_t maxReadElementsC = std::int64_t(1) << 24;

}  // namespace

// ---------------------------------------------------------------- log

void MatLog::open(const char* fileNameA, const char* modeA) {
  std::snprintf(fileName, sizeof fileName, "%s", fileNameA);
  // Opening and closing at once applies the mode, for example truncating on "w", but leaves no
  // handle: writing needs openForAppend next.
  if (std::FILE* f = std::fopen(fileName, modeA)) std::fclose(f);
  file = nullptr;
  isOpen = 0;
}

bool MatLog::openForAppend() {
  if (isOpen) return true;
  file = std::fopen(fileName, "a");
  isOpen = file != nullptr;
  return isOpen;
}

void MatLog::close() {
  if (!isOpen) return;
  std::fflush(file);
  std::fclose(file);
  file = nullptr;
  isOpen = 0;
}

bool MatLog::stamp() {
  // Tests file alone, not isOpen, so PrintMat can lend its own handle without going through open.
  if (file == nullptr) return false;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return std::fprintf(file, "time_stamp= %d.%d.%d.%d.%d.%d ", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                      local.tm_hour, local.tm_min, local.tm_sec) > 0;
}

// ---------------------------------------------------------------- MatrixT

MatrixT<float>::~MatrixT() {
  release();
}

void MatrixT<float>::release() {
  delete[] elements;
  delete[] lines;
  elements = nullptr;
  lines = nullptr;
  count = lineLength = lineCount = 0;
}

bool MatrixT<float>::allocate(int linesA, int lengthA) {
  // The old contents go first, so a failed call leaves an empty matrix, not the former one.
  release();
  // The product is formed in 64 bits because 65536 by 65536 would overflow an int before the limit
  // could catch it.
  const std::int64_t n = std::int64_t(linesA) * std::int64_t(lengthA);
  if (linesA < 0 || lengthA < 0 || n > INT32_MAX) return false;
  elements = new (std::nothrow) float[std::size_t(n)]();
  if (elements == nullptr) return false;
  lines = new (std::nothrow) float*[std::size_t(linesA) + 1];
  if (lines == nullptr) {
    release();
    return false;
  }
  count = int(n);
  lineCount = linesA;
  lineLength = lengthA;
  // Line i starts at i * lengthA: 3 lines of 4 begin at elements 0, 4 and 8.
  for (int i = 0; i < linesA; ++i) lines[i] = elements + std::int64_t(i) * lengthA;
  return true;
}

void MatrixT<float>::logInvalid(const char* formatA, int aA, int bA) {
  MatLog log;
  log.open(logFileC, "a");
  if (!log.openForAppend()) return;
  std::ignore = log.stamp();  // a failed stamp still lets the message through
  // One-subscript messages use only the first number; fprintf ignores surplus arguments.
  std::fprintf(log.file, formatA, typeNameC, aA, bA);
  log.close();
}

bool MatrixT<float>::isValid1(int iA, int jA) const {
  return iA >= 1 && iA <= lineCount && jA >= 1 && jA <= lineLength;
}

bool MatrixT<float>::isValid0(int iA, int jA) const {
  return iA >= 0 && iA <= lineCount - 1 && jA >= 0 && jA <= lineLength - 1;
}

// A single 1-based subscript runs across the lines first: with 3 lines of 4, k = 2 is lines[1][0]
// and k = 4 is lines[0][1]. operator[] is 0-based and follows storage instead, so its index 4 is
// lines[1][0].
float MatrixT<float>::operator()(int kA) const {
  if (kA < 1 || kA > count || lineCount < 1) {
    logInvalid("const MatrixT<%s>::operator() : invalid subscript(%d)\n", kA);
    return nullElement;
  }
  return lines[(kA - 1) % lineCount][(kA - 1) / lineCount];
}

float& MatrixT<float>::operator()(int kA) {
  if (kA < 1 || kA > count || lineCount < 1) {
    logInvalid("const MatrixT<%s>::operator() : invalid subscript(%d)\n", kA);
    // The caller gets a writable reference, so a value assigned through a bad subscript stays in
    // nullElement and is what the next bad access returns.
    return nullElement;
  }
  return lines[(kA - 1) % lineCount][(kA - 1) / lineCount];
}

float MatrixT<float>::operator()(int iA, int jA) const {
  // The qualified call keeps the check on lineCount and lineLength, which match the indexing
  // below, even when the object is a MatrixTCM.
  if (!MatrixT<float>::isValid1(iA, jA)) {
    logInvalid("MatrixT<%s>::operator() : invalid subscript(%d,%d)\n", iA, jA);
    return nullElement;
  }
  return lines[iA - 1][jA - 1];
}

float& MatrixT<float>::operator()(int iA, int jA) {
  if (!MatrixT<float>::isValid1(iA, jA)) {
    logInvalid("nonconst MatrixT<%s>::operator() : invalid subscript(%d,%d)\n", iA, jA);
    return nullElement;
  }
  return lines[iA - 1][jA - 1];
}

float MatrixT<float>::operator[](int kA) const {
  if (kA < 0 || kA >= count) {
    logInvalid("const MatrixT<%s>::operator[] : invalid subscript [%d]\n", kA);
    return nullElement;
  }
  return elements[kA];
}

float& MatrixT<float>::operator[](int kA) {
  if (kA < 0 || kA >= count) {
    logInvalid("nonconst MatrixT<%s>::operator[] : invalid subscript [%d]\n", kA);
    return nullElement;
  }
  return elements[kA];
}

void MatrixT<float>::setAt(int iA, int jA, float valueA) {
  lines[iA][jA] = valueA;
}

float MatrixT<float>::getAt(int iA, int jA) const {
  return lines[iA][jA];
}

int MatrixT<float>::writeRows(std::FILE* fileA, int rowsA, int colsA, const char* formatA) const {
  int result = 0;
  for (int i = 0; i < rowsA; ++i) {
    for (int j = 0; j < colsA; ++j) result = std::fprintf(fileA, formatA, double(getAt(i, j)));
    result = std::fprintf(fileA, "\n");
  }
  return result;
}

void MatrixT<float>::PrintMat(const char* fileNameA) const {
  std::FILE* f = std::fopen(fileNameA, "a");
  if (f == nullptr) return;
  MatLog log;
  log.file = f;
  std::ignore = log.stamp();  // the dump goes on without its stamp
  std::fprintf(f, "\nMatrixT<%s>::PrintMat: Row=%d, Col=%d\n", typeNameC, rowCount(), columnCount());
  writeRows(f, rowCount(), columnCount(), "%f ");
  std::fprintf(f, "\n");
  std::fflush(f);
  std::fclose(f);
}

int MatrixT<float>::write(const char* fileNameA) const {
  std::FILE* f = std::fopen(fileNameA, "a");
  if (f == nullptr) return -1;
  std::fprintf(f, "Row= %d, Col= %d\n", rowCount(), columnCount());
  std::fprintf(f, "Matrix= \n");
  writeRows(f, rowCount(), columnCount(), "%f ");
  std::fprintf(f, "\n");
  std::fflush(f);
  return std::fclose(f);
}

// ---------------------------------------------------------------- MatrixTCM

MatrixTCM<float>::~MatrixTCM() {
  rows = cols = 0;
}

bool MatrixTCM<float>::isValid1(int iA, int jA) const {
  return iA >= 1 && iA <= rows && jA >= 1 && jA <= cols;
}

bool MatrixTCM<float>::isValid0(int iA, int jA) const {
  return iA >= 0 && iA <= rows - 1 && jA >= 0 && jA <= cols - 1;
}

float MatrixTCM<float>::operator()(int iA, int jA) const {
  if (!isValid1(iA, jA)) {
    logInvalid("MatrixTCM<%s>::operator() : invalid subscript(%d,%d)\n", iA, jA);
    return nullElement;
  }
  return lines[jA - 1][iA - 1];
}

float& MatrixTCM<float>::operator()(int iA, int jA) {
  if (!isValid1(iA, jA)) {
    logInvalid("nonconst MatrixTCM<%s>::operator() : invalid subscript(%d,%d)\n", iA, jA);
    return nullElement;
  }
  return lines[jA - 1][iA - 1];
}

void MatrixTCM<float>::setAt(int iA, int jA, float valueA) {
  lines[jA][iA] = valueA;
}

float MatrixTCM<float>::getAt(int iA, int jA) const {
  return lines[jA][iA];
}

bool MatrixTCM<float>::reshape(int rowsA, int colsA) {
  // The sizes are swapped because each column is one line: 2 rows by 5 columns become 5 lines of
  // 2.
  if (!allocate(colsA, rowsA)) {
    rows = cols = 0;
    return false;
  }
  rows = rowsA;
  cols = colsA;
  return true;
}

void MatrixTCM<float>::PrintMat(const char* fileNameA) const {
  std::FILE* f = std::fopen(fileNameA, "a");
  if (f == nullptr) return;
  MatLog log;
  log.file = f;
  std::ignore = log.stamp();  // the dump goes on without its stamp
  std::fprintf(f, "\nMatrixT<%s>::PrintMat: Row=%d, Col=%d\n", typeNameC, rows, cols);
  writeRows(f, rows, cols, "%f \t");
  std::fprintf(f, "\n");
  std::fflush(f);
  std::fclose(f);
}

int MatrixTCM<float>::write(int limitA, const char* fileNameA) const {
  std::FILE* f = std::fopen(fileNameA, "a");
  if (f == nullptr) return -1;
  // A limit of 0 or less, or one not below cols, writes every column. The header carries the
  // reduced number, so the text still describes a consistent matrix that read can load.
  const int written = limitA > 0 && limitA < cols ? limitA : cols;
  std::fprintf(f, "Row= %d, Col= %d\n", rows, written);
  std::fprintf(f, "Matrix= \n");
  writeRows(f, rows, written, "%f \t");
  std::fprintf(f, "\n");
  std::fflush(f);
  return std::fclose(f);
}

bool MatrixTCM<float>::read(std::FILE* fileA) {
  if (fileA == nullptr) return false;
  int r = 0, c = 0;
  char word[64];
  // The leading blank in the format skips white space, including the empty line that write leaves,
  // so matrices appended to one file can be read in turn.
  if (std::fscanf(fileA, " Row= %d, Col= %d", &r, &c) != 2) return false;
  // Consumes the label before the values; the word itself is not compared.
  if (std::fscanf(fileA, " %63s", word) != 1) return false;
  // Outside input: the shape is bounded before anything is allocated.
  if (r < 1 || c < 1 || std::int64_t(r) * std::int64_t(c) > maxReadElementsC) return false;
  // A matching shape keeps the block. Values are stored as they are parsed, so input that ends
  // early returns false with the first elements already replaced.
  if ((r != rows || c != cols) && !reshape(r, c)) return false;
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) {
      float v = 0.0f;
      if (std::fscanf(fileA, "%f", &v) != 1) return false;
      setAt(i, j, v);
    }
  return true;
}

}  // namespace Nuvx
