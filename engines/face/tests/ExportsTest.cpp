/*
 * Checks which symbols the built library exports. It runs nm on the path in CLDVOLTRA_FILE,
 * gathers the demangled names into a set, and tests that set in both directions: the named
 * functions must be present, and a name that mentions Calder:: must belong to one of the listed
 * classes. When no names come back the test is skipped, so a machine without nm reports no
 * failure.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

namespace {

// The demangled names of the library's defined dynamic symbols.
std::set<std::string> ExportedNames() {
  std::set<std::string> names;
  // -D reads the dynamic symbols, -C demangles them, and --defined-only leaves out imports.
  const std::string command = std::string("nm -DC --defined-only ") + CLDVOLTRA_FILE;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return names;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    // "<address> <kind> <name>"
    const size_t kind = text.find(' ');
    // The kind letter and another space follow the first space, so the name starts three
    // characters after it: in "0010 T f" the space is at 4 and the name at 7. Without the length
    // check, substr would throw on a shorter line.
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
  // A name with C linkage is not mangled, so nm prints it without a parameter list.
  EXPECT_EQ(names.count("CldVoltraNewFaceFinder"), 1u);
  const char* const fitting[] = {"Calder::Model::SetModel(int)",
                                 "Calder::TextureMap::GetTriangleVertex(int, int) const",
                                 "Calder::FittingHints::FittingHints()",
                                 "Calder::FaceFitter::New(int&)",
                                 "Calder::FaceRenderer::FaceRenderer()",
                                 "Calder::FaceSoftwareRenderer::New(int&)",
                                 "Calder::Face3D::GetTextureMap() const",
                                 "Calder::Face3D::GetOverlaidTriangle3Vertices(int, Calder::CldVoltraPoint*) const"};
  for (const char* name : fitting) EXPECT_EQ(names.count(name), 1u) << name;
  const char* const classes[] = {"Calder::VoltraImage::", "Calder::VoltraProductInfo::", "Calder::FaceFinder::",
                                 "Calder::Face2D::",      "Calder::Deformation::",       "Calder::Face3D::",
                                 "Calder::FaceTracker::", "Calder::Model::",             "Calder::TextureMap::",
                                 "Calder::FittingHints::", "Calder::FaceFitter::",       "Calder::FaceRenderer::",
                                 "Calder::FaceSoftwareRenderer::"};
  // A polymorphic class also exports its vtable and type information.
  const std::string classData[] = {"vtable for ", "typeinfo for ", "typeinfo name for "};
  for (const std::string& name : names) {
    // Names without Calder:: are not judged, but a standard template instantiated over a Calder
    // type contains it and is.
    if (name.find("Calder::") == std::string::npos) continue;
    std::string member = name;
    // "vtable for Calder::Face2D" becomes "Calder::Face2D::", which the prefixes below, all ending
    // in ::, can match.
    for (const std::string& data : classData)
      if (name.rfind(data, 0) == 0) member = name.substr(data.size()) + "::";
    bool exported = false;
    // Searching from position 0 accepts a match at the start only.
    for (const char* prefix : classes) exported = exported || member.rfind(prefix, 0) == 0;
    EXPECT_TRUE(exported) << "exported: " << name;
  }
}

}  // namespace
