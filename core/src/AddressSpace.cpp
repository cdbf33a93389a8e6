#include "AddressSpace.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

namespace kqutl::addressspace {
namespace {

// Calls visitA(first page, end page, reserved) for each mapping, clamped to
// the window.
void forEachMapping(const std::string& mapsA, const std::function<void(KQuint64, KQuint64, bool)>& visitA) {
  std::istringstream lines(mapsA);
  std::string line;
  while (std::getline(lines, line)) {
    unsigned long long start = 0;
    unsigned long long end = 0;
    char permissions[8] = {};
    if (std::sscanf(line.c_str(), "%llx-%llx %7s", &start, &end, permissions) != 3) continue;
    if (start >= windowEndC || end <= start) continue;
    end = std::min<unsigned long long>(end, windowEndC);
    const bool reserved = std::strncmp(permissions, "---", 3) == 0;
    visitA(start / pageSizeC, (end + pageSizeC - 1) / pageSizeC, reserved);
  }
}

}  // namespace

void pageStates(const std::string& mapsA, unsigned char* pixelsA) {
  std::memset(pixelsA, freeC, pageCountC);
  forEachMapping(mapsA, [pixelsA](KQuint64 firstA, KQuint64 endA, bool reservedA) {
    std::memset(pixelsA + firstA, reservedA ? reservedC : committedC, std::size_t(endA - firstA));
  });
}

KQuint64 freeBytes(const std::string& mapsA) {
  KQuint64 mapped = 0;
  forEachMapping(mapsA, [&mapped](KQuint64 firstA, KQuint64 endA, bool) { mapped += (endA - firstA) * pageSizeC; });
  return mapped >= windowEndC ? 0 : windowEndC - mapped;
}

bool readMaps(std::string& mapsA) {
  std::ifstream file("/proc/self/maps");
  if (!file) return false;
  std::ostringstream text;
  text << file.rdbuf();
  mapsA = text.str();
  return !mapsA.empty();
}

}  // namespace kqutl::addressspace
