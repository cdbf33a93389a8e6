// `entry` of the start-up probe: lists its arguments, checks that the key
// provider and the decipher function give the distribution key of the file
// named by argv[1], and returns argv[2] as its result.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "key_file.h"
#include "launcher/startup.h"

namespace {

bool opensToKeyFile(const char* keyFile, DistributionKeyFn distFn, CipherFn decryptFn) {
  std::uint8_t enciphered[48];
  distFn(enciphered);
  std::uint8_t key[32];
  decryptFn(enciphered, enciphered + 16, sizeof(key), key);
  const auto expected = launcher::cipher::generator::readKeyFile(keyFile);
  return std::equal(expected.begin(), expected.end(), key);
}

bool roundTrips(CipherFn encryptFn, CipherFn decryptFn) {
  const std::uint8_t iv[16] = {1, 2, 3};
  const char text[] = "a message of more than one block";
  std::uint8_t enciphered[sizeof(text)];
  std::uint8_t deciphered[sizeof(text)];
  encryptFn(iv, reinterpret_cast<const std::uint8_t*>(text), sizeof(text), enciphered);
  decryptFn(iv, enciphered, sizeof(text), deciphered);
  return std::memcmp(text, enciphered, sizeof(text)) != 0 &&
         std::memcmp(text, deciphered, sizeof(text)) == 0;
}

}  // namespace

extern "C" std::int32_t entry(int argc, char** argv, DistributionKeyFn distFn, CipherFn encryptFn,
                              CipherFn decryptFn) {
  std::printf("\nentry:");
  for (int i = 1; i < argc; ++i) std::printf(" [%s]", argv[i]);
  std::printf("\n");
  if (argc < 3) return 0;
  std::printf("key %s\n", opensToKeyFile(argv[1], distFn, decryptFn) ? "opens" : "differs");
  std::printf("cipher %s\n", roundTrips(encryptFn, decryptFn) ? "round-trips" : "fails");
  return std::atoi(argv[2]);
}
