// Opening the error-text library (libMirsaErr.so) beside the engine's own
// library, never from the current folder. Safe to call from any thread.
#pragma once

#include <filesystem>

#include "finger6/ErrorText.h"

namespace finger6 {

// A lookup over the library's table at file, kept loaded as long as a copy of
// the lookup lives; empty when the file does not load or lacks its table.
ErrorText::Lookup OpenErrorLibrary(const std::filesystem::path& file);

// The folder of the loaded object that holds address (for the engine: its
// own library); empty when the loader cannot tell.
std::filesystem::path FolderOfLoadedObject(const void* address);

}  // namespace finger6
