// The matrix commands: "createMatrix" (a matrix of given size and values),
// "createMatrixFromFile" (a matrix file named by a file location object),
// "assignToMatrix" (products, sums and differences of registered matrices
// and scalars, or one element set) and "copyMatrix" (one element into a
// named float value).
#pragma once

#include "Command/Command.h"
#include "Command/CreateObject.h"
#include "Command/IOObject.h"

#include <memory>
#include <string>
#include <vector>

namespace wtmtx {
class Matrix;
}

namespace kqcmd {

class CreateMatrix : public CreateObject {
public:
  explicit CreateMatrix(CommandData* dataA);
  ~CreateMatrix() override;
  void init(const char** attributesA) override;
  // Registers the matrix registered before while the id still holds it (so
  // later changes to it stay), else a new matrix of the values built at init.
  float execute() override;

private:
  std::string matrixIdM;
  int dimXM = 0;
  int dimYM = 0;
  std::vector<float> valuesM;
  std::unique_ptr<wtmtx::Matrix> builtM;   // the values of init
  wtmtx::Matrix* registeredM = nullptr;    // owned by the registry
};

class CreateMatrixFromFile : public CreateObject {
public:
  explicit CreateMatrixFromFile(CommandData* dataA) : CreateObject(dataA), fileM(dataA) {}
  void init(const char** attributesA) override;
  float execute() override;

private:
  std::string matrixIdM;
  IOObject fileM;
};

class AssignToMatrix : public Command {
public:
  explicit AssignToMatrix(CommandData* dataA) : Command(dataA) {}
  void init(const char** attributesA) override;
  // 0 without a destination or operator, else 1 after the operation.
  float execute() override;
  CommandType type() const override { return commandTypeContainer; }

private:
  std::string dstMatrixIdM;
  std::string matrixOperand1IdM;
  std::string matrixOperand2IdM;
  std::string scalarOperandM;
  std::string rowIndexM;
  std::string colIndexM;
  std::string operatorM;
  int operatorCodeM = 0;
};

class CopyMatrix : public Command {
public:
  explicit CopyMatrix(CommandData* dataA) : Command(dataA) {}
  void init(const char** attributesA) override;
  // Always 0.
  float execute() override;
  CommandType type() const override { return commandTypeContainer; }

private:
  std::string srcMatrixIdM;
  std::string dstValueIdM;
  std::string rowIndexM;
  std::string colIndexM;
};

}  // namespace kqcmd
