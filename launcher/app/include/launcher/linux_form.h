// How the Linux build reads the built-in descriptions, which keep the Windows
// station's texts. One rule, applied by toLinuxForm:
//
//  1. Paths: backslashes become "/". A runtime library "<jre>/bin/client/jvm.dll"
//     becomes "<jre>/lib/server/libjvm.so" (where JDK 17 keeps it); any other
//     "<name>.dll" becomes "lib<name>.so". A relative runtime path is taken against
//     the installation directory, never the current directory or the search path:
//     this process holds the station's key, so it loads code only from its own
//     installation.
//  2. Options: backslashes become "/", and ";" becomes ":" in the path lists
//     -Djava.library.path and -Djava.class.path. Every relative entry of those
//     lists, and a relative -XX:HeapDumpPath, is taken against the installation
//     directory (installedOption), for the reason of rule 1. Options that JDK 17
//     refuses at creation (-Djava.ext.dirs, -Djava.endorsed.dirs) are dropped; the
//     caller logs a warning for each.
//  3. The class path is joined with ":" (kClassPathSeparator), and path lists in
//     environment settings use "/" and ":" (linuxPathList).
//
// Pure functions; safe for concurrent use.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/descriptions.h"

namespace launcher {

inline constexpr char kWindowsClassPathSeparator = ';';
inline constexpr char kClassPathSeparator = ':';

struct LinuxForm {
  JavaApp app;
  std::vector<std::string> droppedOptions;  // in description order
};

LinuxForm toLinuxForm(const JavaApp& windowsForm, const std::filesystem::path& installDir);

// A Linux-form option with the relative paths of rule 2 taken against installDir;
// other options, and an empty path list, are returned as they are.
std::string installedOption(const std::string& linuxOption, const std::filesystem::path& installDir);

// A path or a ";"-separated path list in its Linux form: "/" and ":" as separators.
std::string linuxPathList(std::string_view stationText);

// "libtelvasvc.dll" -> "libtelvasvc.so", "jawt.dll" -> "libjawt.so"; a name without
// ".dll" is kept.
std::string linuxLibraryName(std::string_view windowsName);

}  // namespace launcher
