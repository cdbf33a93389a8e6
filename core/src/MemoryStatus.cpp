/*
 * Answers queries about physical, swap-backed and virtual memory. Each query reads the system
 * afresh, so the results of two calls may belong to different moments. Byte counts pass through
 * scaled, which divides them by the caller's unit.
 */
#include "core/MemoryInfo.h"

#include "AddressSpace.h"

#include <platform/sysinfo.h>

#include <sys/sysinfo.h>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";

struct Status {
  KQuint64 totalPhys = 0;
  KQuint64 availPhys = 0;
  KQuint64 totalSwap = 0;
  KQuint64 freeSwap = 0;
};

Status readStatus() {
  Status status;
  if (const auto memory = platform::sysinfo::SystemFacts().memory()) {
    status.totalPhys = memory->totalBytes;
    status.availPhys = memory->availableBytes;
  }
  struct sysinfo facts {};
  if (::sysinfo(&facts) == 0) {
    // sysinfo counts in units of mem_unit bytes; the cast makes the product 64 bits wide.
    status.totalSwap = KQuint64(facts.totalswap) * facts.mem_unit;
    status.freeSwap = KQuint64(facts.freeswap) * facts.mem_unit;
    // sysinfo's own figures step in only when the first source gave no total.
    if (status.totalPhys == 0) {
      status.totalPhys = KQuint64(facts.totalram) * facts.mem_unit;
      status.availPhys = KQuint64(facts.freeram) * facts.mem_unit;
    }
  }
  return status;
}

// A unit of 0 means plain bytes. Division rounds down: 1536 bytes in units of 1024 give 1.
KQuint64 scaled(KQuint64 valueA, unsigned dA) { return dA == 0 ? valueA : valueA / dA; }

}  // namespace

namespace kqutl {

unsigned memoryLoad() {
  const Status status = readStatus();
  // Avoids dividing by zero when neither source answered. With 16 GiB in total and 4 GiB available
  // the result is 75.
  if (status.totalPhys == 0) return 0;
  return unsigned((status.totalPhys - status.availPhys) * 100 / status.totalPhys);
}

KQuint64 totalPhys(unsigned dA) { return scaled(readStatus().totalPhys, dA); }
KQuint64 availPhys(unsigned dA) { return scaled(readStatus().availPhys, dA); }
KQuint64 totalVirtual(unsigned dA) { return scaled(addressspace::windowEndC, dA); }

KQuint64 availVirtual(unsigned dA) {
  std::string maps;
  return scaled(addressspace::readMaps(maps) ? addressspace::freeBytes(maps) : 0, dA);
}

KQuint64 totalPageFile(unsigned dA) {
  const Status status = readStatus();
  return scaled(status.totalPhys + status.totalSwap, dA);
}

KQuint64 availPageFile(unsigned dA) {
  const Status status = readStatus();
  return scaled(status.availPhys + status.freeSwap, dA);
}

}  // namespace kqutl
