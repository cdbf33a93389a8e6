// `updagent` with a test key provider, an AES-128-CFB decipher (OpenSSL) and
// a service body that tells the tests what it received.
// Settings:
//   TEST_KEY_CIPHERTEXT_BYTES  ciphertext length handed on (default 32), to reach the length checks
//   TEST_BODY_LOG              file that gets a line per body start: key matched or not, arguments
//   TEST_SERVICE_FAIL_TRIGGER  file whose appearance makes the body delete it and exit with code 1
//   TEST_PRINT_CWD             print the working directory once the command returned
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "test_cipher.h"
#include "updagent/main/entrypoint.h"

namespace {

using updagent::Bytes;
using updagent::testing::DecryptCfb;
using updagent::testing::EncryptCfb;
using updagent::testing::ProvideTestKey;

void Log(const std::string& line) {
  if (const char* path = std::getenv("TEST_BODY_LOG")) std::ofstream(path, std::ios::app) << line << '\n';
}

updagent::Error TestBody(const Bytes& key, const std::vector<std::string>& args, std::stop_token stop,
                         const std::function<void()>& ready) {
  const std::string& expected = updagent::testing::kDistributionKey;
  bool matches = key == Bytes(expected.begin(), expected.end());
  std::string line = "body pid=" + std::to_string(::getpid()) + " key=" + (matches ? "ok" : "mismatch") + " args=";
  for (const std::string& arg : args) line += "[" + arg + "]";
  Log(line);
  const char* trigger = std::getenv("TEST_SERVICE_FAIL_TRIGGER");
  ready();
  while (!stop.stop_requested()) {
    if (trigger && std::filesystem::remove(trigger)) std::_Exit(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return entry(argc, argv, ProvideTestKey, EncryptCfb, DecryptCfb);
  Bytes enciphered = updagent::GetEncryptedDistributionKey(ProvideTestKey);
  if (const char* bytes = std::getenv("TEST_KEY_CIPHERTEXT_BYTES")) enciphered.resize(16 + std::atoi(bytes));
  updagent::executeUpdagent(argv[1], enciphered, DecryptCfb, TestBody);
  if (std::getenv("TEST_PRINT_CWD")) std::printf("%s\n", std::filesystem::current_path().c_str());
  return 0;
}
