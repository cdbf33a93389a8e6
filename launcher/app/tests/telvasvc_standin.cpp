// Stand-in for the update service's library build: prints what its entry point
// received and opens the distribution key through the callbacks it was given.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "launcher/startup.h"

extern "C" __attribute__((visibility("default"))) void windowsEntry(const std::uint8_t* command, std::size_t length,
                                                                    DistributionKeyFn keyProvider, CipherFn decrypt) {
  std::printf("TELVASVC command=[%.*s] length=%zu address=%s\n", static_cast<int>(length),
              reinterpret_cast<const char*>(command), length, command ? "valid" : "null");
  std::uint8_t enciphered[48];
  keyProvider(enciphered);
  std::uint8_t key[32];
  decrypt(enciphered, enciphered + 16, sizeof key, key);
  std::printf("TELVASVC distributionKey=");
  for (std::uint8_t byte : key) std::printf("%02x", byte);
  std::printf("\n");
  std::fflush(stdout);
}
