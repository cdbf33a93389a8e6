#include <cctype>

#include "updagent/main/entrypoint.h"
#include "updagent/win_svc/fatal.h"

namespace updagent {
namespace {

constexpr std::size_t kIvSize = 16;

std::string LowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

}  // namespace

void executeUpdagent(std::string_view serviceCommand, const std::optional<Bytes>& encipheredKey,
                     CipherFn decryptFn, const win_svc::ServiceFunction& serviceFunction) {
  if (serviceCommand.empty()) usage("no command specified");
  Bytes distributionKey;
  if (encipheredKey) {
    std::size_t ivSize = std::min(kIvSize, encipheredKey->size());
    Bytes iv(encipheredKey->begin(), encipheredKey->begin() + static_cast<std::ptrdiff_t>(ivSize));
    Bytes cipherText(encipheredKey->begin() + static_cast<std::ptrdiff_t>(ivSize), encipheredKey->end());
    Result<Bytes> key = Decrypt(iv, cipherText, decryptFn);
    if (!key.ok()) Fatal("Error in decrypting distribution key " + key.error().Text() + "\n");
    distributionKey = std::move(*key);
  }
  std::string command = LowerCase(serviceCommand);
  if (Error error = initialise()) Fatal("failed to " + command + " " + kServiceName + ": " + error.Text());
  if (Error error = executeCommand(command, kServiceName, kServiceDisplayName, distributionKey, serviceFunction)) {
    Fatal("failed to " + command + " " + kServiceName + ": " + error.Text());
  }
}

}  // namespace updagent

extern "C" {

void ExecuteUpdagentOnWindows(const char* serviceCommand, DistributionKeyFn cDistributionKeyFn,
                              CipherFn cDecryptFn) {
  using namespace updagent;
  // The usage comes before the key is touched.
  if (!serviceCommand || !*serviceCommand) usage("no command specified");
  std::optional<Bytes> encipheredKey;
  if (cDistributionKeyFn) encipheredKey = GetEncryptedDistributionKey(cDistributionKeyFn);
  executeUpdagent(serviceCommand, encipheredKey, cDecryptFn, defaultServiceFunction());
}

std::int32_t entry(int argc, char** argv, DistributionKeyFn distFn, CipherFn /*encryptFn*/, CipherFn decryptFn) {
  if (argc > 1) ExecuteUpdagentOnWindows(argv[1], distFn, decryptFn);
  return 0;
}
}
