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

// An error when the built-in description cannot be read, or when the library cannot
// be loaded (missing, not a library) or lacks its entry point; the last two are also
// logged with their system numbers (126, 127).
Status updagent(std::string_view command);

}  // namespace launcher
