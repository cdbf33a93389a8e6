#include "slapsegm/Subspaces.h"

#include <cstdio>
#include <tuple>

namespace Nuvx {

namespace {

// Appends a line of text to the file; skipped when it cannot be opened.
int appendText(const char* fileNameA, const char* textA) {
  std::FILE* f = std::fopen(fileNameA, "a");
  if (f == nullptr) return -1;
  std::fputs(textA, f);
  return std::fclose(f);
}

}  // namespace

int SubspaceT<float>::write(const char* fileNameA, int nVectorsA) {
  MatLog log;
  log.open(fileNameA, "w");
  if (log.openForAppend()) {
    std::ignore = log.stamp();  // the header goes on without its stamp
    std::fprintf(log.file, "\nNDim= %d\n", nDim);
    std::fprintf(log.file, "NSmp= %d\n", nSmp);
    log.close();
  }
  std::ignore = appendText(fileNameA, "#Mean Vector\n");  // a missing file skips each step
  std::ignore = meanVector.write(0, fileNameA);
  std::ignore = appendText(fileNameA, "#Eigen Matrix\n");
  const int limit = nVectorsA >= 1 && nVectorsA <= eigenMatrix.cols - 1 ? nVectorsA : 0;
  std::ignore = eigenMatrix.write(limit, fileNameA);
  std::ignore = appendText(fileNameA, "#Eigen Value\n");
  return eigenValues.write(0, fileNameA);
}

bool SubspaceT<float>::read(const char* fileNameA) {
  std::FILE* f = std::fopen(fileNameA, "r");
  if (f == nullptr) return false;
  const bool ok = meanVector.read(f) && eigenMatrix.read(f) && eigenValues.read(f);
  std::fclose(f);
  return ok;
}

}  // namespace Nuvx
