#include "FaceCommands/SaveMatrix.h"

#include "Command/CommandError.h"
#include "Command/CommandData.h"
#include "Matrix/Matrix"

#include "core/Exception.h"

#include <fstream>

namespace kqcmd {
namespace {

}  // namespace

void SaveMatrix::init(const char** attributesA) {
  SaveObject::init(attributesA);
  std::string error;
  bool overwrite = false;
  for (const char** a = attributesA; a != nullptr && a[0] != nullptr; a += 2) {
    if (a[1] == nullptr) continue;
    const std::string name = a[0];
    if (isBaseAttribute(name)) continue;
    if (name == "debug") {
      debugM = dataM->stringToBool(a[1], error);
    } else if (name == "matrixId") {
      matrixIdM = a[1];
    } else if (name == "filename") {
      fileNameM = dataM->stringToPath(a[1], error);
    } else if (name == "overwrite") {
      overwrite = dataM->stringToBool(a[1], error);
    } else {
      error += "\tunknown parameter: " + name + "\n";
    }
  }
  if (matrixIdM.empty()) error += "\tmatrixId unspecified.\n";
  if (!fileNameM.empty() && overwrite) {
    std::ofstream(completePath() + fileNameM, std::ios::binary | std::ios::trunc);  // a failure shows at execute
  }
  if (!error.empty()) dataM->addErrorString("SaveMatrix::init(...)\n\terror message    :\n" + error);
}

float SaveMatrix::execute() {
  if (matrixIdM.empty()) return 0.0f;
  const std::string prefix = "SaveMatrix::execute() : ";
  try {
    const std::string base = baseName();
    const std::string path = completePath();
    const wtmtx::Matrix& matrix = *dataM->getMatrixById(matrixIdM);
    if (fileNameM.empty()) {
      matrix.write(path + base + ".mtx");
      return 1.0f;
    }
    std::ofstream out(path + fileNameM, std::ios::binary | std::ios::app);
    // Named as callers and logs know it.
    if (!out)
      throwError("can't open file " + path + fileNameM + "\n", nullptr, {.function = "kqcmd::SaveMatrix::execute"});
    out << base << "\n";
    out << matrix;
    out.close();
    // Named as callers and logs know it.
    if (!out)
      throwError("can't write file " + path + fileNameM + "\n", nullptr, {.function = "kqcmd::SaveMatrix::execute"});
  } catch (const kqxcp::Exception& e) {
    // Named as callers and logs know it.
    throwError(prefix + "\nkqxcp::Exception caught!\n\n" + (e.getMessage() == nullptr ? "" : e.getMessage()), nullptr,
               {.function = "kqcmd::SaveMatrix::execute"});
  } catch (...) {
    // Named as callers and logs know it.
    throwError(prefix + "\nunknown exception caught!\n", nullptr, {.function = "kqcmd::SaveMatrix::execute"});
  }
  return 1.0f;
}

}  // namespace kqcmd
