#include "platform/dl.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace platform::dl {
namespace {

TEST(LibraryTest, LoadsLooksUpCallsAndUnloads) {
  SysResult<Library> library = Library::Load(TESTLIB_PATH);
  ASSERT_TRUE(library.ok()) << library.error().Text();
  SysResult<int (*)(int, int)> add = library->Function<int (*)(int, int)>("platform_dl_test_add");
  ASSERT_TRUE(add.ok()) << add.error().Text();
  EXPECT_EQ((*add)(2, 3), 5);

  Library moved = std::move(*library);
  EXPECT_FALSE(library->loaded());
  EXPECT_TRUE(moved.loaded());
  moved.Unload();
  EXPECT_FALSE(moved.loaded());
  moved.Unload();
}

TEST(LibraryTest, CompanionsAreFoundInTheFolderOfTheCallersModule) {
  SysResult<Library> library = Library::Load(TESTLIB_PATH);
  ASSERT_TRUE(library.ok()) << library.error().Text();
  SysResult<void*> add = library->Symbol("platform_dl_test_add");
  ASSERT_TRUE(add.ok()) << add.error().Text();
  EXPECT_EQ(LibraryBeside(*add, "Companion"),
            (std::filesystem::path(TESTLIB_PATH).parent_path() / "libCompanion.so").string());
  int onTheStack = 0;
  EXPECT_EQ(LibraryBeside(&onTheStack, "Companion"), "libCompanion.so");
}

TEST(LibraryTest, BareNamesAreSearchedOnTheLoaderPath) {
  SysResult<Library> libm = Library::Load("libm.so.6");
  ASSERT_TRUE(libm.ok()) << libm.error().Text();
  EXPECT_TRUE(libm->Symbol("cos").ok());
}

TEST(LibraryTest, MissingModuleIs126WithTheLoaderMessage) {
  SysResult<Library> missing = Library::Load(LibraryFileName("NoSuchStationLibrary"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().Code(), 126u);
  EXPECT_NE(missing.error().Text().find("libNoSuchStationLibrary.so"), std::string::npos)
      << missing.error().Text();
}

TEST(LibraryTest, MissingProcedureIs127WithTheLoaderMessage) {
  SysResult<Library> library = Library::Load(TESTLIB_PATH);
  ASSERT_TRUE(library.ok());
  SysResult<void*> missing = library->Symbol("no_such_procedure");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().Code(), 127u);
  EXPECT_NE(missing.error().Text().find("no_such_procedure"), std::string::npos) << missing.error().Text();
}

}  // namespace
}  // namespace platform::dl
