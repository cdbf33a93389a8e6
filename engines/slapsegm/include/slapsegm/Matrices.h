// Small dense float matrices with checked 1-based and 0-based subscripts:
// MatrixT (row-major) and MatrixTCM (column-major). A bad subscript never
// throws: it is appended to "Log.mat.txt" in the current directory (time
// stamp and message) and answered with a dummy element. Dumps are appended
// as text to the named file; a file that cannot be opened is skipped.
// One thread per matrix; the log file is shared by all.
#pragma once

#include <cstdio>

namespace Nuvx {

// The matrix log's file: a name and, while in use, the open file.
class MatLog {
public:
  // Copies the name, opens the file with the mode and closes it at once
  // (so "wt" empties it).
  void open(const char* fileNameA, const char* modeA);
  // Opens for appending when not open; false when that fails.
  bool openForAppend();
  void close();
  // "time_stamp= Y.M.D.h.m.s " in local time; false when no file is open or the write fails.
  bool stamp();

  char fileName[512] = {};
  std::FILE* file = nullptr;
  unsigned char isOpen = 0;
};

template <class T>
class MatrixT;

template <>
class MatrixT<float> {
public:
  MatrixT() = default;
  MatrixT(const MatrixT&) = delete;
  MatrixT& operator=(const MatrixT&) = delete;
  virtual ~MatrixT();

  virtual bool isValid1(int iA, int jA) const;
  // 1-based linear subscript in line order.
  virtual float operator()(int kA) const;
  virtual float& operator()(int kA);
  // 1-based (row, column).
  virtual float operator()(int iA, int jA) const;
  virtual float& operator()(int iA, int jA);
  virtual bool isValid0(int iA, int jA) const;
  // 0-based index into the element block.
  virtual float operator[](int kA) const;
  virtual float& operator[](int kA);
  // Unchecked 0-based (row, column). REQUIRES: isValid0.
  virtual void setAt(int iA, int jA, float valueA);
  virtual float getAt(int iA, int jA) const;
  // Appends a time-stamped dump.
  virtual void PrintMat(const char* fileNameA) const;
  // Appends "Row= r, Col= c", "Matrix= " and the rows; the result of the last write or of closing.
  virtual int write(const char* fileNameA) const;

  virtual int rowCount() const { return lineCount; }
  virtual int columnCount() const { return lineLength; }
  // a lines of b elements each, zeroed; false (and empty) when the block
  // cannot be allocated or a * b does not fit.
  bool allocate(int linesA, int lengthA);
  void release();

  int lines0Offset(int lineA) const { return int(lines[lineA] - elements); }
  int lineCountOf() const { return lineCount; }
  int lineLengthOf() const { return lineLength; }
  int size() const { return count; }

protected:
  // Appends the message (formatted with "float" and the subscripts) to the log.
  static void logInvalid(const char* formatA, int aA, int bA = 0);
  // Writes the rows r x c of element (i, j) with the value format, then "\n" each.
  int writeRows(std::FILE* fileA, int rowsA, int colsA, const char* formatA) const;

  float nullElement = 0.0f;
  float* elements = nullptr;
  float** lines = nullptr;
  int lineCount = 0;
  int lineLength = 0;
  int count = 0;
};

template <class T>
class MatrixTCM;

// Column-major: lines are columns, element (i, j) = lines[j][i].
template <>
class MatrixTCM<float> : public MatrixT<float> {
public:
  MatrixTCM() = default;
  ~MatrixTCM() override;

  bool isValid1(int iA, int jA) const override;
  float operator()(int iA, int jA) const override;
  float& operator()(int iA, int jA) override;
  using MatrixT<float>::operator();
  bool isValid0(int iA, int jA) const override;
  void setAt(int iA, int jA, float valueA) override;
  float getAt(int iA, int jA) const override;
  void PrintMat(const char* fileNameA) const override;
  int write(const char* fileNameA) const override { return write(0, fileNameA); }
  int rowCount() const override { return rows; }
  int columnCount() const override { return cols; }

  // rows x cols, zeroed; false when it cannot be allocated.
  bool reshape(int rowsA, int colsA);
  // The block with at most limit columns when 0 < limit < cols, else all.
  int write(int limitA, const char* fileNameA) const;
  // Reads one block; a shape that is not positive or has more than 2^24
  // elements, or text that does not parse, gives false (matrix kept as
  // it was for a refused shape).
  bool read(std::FILE* fileA);

  int rows = 0;
  int cols = 0;
};

}  // namespace Nuvx
