/*
 * Exercises path splitting, environment expansion, directory operations, wildcard listings and
 * image lists through the public calls of FilePath and File. The first group of tests works on
 * strings, with environment variables set or unset as needed; the FileSystemTest cases work on
 * real files below a TempDir that the fixture holds. Expected paths are spelled out with forward
 * slashes, whichever separators went in. Environment, working directory and the kqntc::error
 * protocol belong to the whole process, so a test that changes one has to undo it before later
 * tests run.
 */
#include "core/FilePath.h"

#include "TestSupport.h"
#include "core/Exception.h"
#include "core/Notification.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using coretest::TempDir;
using coretest::writeFile;
using kqutl::FilePath;

// Sets an environment variable for one scope.
class EnvScope {
public:
  // The 1 lets setenv replace a value that is already there. Just the pointer to the name is kept,
  // so the name must outlive the object, as string literals do.
  EnvScope(const char* nameA, const char* valueA) : nameM(nameA) { ::setenv(nameA, valueA, 1); }
  // Unsets the variable instead of restoring an earlier value, so the name should be one that
  // nothing else in the process needs.
  ~EnvScope() { ::unsetenv(nameM); }

private:
  const char* nameM;
};

TEST(FilePath, SetCompletePathSplitsAndNormalises) {
  EnvScope root("CORE2_ROOT", "C:\\data");
  struct Case {
    const char* path;
    // With true the last component is treated as a directory: "data/x" gives the relative part
    // "x/". With false it stays "x".
    bool trailing;
    const char* base;
    const char* relative;
    const char* complete;
  } cases[] = {
      {"C:\\data\\\\sub\\file.txt", false, "C:/data/sub/", "file.txt", "C:/data/sub/file.txt"},
      // Relative paths stay relative.
      {"data/x", true, "data/", "x/", "data/x/"},
      {"./data/x", false, "./data/", "x", "./data/x"},
      {"/data//x/", false, "/data/x/", "", "/data/x/"},
      {"//net/x", false, "/net/", "x", "/net/x"},
      {"file.txt", false, "", "file.txt", "file.txt"},
      {"$CORE2_ROOT", false, "C:/data/", "", "C:/data/"},
      {"$CORE2_ROOT/config.ini", false, "C:/data/", "config.ini", "C:/data/config.ini"},
      {"a/$CORE2_ROOT/b", true, "a/C:/data/", "b/", "a/C:/data/b/"},
  };
  // In each row the complete path is base plus relative. A path that already ends in a slash has
  // no relative part, and "$CORE2_ROOT" alone counts as such: it expands to a directory and gives
  // "C:/data/" even with trailing false.
  for (const Case& c : cases) {
    FilePath path(c.path, c.trailing);
    EXPECT_EQ(path.basePath(), c.base) << c.path;
    EXPECT_EQ(path.relativePath(), c.relative) << c.path;
    EXPECT_EQ(path.completePath(), c.complete) << c.path;
  }
}

TEST(FilePath, SettersKeepOrRebuildTheCompletePath) {
  FilePath path("/a/b", false);
  // An empty argument empties the complete path alone; base and relative keep what the constructor
  // split from "/a/b".
  path.setCompletePath("", true);
  EXPECT_EQ(path.completePath(), "");
  EXPECT_EQ(path.basePath(), "/a/");
  EXPECT_EQ(path.relativePath(), "b");

  FilePath built;
  built.setBasePath("C:/d");
  built.setRelativePath("sub");
  EXPECT_EQ(built.completePath(), "C:/d/sub/");
  // Leading slashes are cut from a relative part, so it cannot replace the base: the result is
  // "C:/d/x/y/", not "/x/y/".
  built.setRelativePath("//x\\y");
  EXPECT_EQ(built.relativePath(), "x/y/");
  EXPECT_EQ(built.completePath(), "C:/d/x/y/");
}

