/*
 * Lets commands create matrices, load them from file, compute with them and export single
 * elements, with the registry behind dataM as the shared store. The init methods read name/value
 * pairs, gather the problems into one text and hand it to addErrorString; the work on the registry
 * happens in the execute methods. Commands refer to matrices by id alone, so a matrix has to be
 * registered before AssignToMatrix or CopyMatrix runs on it. Elements are addressed by column
 * first, then row.
 */
#include "FaceCommands/MatrixCommands.h"

#include "Command/CommandError.h"
#include "Command/CommandData.h"
#include "Matrix/Matrix"

#include "core/Exception.h"
#include "core/StringUtils.h"

#include <cmath>
#include <cstdlib>
#include <map>

namespace kqcmd {
namespace {

// The leading decimal number of the text, 0 when there is none; no report.
float plainFloat(const std::string& textA) { return float(std::strtod(textA.c_str(), nullptr)); }

// The numbers are compared as literals in AssignToMatrix, so a change here has to be made there
// too. 0 is kept free for no operator.
const std::map<std::string, int>& operatorCodes() {
  static const std::map<std::string, int> codesS = {{"multiply", 1}, {"add", 2}, {"substract", 3}, {"value", 4}};
  return codesS;
}

std::string operatorName(int codeA) {
  for (const auto& [name, code] : operatorCodes()) {
    if (code == codeA) return name;
  }
  return "";
}

// A float index truncated toward zero; values outside the int range are refused.
int indexOf(float valueA, const char* whatA) {
  // Written as a negated comparison so that NaN is refused too. The limit is 2^31, beyond which
  // the cast to int would be undefined; 2.9 becomes 2 and -0.5 becomes 0.
  if (!(std::fabs(valueA) < 2147483648.0f)) {
    // Named as callers and logs know it.
    throwError(std::string(whatA) + " " + std::to_string(valueA) + " is no matrix index", nullptr,
               {.function = "kqcmd::AssignToMatrix::execute"});
  }
  return int(valueA);
}

}  // namespace

CreateMatrix::CreateMatrix(CommandData* dataA) : CreateObject(dataA) {}
CreateMatrix::~CreateMatrix() = default;

// The matrix is built here and not in execute, so size and value errors turn up while the
// attributes are read.
void CreateMatrix::init(const char** attributesA) {
  std::string error;
  for (const char** a = attributesA; a != nullptr && a[0] != nullptr; a += 2) {
    const std::string name = a[0];
    if (a[1] == nullptr) continue;
    if (name == "matrixId") {
      matrixIdM = a[1];
    } else if (name == "dimX") {
      dimXM = dataM->stringToInt(a[1], error);
    } else if (name == "dimY") {
      dimYM = dataM->stringToInt(a[1], error);
    } else if (name == "values") {
      // A repeated attribute replaces the earlier list. The items go through plainFloat, so one
      // that is no number counts as 0 without a message.
      valuesM.clear();
      for (const std::string& item : kqutl::separateString(a[1], ",")) valuesM.push_back(plainFloat(item));
    } else {
      error += "\tunknown parameter: " + name + "\n";
    }
  }
  if (matrixIdM.empty()) error += "\tParameter 'matrixId' not specified.\n";
  // Sizes of 0 or below have no matrix.
  if (dimXM <= 0) error += "\tParameter 'dimX' is invalid.\n";
  if (dimYM <= 0) error += "\tParameter 'dimY' is invalid.\n";
  // Drops the result of an earlier init, so that invalid sizes leave nothing for execute to
  // register.
  builtM.reset();
  if (dimXM > 0 && dimYM > 0) {
    // Multiplied in 64 bits: 65536 by 65536 would wrap to 0 in 32 bits and pass. The test for
    // positive sizes has to come first, since a negative int would convert to a huge number.
    if (std::uint64_t(dimXM) * std::uint64_t(dimYM) > wtmtx::Matrix::maxElementsC) {
      error += "\tParameter 'dimX' * 'dimY' is too large.\n";
    } else {
      try {
        builtM = std::make_unique<wtmtx::Matrix>(unsigned(dimXM), unsigned(dimYM));
        if (valuesM.empty()) {
          builtM->clear();
        } else if (valuesM.size() == std::size_t(dimXM) * std::size_t(dimYM)) {
          // The list runs row by row with x fastest: with dimX 3 and dimY 2 the fourth value lands
          // at x 0, y 1.
          std::size_t next = 0;
          for (int y = 0; y < dimYM; ++y)
            for (int x = 0; x < dimXM; ++x) builtM->setValue(unsigned(x), unsigned(y), valuesM[next++]);
        } else {
          error += "\t number of values are not equal to (dimX * dimYM ) \n";
        }
      } catch (const kqxcp::Exception& e) {
        builtM.reset();
        error += std::string("\tmatrix not built: ") + (e.getMessage() != nullptr ? e.getMessage() : "") + "\n";
      } catch (const std::exception& e) {
        builtM.reset();
        error += std::string("\tmatrix not built: ") + e.what() + "\n";
      }
    }
  }
  if (!error.empty()) dataM->addErrorString("CreateMatrix::init(...)\n\terror message    :\n" + error);
}

// Registers a copy and keeps builtM as the pattern, so a later run can register the matrix again
// after it was destroyed. While the id still holds the matrix this command registered, a run
// changes nothing, and values computed into it meanwhile are kept.
float CreateMatrix::execute() {
  // Named as callers and logs know it.
  if (builtM == nullptr) throwError("Matix not initialized", nullptr, {.function = "kqcmd::CreateMatrix::execute"});
  wtmtx::Matrix* current = nullptr;
  try {
    current = dataM->getMatrixById(matrixIdM);
  } catch (const kqxcp::Exception&) {
    // The id holds no matrix (never registered, or destroyed since).
  }
  // registeredM is only compared and never dereferenced, because the matrix it points to may be
  // gone.
  if (registeredM != nullptr && current == registeredM) return 1.0f;
  auto fresh = std::make_unique<wtmtx::Matrix>(*builtM);
  // Taken before the move empties fresh; stored in registeredM only once addMatrix has returned.
  wtmtx::Matrix* const made = fresh.get();
  dataM->addMatrix(matrixIdM, Owned<wtmtx::Matrix>(std::move(fresh)));
  registeredM = made;
  return 1.0f;
}

void CreateMatrixFromFile::init(const char** attributesA) {
  fileM.init(attributesA);
  std::string error;
  for (const char** a = attributesA; a != nullptr && a[0] != nullptr; a += 2) {
    const std::string name = a[0];
    // fileM has already been given the attributes in fileM.init, so its own are skipped here and
    // not reported as unknown.
    if (a[1] == nullptr || fileM.handlesAttribute(name)) continue;
    if (name == "matrixId") {
      matrixIdM = a[1];
    } else {
      error += "\tunknown parameter: " + name + "\n";
    }
  }
  if (matrixIdM.empty()) error += "\tParameter 'matrixId' not specified.\n";
  if (!error.empty()) dataM->addErrorString("CreateMatrixFromFile::init(...)\n\terror message    :\n" + error);
}

float CreateMatrixFromFile::execute() {
  // init has already reported the missing id.
  if (matrixIdM.empty()) return 1.0f;
  auto matrix = std::make_unique<wtmtx::Matrix>();
  // Read before registering, so if reading throws the registry is left as it was.
  matrix->read(fileM.filePath() + ".mtx");
  dataM->addMatrix(matrixIdM, Owned<wtmtx::Matrix>(std::move(matrix)));
  return 1.0f;
}

void AssignToMatrix::init(const char** attributesA) {
  std::string error;
  // Maps attribute names to the string members they fill; a further text attribute needs only a
  // row here.
  const struct {
    const char* name;
    std::string AssignToMatrix::*member;
  } texts[] = {
      {"dstMatrixId", &AssignToMatrix::dstMatrixIdM},     {"matrixOperand1Id", &AssignToMatrix::matrixOperand1IdM},
      {"matrixOperand2Id", &AssignToMatrix::matrixOperand2IdM}, {"scalarOperand", &AssignToMatrix::scalarOperandM},
      {"rowIndex", &AssignToMatrix::rowIndexM},           {"colIndex", &AssignToMatrix::colIndexM},
      {"operator", &AssignToMatrix::operatorM},
  };
  for (const char** a = attributesA; a != nullptr && a[0] != nullptr; a += 2) {
    const std::string name = a[0];
    if (a[1] == nullptr) continue;
    bool known = false;
    for (const auto& t : texts) {
      if (name == t.name) known = true, this->*t.member = a[1];
    }
    if (!known) error += "\tunknown parameter: " + name + "\n";
  }
  if (dstMatrixIdM.empty()) error += "\tdstMatrixId unspecified.\n";
  if (operatorM.empty()) {
    error += "\toperator unspecified.\n";
  } else if (operatorCodes().count(operatorM) == 0) {
    error += "\tinvalid operator specified.\n";
  } else {
    operatorCodeM = operatorCodes().at(operatorM);
  }
  // The second operand of these two operators is a matrix; the first may be a matrix or a scalar.
  if ((operatorCodeM == 1 || operatorCodeM == 2) &&
      (matrixOperand2IdM.empty() || (matrixOperand1IdM.empty() && scalarOperandM.empty()))) {
    error += "\tuse either tags scalarOperand1 and matrixOperand2Id or matrixOperand1Id and matrixOperand2Id for "
             "operator.\n" +
             operatorName(operatorCodeM);
  }
  if (operatorCodeM == 4) {
    if (scalarOperandM.empty()) error += "\tscalarOperand must be defined for operator value.\n";
    if (rowIndexM.empty()) error += "\trowIndex must be defined for operator value.\n";
    if (colIndexM.empty()) error += "\tcolIndex must be defined for operator value.\n";
  }
  if (!error.empty()) dataM->addErrorString("AssignToMatrix::init(...)\n\terror message    :\n" + error);
}

float AssignToMatrix::execute() {
  if (dstMatrixIdM.empty() || operatorCodeM == 0) return 0.0f;
  std::string error;
  // An empty text counts as 0; other texts are converted in each run, not in init.
  const auto scalar = [&](const std::string& textA) {
    return textA.empty() ? 0.0f : dataM->stringToFloat(textA.c_str(), error);
  };
  wtmtx::Matrix* destination = dataM->getMatrixById(dstMatrixIdM);
  if (operatorCodeM == 4) {
    const float value = scalar(scalarOperandM);
    const int row = indexOf(scalar(rowIndexM), "rowIndex");
    const int column = indexOf(scalar(colIndexM), "colIndex");
    // setValue takes x before y, hence column before row.
    destination->setValue(unsigned(column), unsigned(row), value);
    return 1.0f;
  }
  // With both a first matrix and a scalar given, the matrix is used and the scalar ignored.
  if (!matrixOperand1IdM.empty()) {
    const wtmtx::Matrix& a = *dataM->getMatrixById(matrixOperand1IdM);
    const wtmtx::Matrix& b = *dataM->getMatrixById(matrixOperand2IdM);
    if (operatorCodeM == 1) destination->mulAndAssign(a, b);
    if (operatorCodeM == 2) destination->addAndAssign(a, b);
    if (operatorCodeM == 3) destination->subAndAssign(a, b);
  } else {
    const wtmtx::Matrix& b = *dataM->getMatrixById(matrixOperand2IdM);
    const float s = scalar(scalarOperandM);
    if (operatorCodeM == 1) destination->mulAndAssign(b, s);
    // The scalar stands first here as operand 1, whereas mulAndAssign takes it last.
    if (operatorCodeM == 2) destination->addAndAssign(s, b);
    if (operatorCodeM == 3) destination->subAndAssign(s, b);
  }
  return 1.0f;
}

void CopyMatrix::init(const char** attributesA) {
  std::string error;
  for (const char** a = attributesA; a != nullptr && a[0] != nullptr; a += 2) {
    const std::string name = a[0];
    if (a[1] == nullptr) continue;
    if (name == "srcMatrixId") {
      srcMatrixIdM = a[1];
    } else if (name == "dstValueId") {
      dstValueIdM = a[1];
    } else if (name == "rowIndex") {
      rowIndexM = a[1];
    } else if (name == "colIndex") {
      colIndexM = a[1];
    } else {
      error += "\tunknown parameter: " + name + "\n";
    }
  }
  if (srcMatrixIdM.empty()) error += "\tsrcMatrixId unspecified.\n";
  if (dstValueIdM.empty()) error += "\tdstValueId unspecified.\n";
  if (rowIndexM.empty()) error += "\trowIndex unspecified.\n";
  if (colIndexM.empty()) error += "\tcolIndex unspecified.\n";
  if (!error.empty()) dataM->addErrorString("CopyMatrix::init(...)\n\terror message    :\n" + error);
}

float CopyMatrix::execute() {
  // The function name callers and logs know, also where a helper throws.
  constexpr const char* functionC = "kqcmd::CopyMatrix::execute";
  if (srcMatrixIdM.empty() || dstValueIdM.empty() || rowIndexM.empty() || colIndexM.empty()) return 0.0f;
  const wtmtx::Matrix& matrix = *dataM->getMatrixById(srcMatrixIdM);
  std::string error;
  // Adds the name of the index to a conversion error, since the two calls below could not be told
  // apart otherwise.
  const auto index = [&](const std::string& textA, const char* whatA) {
    try {
      return dataM->stringToInt(textA.c_str(), error);
    } catch (const kqxcp::Exception& e) {
      throwError(std::string("kqxcp exc caught:") + (e.getMessage() != nullptr ? e.getMessage() : "") +
                     "\t Couldn't convert " + whatA + " string to int value",
                 nullptr, {.function = functionC});
    }
  };
  const int row = index(rowIndexM, "rowIndex");
  const int column = index(colIndexM, "colIndex");
  dataM->addFloat(dstValueIdM, double(matrix.value(unsigned(column), unsigned(row))));
  return 0.0f;
}

}  // namespace kqcmd
