// A throw-away station installation for running the real launcher: <root>/bin holds
// a copy of the program, <root>/jre links to the system's JDK, <root>/lib holds the
// stand-in Java applications under names from the class-path table.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/testsupport.h"
#include "subprocess.h"

namespace launcher::testing {

struct InstallationOptions {
  std::string folderName = "client";  // the installation folder's own name
  std::string programName = "launcher";
  bool jre = true;
  bool keyProviderJar = true;
  bool appsJar = true;
};

class Installation {
 public:
  explicit Installation(const InstallationOptions& options = {});
  Installation(const Installation&) = delete;
  Installation& operator=(const Installation&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path bin() const { return root_ / "bin"; }
  std::filesystem::path program() const { return bin() / programName_; }

  // Runs the program from `workingDirectory` (the installation folder when empty).
  RunResult launch(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {},
                   const std::filesystem::path& workingDirectory = {}) const;

  std::filesystem::path logFile() const { return root_ / "launcher-logs" / "launcher.log"; }
  std::string logText() const;
  std::string traceText() const;  // the Java start's trace below the installation folder

  void addFile(const std::filesystem::path& source, const std::filesystem::path& relativeTarget) const;

 private:
  platform::testsupport::TempDir scratch_;
  std::filesystem::path root_;
  std::string programName_;
};

std::string readText(const std::filesystem::path& path);

// Installations in which the Java start fails, each in its own way.
enum class JavaStartFault { brokenJreLink, notALibraryJvm, missingMainClassJar, missingKeyProviderJar };
inline constexpr JavaStartFault kJavaStartFaults[] = {JavaStartFault::brokenJreLink, JavaStartFault::notALibraryJvm,
                                                      JavaStartFault::missingMainClassJar,
                                                      JavaStartFault::missingKeyProviderJar};
const char* nameOf(JavaStartFault fault);
std::unique_ptr<Installation> faultyInstallation(JavaStartFault fault, InstallationOptions options = {});

// The values of "STANDIN <name>=<value>" lines printed by a Java stand-in.
std::vector<std::string> standinValues(const std::string& output, const std::string& name);

}  // namespace launcher::testing
