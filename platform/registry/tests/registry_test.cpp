#include <gtest/gtest.h>

#include "platform/registry.h"
#include "platform/testsupport.h"

namespace {

using platform::registry::Key;
namespace ts = platform::testsupport;

TEST(RegistryKey, ValuesRoundTripWithoutRegardToCase) {
  ts::TempDir root;
  EXPECT_FALSE(Key::open(root.path(), "HKEY_LOCAL_MACHINE", "Software\\Mirsa\\SDK"));
  const auto made = Key::create(root.path(), "HKEY_LOCAL_MACHINE", "Software\\Mirsa\\SDK");
  ASSERT_TRUE(made);
  ASSERT_TRUE(made->setDword("angle", 180));
  ASSERT_TRUE(made->setDword("searchSpeed", 0xFFFFFFFFu));
  ASSERT_TRUE(made->setDword("ANGLE", 90));  // replaces, keeps the first spelling

  const auto key = Key::open(root.path(), "HKEY_LOCAL_MACHINE", "software\\MIRSA\\sdk");
  ASSERT_TRUE(key);
  EXPECT_EQ(key->queryDword("Angle"), 90u);
  EXPECT_EQ(key->queryDword("searchspeed"), 0xFFFFFFFFu);
  EXPECT_FALSE(key->queryDword("displacement"));
  EXPECT_EQ(ts::readFile(key->folder() / "values.reg"), "\"angle\"=dword:0000005a\n\"searchSpeed\"=dword:ffffffff\n");
}

TEST(RegistryKey, ReadsHandWrittenValueFiles) {
  ts::TempDir root;
  const auto key = Key::create(root.path(), "HKEY_LOCAL_MACHINE", "Software\\Mirsa\\SDK");
  ASSERT_TRUE(key);
  ts::writeFile(key->folder() / "values.reg",
                "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Mirsa\\SDK]\r\n"
                "\"angle\"=dword:000000B4\r\n\"short\"=dword:b4\r\n\"text\"=\"180\"\r\n\"bad\"=dword:0000zz00\r\n"
                "\"timeOut\"=dword:0001ffff\r\nno quote\r\n");
  EXPECT_EQ(key->queryDword("angle"), 180u);
  EXPECT_EQ(key->queryDword("timeout"), 0x1FFFFu);
  for (const char* name : {"short", "text", "bad", "missing"}) EXPECT_FALSE(key->queryDword(name)) << name;
}

TEST(RegistryKey, RefusedPaths) {
  ts::TempDir root;
  for (const char* path : {"Software\\..\\x", "Software\\\\x", "Soft/ware", "", "Software\\"})
    EXPECT_FALSE(Key::create(root.path(), "HKEY_LOCAL_MACHINE", path)) << path;
  EXPECT_FALSE(Key::create(root.path(), "..", "Software"));
  const auto key = Key::create(root.path(), "HKEY_LOCAL_MACHINE", "Software");
  ASSERT_TRUE(key);
  EXPECT_FALSE(key->setDword("a\"b", 1));
}

}  // namespace
