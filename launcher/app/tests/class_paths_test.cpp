#include "launcher/class_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> entries(const char* key) {
  const char* const* table = getClassPaths(key);
  std::vector<std::string> result;
  for (int i = 0; i < getClassPathCount(key); ++i) result.emplace_back(table[i]);
  return result;
}

TEST(ClassPathTables, CountsAndTablesPerKey) {
  struct Case {
    const char* key;
    int count;
    bool hasTable;
  };
  for (const Case& c : std::vector<Case>{{"arvo", 225, true}, {"arvadm", 225, true}, {"zorviks", 225, true},
                                         {"pxm", 239, true}, {"updagent", 0, false}, {"Arvo", -1, false},
                                         {"", -1, false}, {"arvo ", -1, false}}) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(getClassPathCount(c.key), c.count);
    EXPECT_EQ(getClassPaths(c.key) != nullptr, c.hasTable);
  }
}

TEST(ClassPathTables, TableAHoldsTheClientJarsInOrder) {
  std::vector<std::string> a = entries("arvo");
  EXPECT_EQ(a.front(), "lib/CorvanaSDK.jar");
  EXPECT_EQ(a[1], "lib/AbsoluteLayout-RELEASE180.jar");
  EXPECT_EQ(a[38], "lib/zelvidata-1.0.0.jar");
  EXPECT_EQ(a.back(), "lib/zip4j-1.3.2.jar");
  for (const std::string& entry : a) EXPECT_EQ(entry.rfind("lib/", 0), 0u) << entry;
  EXPECT_EQ(getClassPaths("arvo"), getClassPaths("arvadm"));
}

TEST(ClassPathTables, ZorviksHasItsOwnCopyOfTableA) {
  EXPECT_NE(getClassPaths("zorviks"), getClassPaths("arvo"));
  EXPECT_EQ(entries("zorviks"), entries("arvo"));
}

TEST(ClassPathTables, PxmPutsItsOwnLibrariesBeforeTableA) {
  std::vector<std::string> c = entries("pxm");
  std::vector<std::string> a = entries("arvo");
  EXPECT_EQ(c.front(), "pxmlib/cal10n-api-0.7.4.jar");
  EXPECT_EQ(c[8], "pxmlib/org.orvane.pxm.jar");
  EXPECT_EQ(c[13], "pxmlib/wrapper.jar");
  EXPECT_EQ(std::vector<std::string>(c.begin() + 14, c.end()), a);
}

}  // namespace
