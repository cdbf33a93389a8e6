// Stand-in NBIS programs written by a test: shell scripts in a folder of
// their own, run by the layer as it runs the real programs.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/nbis/ProgramRunner.h"

namespace nbistest {

// The text of the NbisError the call throws, or "no failure".
inline std::string FailureOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const platform::nbis::NbisError& e) {
    return e.what();
  }
  return "no failure";
}

class StandInFolder {
 public:
  StandInFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "nbis-stand-ins-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
    ::chmod(path_.c_str(), 0755);
  }
  ~StandInFolder() { std::filesystem::remove_all(path_); }
  StandInFolder(const StandInFolder&) = delete;
  StandInFolder& operator=(const StandInFolder&) = delete;

  // A program `name` whose body is the shell text `body`.
  void Program(const std::string& name, const std::string& body) const {
    const auto file = path_ / name;
    std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
    ::chmod(file.c_str(), 0755);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace nbistest
