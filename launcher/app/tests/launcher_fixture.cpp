#include "launcher_fixture.h"

#include <cstdlib>
#include <sstream>
#include <string>

namespace launcher::testing {
namespace {

// A process hosting a JVM needs the sanitizer to leave SIGSEGV to the JVM's own
// fault handling, and LeakSanitizer's exit check faults in it ("Tracer caught
// signal 11"): the caller's options (a report folder, say) with those two set.
std::string jvmHostSanitizerOptions() {
  const char* callerOptions = std::getenv("ASAN_OPTIONS");
  std::string options = callerOptions != nullptr && *callerOptions != '\0' ? std::string(callerOptions) + ":" : "";
  return options + "handle_segv=0:detect_leaks=0";
}

#if defined(__SANITIZE_ADDRESS__)
// The services these tests install are started by the service manager with
// this process's environment, and host a JVM: they get the options above.
// This process keeps the options it started with, leak check included.
[[maybe_unused]] const bool jvmHostOptionsInheritedS = ::setenv("ASAN_OPTIONS", jvmHostSanitizerOptions().c_str(), 1) == 0;
#endif

}  // namespace

std::string readText(const std::filesystem::path& path) { return platform::testsupport::readFile(path); }

std::vector<std::string> standinValues(const std::string& output, const std::string& name) {
  std::vector<std::string> values;
  std::istringstream lines(output);
  std::string prefix = "STANDIN " + name + "=";
  for (std::string line; std::getline(lines, line);) {
    // The first line may follow the launcher's "Starting launcher", which ends without a line feed.
    std::size_t at = line.find(prefix);
    if (at != std::string::npos) values.push_back(line.substr(at + prefix.size()));
  }
  return values;
}

Installation::Installation(const InstallationOptions& options) : programName_(options.programName) {
  root_ = scratch_.path() / options.folderName;
  std::filesystem::create_directories(bin());
  // A copy, not a link: the launcher finds its installation from its own file's path.
  std::filesystem::copy_file(LAUNCHER_PROGRAM, program());
  if (options.jre) std::filesystem::create_directory_symlink(LAUNCHER_JDK_HOME, root_ / "jre");
  if (options.keyProviderJar) addFile(LAUNCHER_KEYPROVIDER_JAR, "lib/PublicKeys.jar");
  if (options.appsJar) addFile(LAUNCHER_APPS_JAR, "lib/CorvanaSDK.jar");
}

void Installation::addFile(const std::filesystem::path& source, const std::filesystem::path& relativeTarget) const {
  std::filesystem::path target = root_ / relativeTarget;
  std::filesystem::create_directories(target.parent_path());
  std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing);
}

RunResult Installation::launch(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                               const std::filesystem::path& workingDirectory) const {
  RunRequest request;
  request.program = program();
  request.arguments = arguments;
  request.environment = environment;
  request.environment.push_back("ASAN_OPTIONS=" + jvmHostSanitizerOptions());
  request.workingDirectory = workingDirectory.empty() ? root_ : workingDirectory;
  return run(request);
}

std::string Installation::logText() const { return readText(logFile()); }
std::string Installation::traceText() const { return readText(root_ / "launcher-logs" / "launcher-cpp.log"); }

const char* nameOf(JavaStartFault fault) {
  switch (fault) {
    case JavaStartFault::brokenJreLink: return "broken jre link";
    case JavaStartFault::notALibraryJvm: return "libjvm.so that is no library";
    case JavaStartFault::missingMainClassJar: return "main class jar missing";
    case JavaStartFault::missingKeyProviderJar: return "key provider jar missing";
  }
  return "";
}

std::unique_ptr<Installation> faultyInstallation(JavaStartFault fault, InstallationOptions options) {
  options.jre = fault != JavaStartFault::brokenJreLink && fault != JavaStartFault::notALibraryJvm;
  options.appsJar = fault != JavaStartFault::missingMainClassJar;
  options.keyProviderJar = fault != JavaStartFault::missingKeyProviderJar;
  auto installation = std::make_unique<Installation>(options);
  const std::filesystem::path jre = installation->root() / "jre";
  if (fault == JavaStartFault::brokenJreLink) std::filesystem::create_directory_symlink(jre.string() + "-gone", jre);
  if (fault == JavaStartFault::notALibraryJvm) {
    std::filesystem::create_directories(jre / "lib/server");
    platform::testsupport::writeFile(jre / "lib/server/libjvm.so", "not a shared library\n");
  }
  return installation;
}

}  // namespace launcher::testing
