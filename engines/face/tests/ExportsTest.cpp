#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

namespace {

// The demangled names of the library's defined dynamic symbols.
std::set<std::string> ExportedNames() {
  std::set<std::string> names;
  const std::string command = std::string("nm -DC --defined-only ") + CLDVOLTRA_FILE;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return names;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    // "<address> <kind> <name>"
    const size_t kind = text.find(' ');
    if (kind == std::string::npos || kind + 3 > text.size()) continue;
    names.insert(text.substr(kind + 3));
  }
  pclose(pipe);
  return names;
}

TEST(ExportsTest, OnlyTheExportedClassesAreVisible) {
  const std::set<std::string> names = ExportedNames();
  if (names.empty()) GTEST_SKIP() << "nm found no symbols in " << CLDVOLTRA_FILE;
  EXPECT_EQ(names.count("Calder::VoltraImage::VoltraImage()"), 1u);
  EXPECT_EQ(names.count("Calder::VoltraImage::GetGrayscaleImage(unsigned char*) const"), 1u);
  EXPECT_EQ(names.count("Calder::VoltraProductInfo::GetVersion()"), 1u);
  EXPECT_EQ(names.count("Calder::FaceFinder::New(int&)"), 1u);
  EXPECT_EQ(names.count("Calder::Face2D::GetLandmark(Calder::CldVoltraLandmark::Enum, Calder::CldVoltraPoint&) const"),
            1u);
  EXPECT_EQ(names.count("Calder::FaceTracker::New(int&)"), 1u);
  EXPECT_EQ(names.count("CldVoltraNewFaceFinder"), 1u);
  const char* const classes[] = {"Calder::VoltraImage::", "Calder::VoltraProductInfo::", "Calder::FaceFinder::",
                                 "Calder::Face2D::",      "Calder::Deformation::",       "Calder::Face3D::",
                                 "Calder::FaceTracker::"};
  for (const std::string& name : names) {
    if (name.find("Calder::") == std::string::npos) continue;
    bool exported = false;
    for (const char* prefix : classes) exported = exported || name.rfind(prefix, 0) == 0;
    EXPECT_TRUE(exported) << "exported: " << name;
  }
}

}  // namespace
