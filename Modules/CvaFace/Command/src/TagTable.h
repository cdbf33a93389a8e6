// Engine-internal parts of the tag table.
#pragma once

namespace kqcmd::detail {

// Set by a "deactivateDebugCommands" element; stays set for the process.
void deactivateDebugCommands();
bool debugCommandsDeactivated();

}  // namespace kqcmd::detail
