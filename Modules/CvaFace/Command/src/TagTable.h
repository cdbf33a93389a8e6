// Engine-internal parts of the tag table.
#pragma once

namespace kqcmd::detail {

// Set by a "deactivateDebugCommands" element; stays set for the process.
void deactivateDebugCommands();
bool debugCommandsDeactivated();

// Registers the factories of the engine's own commands.
void registerEngineCommands();

}  // namespace kqcmd::detail