TEST(FilePath, StaticTextOperations) {
  struct Case {
    std::string (*operation)(const std::string&);
    const char* path;
    const char* expected;
  } cases[] = {
      {&FilePath::extension, "a.b/c", "b/c"},
      {&FilePath::extension, "dir/file", ""},
      {&FilePath::extension, "x.tar.gz", "gz"},
      {&FilePath::rawFileName, "dir/a.b.c", "a"},
      {&FilePath::extendedFileName, "dir\\sub\\a.b", "a.b"},
      {&FilePath::extendedFileName, "a.b", "a.b"},
      {&FilePath::dirPath, "file.txt", "file.txt"},
      {&FilePath::dirPath, "d1\\d2//f", "d1/d2/"},
  };
  // The rows fix where each operation cuts. extension() takes what follows the last dot of the
  // whole path, so "a.b/c" gives "b/c"; rawFileName() stops at the first dot of the name;
  // dirPath() hands back a path without separator unchanged.
  for (const Case& c : cases) EXPECT_EQ(c.operation(c.path), c.expected) << c.path;

  std::string p = "x";
  FilePath::trimPath(p, true);
  EXPECT_EQ(p, "x/");
  p = "./x";
  FilePath::trimPath(p, true);
  EXPECT_EQ(p, "./x/");
  // An empty path gets no slash even when one is asked for, since "/" would name the root
  // directory.
  p = "";
  FilePath::trimPath(p, true);
  EXPECT_EQ(p, "");
  p = "//a";
  FilePath::trimRelativePath(p, false);
  EXPECT_EQ(p, "a");
}

TEST(FilePath, ExtractSinglePathsSplitsAtEverySeparator) {
  struct Case {
    const char* path;
    std::vector<std::string> parts;
  } cases[] = {
      {"a/b/c", {"a/", "b/", "c"}},
      {"/a/b/", {"/", "a/", "b/"}},
      {"C:\\x\\y", {"C:/", "x/", "y"}},
      {"C:", {"C:"}},
      {":x/y", {":x/", "y"}},
      {"a//b", {"a/", "b"}},
  };
  // A separator stays at the end of the part it closes, so joining the parts gives the normalised
  // path again: "/a/b/" becomes "/", "a/" and "b/".
  for (const Case& c : cases) {
    std::vector<std::string> parts;
    EXPECT_EQ(FilePath::extractSinglePaths(std::string(c.path), parts), int(c.parts.size())) << c.path;
    EXPECT_EQ(parts, c.parts) << c.path;
  }
  // The entry put in beforehand shows that a refused empty path returns -1 without clearing the
  // vector.
  std::vector<std::string> parts{"kept"};
  EXPECT_EQ(FilePath::extractSinglePaths(std::string(), parts), -1);
  EXPECT_EQ(parts, std::vector<std::string>{"kept"});
}

TEST(FilePath, AnUnsetVariableThrows) {
  ::unsetenv("CORE2_NOPE");
  try {
    FilePath path("$CORE2_NOPE/x", true);
    FAIL() << "no exception";
  } catch (const kqxcp::Exception& e) {
    const std::string text = e.getMessage();
    // rfind() with position 0 can match at the start alone, which makes it a prefix test; what
    // follows " @ " is left open.
    EXPECT_EQ(text.rfind("FilePath::checkEnvironment(...)\nEnvironment variable not found : $CORE2_NOPE\nin "
                         "kqutl::FilePath::checkEnvironment[] @ ",
                         0),
              0u)
        << text;
    EXPECT_EQ(e.errorCode(), 0xFFFFFFFFu);
  }
  // Set but empty differs from unset: nothing is thrown, and the slash behind the variable goes
  // too, leaving "x" and not "/x".
  EnvScope empty("CORE2_EMPTY", "");
  EXPECT_EQ(FilePath("$CORE2_EMPTY/x", false).completePath(), "x");
}

class FileSystemTest : public testing::Test {
protected:
  std::string at(const std::string& nameA) const { return dir.path(nameA); }
  TempDir dir;
};

TEST_F(FileSystemTest, MkdirCreatesEveryLevel) {
  // Mixed and doubled separators still make the four nested levels a, b, c and d in one call.
  EXPECT_EQ(FilePath::mkdir(at("a/b\\c//d")), 0);
  EXPECT_TRUE(fs::is_directory(at("a/b/c/d")));
  EXPECT_EQ(FilePath::mkdir(at("a/b")), 0);
  EXPECT_EQ(FilePath::mkdir(std::string()), -1);
  // Null has to be turned down before a std::string is built from it, which would be undefined
  // behaviour.
  EXPECT_EQ(FilePath::mkdir(static_cast<const char*>(nullptr)), -1);
  EXPECT_TRUE(FilePath::exists(at("a/b/c").c_str()));
  EXPECT_FALSE(FilePath::exists(at("a/nothing").c_str()));
  EXPECT_FALSE(FilePath::exists(nullptr));
}

