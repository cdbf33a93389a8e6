// Records the test process's flushes and renames while on, or ends the process
// before the n-th of them: `fsync` and `rename` are interposed by this test
// program, so the installer's own calls and the standard library's are seen.
// Safe for concurrent use.
#pragma once

#include <string>
#include <vector>

namespace updagent::updater::testing {

// "fsync <path>" (the flushed file's or folder's path) or "rename <from> <to>".
void StartRecordingFileCalls();
std::vector<std::string> StopRecordingFileCalls();
// Ends the process with _exit(9) before its `n`-th fsync or rename from now (n >= 1).
void ExitBeforeFileCall(int n);

}  // namespace updagent::updater::testing
