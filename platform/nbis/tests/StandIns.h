// Stand-in NBIS programs written by a test: shell scripts in a folder of
// their own, run by the layer as it runs the real programs.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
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

// NBIS_BIN set to a folder (or unset, with null) while the object lives;
// the value the test run had comes back afterwards, so the tests after it
// still see the installed NBIS.
class ScopedNbisFolder {
 public:
  explicit ScopedNbisFolder(const char* folder) {
    if (const char* was = std::getenv(platform::nbis::kFolderVariable)) saved_ = was;
    if (folder != nullptr) ::setenv(platform::nbis::kFolderVariable, folder, 1);
    else ::unsetenv(platform::nbis::kFolderVariable);
  }
  ~ScopedNbisFolder() {
    if (saved_) ::setenv(platform::nbis::kFolderVariable, saved_->c_str(), 1);
    else ::unsetenv(platform::nbis::kFolderVariable);
  }
  ScopedNbisFolder(const ScopedNbisFolder&) = delete;
  ScopedNbisFolder& operator=(const ScopedNbisFolder&) = delete;

 private:
  std::optional<std::string> saved_;
};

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

// Skips the running test when NBIS's program cannot be run from NBIS_BIN,
// saying why.
#define SKIP_WITHOUT_NBIS_PROGRAM(programA)                                                                  \
  if (const std::string nbisProblem =                                                                        \
          ::platform::nbis::ProgramProblem(::platform::nbis::ProgramFolder(), programA);                     \
      !nbisProblem.empty())                                                                                  \
  GTEST_SKIP() << nbisProblem