TEST_F(FileSystemTest, RmdirRemovesEmptyTreesOnly) {
  FilePath::mkdir(at("empty/x/y"));
  FilePath::mkdir(at("empty/z"));
  EXPECT_EQ(FilePath::rmdir(at("empty")), 0);
  EXPECT_FALSE(fs::exists(at("empty")));

  FilePath::mkdir(at("full/sub"));
  writeFile(at("full/sub/file"), "x");
  EXPECT_EQ(FilePath::rmdir(at("full")), -1);
  EXPECT_TRUE(fs::exists(at("full/sub/file")));
  EXPECT_EQ(FilePath::rmdir(at("missing")), -1);
}

TEST_F(FileSystemTest, RemovingATreeWithFilesLeavesLinkedTreesAlone) {
  FilePath::mkdir(at("tree/a/b"));
  FilePath::mkdir(at("tree/c"));
  // "$HOME" is a literal file name here. Expanding it during removal would aim at another path,
  // and skipping it or ".hidden" would leave a directory that cannot be removed.
  for (const char* file : {"tree/f", "tree/a/f", "tree/a/b/f", "tree/a/b/$HOME", "tree/c/.hidden"}) {
    writeFile(at(file), "data");
  }
  FilePath::mkdir(at("outside/keep"));
  writeFile(at("outside/keep/precious"), "data");
  // Both links lead to "outside". Removal has to unlink them without following, or "precious"
  // would be deleted with the tree.
  fs::create_directory_symlink(at("outside"), at("tree/a/link"));
  fs::create_symlink(at("outside/keep/precious"), at("tree/c/filelink"));

  EXPECT_EQ(FilePath::rmFolderHierarchyIncludingFiles(at("tree").c_str()), 0);
  EXPECT_FALSE(fs::exists(at("tree")));
  EXPECT_TRUE(fs::exists(at("outside/keep/precious")));

  // A link named as the tree is removed as a link.
  fs::create_directory_symlink(at("outside"), at("alias"));
  EXPECT_EQ(FilePath::rmFolderHierarchyIncludingFiles(at("alias").c_str()), 0);
  // is_symlink() looks at the link itself, so it also notices a link that was left behind
  // dangling.
  EXPECT_FALSE(fs::is_symlink(at("alias")));
  EXPECT_TRUE(fs::exists(at("outside/keep/precious")));
  EXPECT_EQ(FilePath::rmFolderHierarchyIncludingFiles(at("missing").c_str()), -1);
}

TEST_F(FileSystemTest, ListingsMatchWildcardsAndFilter) {
  FilePath::mkdir(at("list/sub"));
  // "b.jpg" is created before "a.jpg", so the sorted list expected below cannot simply mirror the
  // order of creation.
  for (const char* file : {"list/b.jpg", "list/a.jpg", "list/c.png", "list/noext"}) writeFile(at(file), "x");
  std::vector<std::string> names;
  EXPECT_EQ(FilePath::fillFileList(at("list/*.jpg"), names, kqutl::validFile), 2);
  EXPECT_EQ(names, (std::vector<std::string>{at("list/a.jpg"), at("list/b.jpg")}));
  // "*.*" also matches names without a dot, such as "sub"; "noext" is dropped by the filter, not
  // by the pattern. Each call replaces the earlier contents of names.
  EXPECT_EQ(FilePath::fillFileList(at("list/*.*"), names, kqutl::fileIsDir), 3);
  EXPECT_EQ(names, (std::vector<std::string>{at("list/."), at("list/.."), at("list/sub")}));
  EXPECT_EQ(FilePath::fillFileList(at("list/?.p*"), names, kqutl::validFile), 1);
  // No match is reported as -1, not as a count of 0.
  EXPECT_EQ(FilePath::fillFileList(at("list/*.gif"), names, kqutl::validFile), -1);
  EXPECT_EQ(FilePath::fillFileList("", names, kqutl::validFile), -1);

  kqutl::findFiles(at("list/*"), names);
  EXPECT_EQ(names.size(), 4u);
  {
    coretest::ChannelText debug(kqntc::debug);
    kqutl::findFiles(at("list/*.gif"), names);
    EXPECT_EQ(debug.text, "no files matching pattern '" + at("list/*.gif") + "'\n");
  }
  EXPECT_TRUE(names.empty());

  kqutl::FindData data;
  EXPECT_EQ(FilePath::stat(at("list/sub/"), &data), 0);
  EXPECT_TRUE(kqutl::fileIsDir(&data));
  EXPECT_EQ(data.name, "sub");
  EXPECT_EQ(FilePath::stat(at("list/none"), &data), -1);
}

