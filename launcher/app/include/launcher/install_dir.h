// The installation directory: the folder that contains the folder holding the
// launcher's executable (for .../client/bin/launcher it is .../client).
// Safe for concurrent use.
#pragma once

#include <filesystem>
#include <optional>

namespace launcher {

// The installation directory for an executable at `exePath`, or nothing when the path
// has no folder part. An executable in the root folder, or one folder below it, gives
// the root itself.
std::optional<std::filesystem::path> installDirOf(const std::filesystem::path& exePath);

// The full path of the running executable.
std::filesystem::path executablePath();

// The installation directory of the running executable. Ends the program with the
// fatal error "Executable must be in some directory" when it has none.
std::filesystem::path get_varnel_directory();

}  // namespace launcher
