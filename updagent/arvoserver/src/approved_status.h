// The status file that marks the packet being finished as approved, written
// beside its metadata in the store's temporary packet folder.
#pragma once

#include <string>
#include <string_view>

#include "updagent/arvostore/file_system.h"
#include "updagent/error.h"

namespace updagent::arvoserver {

// Replaces `path` so that a crash at any point leaves the previous or the new
// content readable: the bytes go to `path`.tmp (flushed), the file in force
// moves to `path`.old, then the temporary copy takes the name. Fails with
// short name "ErrFileWrite" and the failed step as cause.
Error WriteRecoverably(arvostore::FileSystem& files, const std::string& path, std::string_view bytes);

// Writes {"status":"approved"} as "packetstatus.json" in `tmpDir`.
Error CreateApprovedPacketStatusJson(arvostore::FileSystem& files, const std::string& tmpDir);

}  // namespace updagent::arvoserver