TEST_F(FileSystemTest, ChdirAndRemove) {
  const fs::path before = fs::current_path();
  FilePath::mkdir(at("work"));
  EXPECT_EQ(FilePath::chdir(at("work")), 0);
  EXPECT_EQ(fs::current_path(), fs::path(at("work")));
  // Leaves the fixture's directory again, because the working directory is shared with the tests
  // that follow.
  fs::current_path(before);
  EXPECT_EQ(FilePath::chdir(at("none")), -1);

  writeFile(at("gone"), "x");
  FilePath file(at("gone").c_str(), false);
  EXPECT_EQ(file.remove(), 0);
  EXPECT_EQ(file.remove(), -1);
}

TEST_F(FileSystemTest, ImageListsGiveNamesAndIdentifiers) {
  kqutl::File list;
  list.addToList("img1.jpg , 42", "D:/imgs");
  list.addToList("plain.jpg  ", nullptr);
  list.addToList("a,b.jpg,7", "");
  list.addToList("neg.jpg, -1", nullptr);
  list.addToList("", "D:/imgs");
  list.addToList(" , 5", nullptr);
  // Six calls give four entries, as a text without a name, like " , 5", adds none. The first comma
  // ends the name, so "a,b.jpg,7" yields "a"; blanks are cut before a comma but kept in "plain.jpg
  // ", which has none.
  ASSERT_EQ(list.numberOfFiles(), 4);
  EXPECT_EQ(list.fileName(0), "D:/imgs/img1.jpg");
  EXPECT_EQ(list.fileName(1), "plain.jpg  ");
  EXPECT_EQ(list.fileName(2), "a");
  // Index 4 lies one past the last entry and gives an empty name instead of failing.
  EXPECT_EQ(list.fileName(4), "");
  EXPECT_EQ(list.actFileName(), "");
  EXPECT_EQ(list.actImageId(), 0u);

  writeFile(at("list.txt"), "\n  first.png, 12\r\n\r\nsecond.png,13 extra\n\n");
  // Opening a list replaces the four entries from above. Empty lines, indentation, CR LF ends and
  // text behind the identifier do no harm.
  list.openImageList(at("list.txt").c_str(), "dir");
  ASSERT_EQ(list.numberOfFiles(), 2);
  EXPECT_EQ(list.fileName(0), "dir/first.png");
  EXPECT_EQ(list.fileName(1), "dir/second.png");

  TempDir logs;
  kqntc::error.startProtocol(logs.path("error.log"));
  list.openImageList(at("missing.txt").c_str(), nullptr);
  // The protocol is stopped before its file is read back and before logs goes out of scope.
  kqntc::error.stopProtocol();
  // A list that cannot be opened ends up empty; the two entries read before do not survive.
  EXPECT_EQ(list.numberOfFiles(), 0);
  EXPECT_NE(coretest::readFile(logs.path("error.log")).find("File::openImageList(): cannot open file : " +
                                                            at("missing.txt")),
            std::string::npos);

  FilePath::mkdir(at("imgs"));
  writeFile(at("imgs/x.jpg"), "x");
  EXPECT_TRUE(list.addFiles(at("imgs/*.jpg").c_str()));
  EXPECT_EQ(list.fileName(0), at("imgs/x.jpg"));
  EXPECT_FALSE(list.addFiles(at("imgs/*.gif").c_str()));
}

}  // namespace
