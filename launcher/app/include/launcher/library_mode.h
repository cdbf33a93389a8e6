// Runs the update service's library build inside this process: loads the library
// named by the built-in description from the executable's folder, calls its entry
// point with the command and the key functions, and unloads it afterwards.
// Runs on the calling thread until the entry point returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "launcher/startup.h"
#include "launcher/status.h"

extern "C" {
// The library build's entry point: the command's bytes (UTF-8, not zero-terminated;
// never null, also for an empty command), their length, the key provider and the
// built-in decryption function.
typedef void (*WindowsEntryFn)(const std::uint8_t* command, std::size_t length, DistributionKeyFn keyProvider,
                               CipherFn decrypt);
}

namespace launcher {

// An error only when the built-in description cannot be read; a library that cannot be
// loaded, or lacks its entry point, is logged and counts as done.
Status updagent(std::string_view command);

}  // namespace launcher
