// face-adaptation <client folder> <photo folder> <output folder>
//
// Makes the face module's hgm projection, selector and sfm files and the
// pyramid promat (pm_hgm.psm, pm_hgms.pmt, pm_hgmr.pmt, pm_hgmsfm.pmt,
// pm_hgmPyr.pmt) from a folder of face photos, with the client folder's
// configuration (its block ADAPTATION) and face scripts. Every photo file
// (.jpg, .jpeg, .png, .bmp, .pgm) of the folder is read in name order; a
// photo without a face adds nothing; at least 100 must give a face. Install
// the files by copying them into <client folder>/config/6_0/Face/.
// Exit 0 when the files were written, 1 on any failure (its text on
// standard error), 2 on a wrong command line.
#include "framework/Adaptation.h"

#include "core/Exception.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

bool isPhoto(const fs::path& pathA) {
  std::string extension = pathA.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return extension == ".jpg" || extension == ".jpeg" || extension == ".png" || extension == ".bmp" ||
         extension == ".pgm";
}

std::vector<fs::path> photosIn(const fs::path& folderA) {
  std::vector<fs::path> photos;
  for (const fs::directory_entry& entry : fs::directory_iterator(folderA))
    if (entry.is_regular_file() && isPhoto(entry.path())) photos.push_back(entry.path());
  std::sort(photos.begin(), photos.end());
  return photos;
}

int failed(const std::string& textA) {
  std::fprintf(stderr, "face-adaptation: %s\n", textA.c_str());
  return 1;
}

int run(const fs::path& clientA, const fs::path& photoFolderA, const fs::path& outputA) {
  if (!fs::is_regular_file(clientA / "config/6_0/Corvana.dat"))
    return failed(clientA.string() + " holds no framework configuration: " +
                  (clientA / "config/6_0/Corvana.dat").string() + " does not exist");
  if (!fs::is_directory(photoFolderA)) return failed("the photo folder " + photoFolderA.string() + " does not exist");
  const std::vector<fs::path> photos = photosIn(photoFolderA);
  if (photos.empty()) return failed("the photo folder " + photoFolderA.string() + " holds no photo");
  ::setenv("WTRN_COMMON_DIR", clientA.c_str(), 1);
  ::setenv("STATION_SCRIPTS", (clientA / "scripts").c_str(), 0);
  const fs::path temp = outputA / "face-adaptation-templates";
  fs::create_directories(temp);

  wtcva::Adaptation adaptation;
  adaptation.setOutputDirectory(outputA.string());
  adaptation.setTempDirectory(temp.string());
  adaptation.init(true, nullptr, nullptr, 1, true);
  unsigned unreadable = 0;
  for (const fs::path& photo : photos) {
    try {
      adaptation.addImage(photo.string());
    } catch (const kqxcp::Exception& e) {
      ++unreadable;
      std::fprintf(stderr, "face-adaptation: %s left out: %s\n", photo.c_str(), e.getMessage());
    }
  }
  const std::size_t faces = adaptation.templateFileNames().size();
  std::printf("%zu photos, %zu with a face, %u unreadable\n", photos.size(), faces, unreadable);
  if (faces < 100) return failed("only " + std::to_string(faces) + " photos gave a face; the adaptation needs 100");
  adaptation.adaptation();
  adaptation.reset(true);
  std::error_code ignored;
  fs::remove_all(temp, ignored);
  for (const char* name : {"pm_hgm.psm", "pm_hgms.pmt", "pm_hgmr.pmt", "pm_hgmsfm.pmt", "pm_hgmPyr.pmt"}) {
    if (!fs::is_regular_file(outputA / name)) return failed("the adaptation wrote no " + (outputA / name).string());
    std::printf("wrote %s\n", (outputA / name).c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: face-adaptation <client folder> <photo folder> <output folder>\n");
    return 2;
  }
  try {
    const fs::path output = fs::absolute(argv[3]);
    fs::create_directories(output);
    return run(fs::absolute(argv[1]), fs::absolute(argv[2]), output);
  } catch (const kqxcp::Exception& e) {
    return failed(e.getMessage());
  } catch (const std::exception& e) {
    return failed(e.what());
  }
}
