#include "launcher/linux_form.h"

#include <algorithm>
#include <array>

namespace launcher {

namespace {

std::string withSlashes(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool refusedByJdk17(std::string_view option) {
  static constexpr std::array<std::string_view, 2> kRefused = {"-Djava.ext.dirs=", "-Djava.endorsed.dirs="};
  return std::any_of(kRefused.begin(), kRefused.end(),
                     [&](std::string_view prefix) { return startsWith(option, prefix); });
}

std::string linuxOption(const std::string& option) {
  std::string converted = withSlashes(option);
  for (std::string_view pathList : {"-Djava.library.path=", "-Djava.class.path="}) {
    if (startsWith(converted, pathList)) {
      std::replace(converted.begin() + static_cast<std::ptrdiff_t>(pathList.size()), converted.end(),
                   kWindowsClassPathSeparator, kClassPathSeparator);
    }
  }
  return converted;
}

// A relative path (the empty one included: the JVM reads it as the current
// directory) taken against installDir.
std::string installedPath(std::string_view path, const std::filesystem::path& installDir) {
  std::filesystem::path entry(path);
  if (entry.is_absolute()) return std::string(path);
  std::string installed = (installDir / entry).lexically_normal().string();
  if (installed.size() > 1 && installed.back() == '/') installed.pop_back();  // "." and "" name the folder itself
  return installed;
}

std::filesystem::path linuxRuntimePath(const std::string& windowsPath, const std::filesystem::path& installDir) {
  std::filesystem::path path = withSlashes(windowsPath);
  std::filesystem::path folder = path.parent_path();
  if (path.filename() == "jvm.dll" && folder.filename() == "client" && folder.parent_path().filename() == "bin") {
    path = folder.parent_path().parent_path() / "lib" / "server" / "libjvm.so";
  } else {
    path.replace_filename(linuxLibraryName(path.filename().string()));
  }
  if (path.is_relative()) path = installDir / path;
  return path.lexically_normal();
}

}  // namespace

std::string linuxPathList(std::string_view stationText) {
  std::string converted = withSlashes(std::string(stationText));
  std::replace(converted.begin(), converted.end(), kWindowsClassPathSeparator, kClassPathSeparator);
  return converted;
}

std::string linuxLibraryName(std::string_view windowsName) {
  if (!endsWith(windowsName, ".dll")) return std::string(windowsName);
  std::string stem(windowsName.substr(0, windowsName.size() - 4));
  return (startsWith(stem, "lib") ? stem : "lib" + stem) + ".so";
}

std::string installedOption(const std::string& linuxOption, const std::filesystem::path& installDir) {
  for (std::string_view pathList : {"-Djava.library.path=", "-Djava.class.path="}) {
    if (!startsWith(linuxOption, pathList) || linuxOption.size() == pathList.size()) continue;
    std::string option(pathList);
    std::string_view list = std::string_view(linuxOption).substr(pathList.size());
    for (std::size_t start = 0;;) {
      const std::size_t end = std::min(list.find(kClassPathSeparator, start), list.size());
      option += installedPath(list.substr(start, end - start), installDir);
      if (end == list.size()) break;
      option += kClassPathSeparator;
      start = end + 1;
    }
    return option;
  }
  constexpr std::string_view kHeapDumpPath = "-XX:HeapDumpPath=";
  if (startsWith(linuxOption, kHeapDumpPath)) {
    return std::string(kHeapDumpPath) + installedPath(linuxOption.substr(kHeapDumpPath.size()), installDir);
  }
  return linuxOption;
}

LinuxForm toLinuxForm(const JavaApp& windowsForm, const std::filesystem::path& installDir) {
  LinuxForm form;
  form.app.jvm_path = linuxRuntimePath(windowsForm.jvm_path, installDir).string();
  form.app.main_class = windowsForm.main_class;
  form.app.encrypt_class = windowsForm.encrypt_class;
  for (const std::string& option : windowsForm.options) {
    if (refusedByJdk17(option)) {
      form.droppedOptions.push_back(option);
    } else {
      form.app.options.push_back(installedOption(linuxOption(option), installDir));
    }
  }
  return form;
}

}  // namespace launcher
