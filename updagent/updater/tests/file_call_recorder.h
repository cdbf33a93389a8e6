// Records the test process's flushes and renames while on: `fsync` and
// `rename` are interposed by this test program, so the installer's own calls
// and the standard library's are seen. Safe for concurrent use.
#pragma once

#include <string>
#include <vector>

namespace updagent::updater::testing {

// "fsync <path>" (the flushed file's or folder's path) or "rename <from> <to>".
void StartRecordingFileCalls();
std::vector<std::string> StopRecordingFileCalls();

}  // namespace updagent::updater::testing
