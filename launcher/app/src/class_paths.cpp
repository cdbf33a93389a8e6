#include "launcher/class_paths.h"

#include <cstring>

namespace {

// Table A serves the enrolment client and the administration tool.
const char* const kTableA[] = {
#include "class_path_table_a.inc"
};

// The biometric service keeps a table of its own with the same entries.
const char* const kTableB[] = {
#include "class_path_table_a.inc"
};

// The pxm tool's own libraries come first, then every entry of table A.
const char* const kTableC[] = {
    "pxmlib/cal10n-api-0.7.4.jar",
    "pxmlib/commons-beanutils-1.8.3.jar",
    "pxmlib/commons-beanutils-core-1.8.0.jar",
    "pxmlib/commons-collections-3.2.1.jar",
    "pxmlib/commons-configuration-1.6.jar",
    "pxmlib/commons-digester-1.8.jar",
    "pxmlib/commons-lang-2.5.jar",
    "pxmlib/commons-logging-1.1.1.jar",
    "pxmlib/org.orvane.pxm.jar",
    "pxmlib/logback-classic-0.9.29.jar",
    "pxmlib/logback-core-0.9.29.jar",
    "pxmlib/slf4j-api-1.6.1.jar",
    "pxmlib/slf4j-ext-1.6.1.jar",
    "pxmlib/wrapper.jar",
#include "class_path_table_a.inc"
};

struct TableEntry {
  const char* key;
  const char* const* table;
  int count;
};

template <std::size_t N>
constexpr int countOf(const char* const (&)[N]) {
  return static_cast<int>(N);
}

const TableEntry kTables[] = {
    {"arvo", kTableA, countOf(kTableA)},       {"arvadm", kTableA, countOf(kTableA)},
    {"zorviks", kTableB, countOf(kTableB)},    {"pxm", kTableC, countOf(kTableC)},
    {"updagent", nullptr, 0},
};

const TableEntry* find(const char* key) {
  for (const TableEntry& entry : kTables) {
    if (std::strcmp(entry.key, key) == 0) return &entry;
  }
  return nullptr;
}

}  // namespace

extern "C" int getClassPathCount(const char* key) {
  const TableEntry* entry = find(key);
  return entry ? entry->count : -1;
}

extern "C" const char* const* getClassPaths(const char* key) {
  const TableEntry* entry = find(key);
  return entry ? entry->table : nullptr;
}
