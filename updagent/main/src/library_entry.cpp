// The entry of the update service's library build, which the launcher's
// update-service mode loads from its own folder: the command word arrives as
// bytes with a length, the key callbacks as the program's entry gets them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "updagent/main/entrypoint.h"

extern "C" __attribute__((visibility("default"))) void windowsEntry(const std::uint8_t* command, std::size_t length,
                                                                    DistributionKeyFn keyProvider, CipherFn decrypt) {
  // A zero-terminated copy: the caller's bytes need not end in one.
  const std::string word = command ? std::string(reinterpret_cast<const char*>(command), length) : std::string();
  ExecuteUpdagentOnWindows(word.c_str(), keyProvider, decrypt);
}
