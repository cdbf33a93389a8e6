// The update service's root package: the program entry, the distribution key
// and the command words. `entry` (launcher/startup.h) hands the first command
// word, the key provider and the decipher function to ExecuteUpdagentOnWindows,
// which deciphers the key, moves into the program's folder and runs the command.
//
// These functions run once, on the program's main thread; usage and the
// fatal paths end the process.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/startup.h"
#include "updagent/error.h"
#include "updagent/win_svc/win_svc.h"

extern "C" {
// `serviceCommand`: the caller's text (read, not freed). `cDistributionKeyFn`
// may be null (the key is then empty); when it is given, `cDecryptFn` is too.
void ExecuteUpdagentOnWindows(const char* serviceCommand, DistributionKeyFn cDistributionKeyFn, CipherFn cDecryptFn);
}

namespace updagent {

using Bytes = win_svc::Bytes;

inline constexpr const char* kServiceName = "tesvc";
inline constexpr const char* kServiceDisplayName = "Varnel Quenby";

// The 48 enciphered bytes of the distribution key (initialisation vector, ciphertext).
Bytes GetEncryptedDistributionKey(DistributionKeyFn externDistributionKeyFn);
// The decipherment of `cipherText` (a multiple of 16 bytes, at least 16).
Result<Bytes> Decrypt(const Bytes& iv, const Bytes& cipherText, CipherFn externDecrypt);
// Makes the program's folder the working directory.
Error initialise();

// The callbacks are called only through these.
void decrypt_bridge(CipherFn fn, const std::uint8_t* iv, const std::uint8_t* c, std::uint32_t len, std::uint8_t* m);
void encrypt_bridge(CipherFn fn, const std::uint8_t* iv, const std::uint8_t* m, std::uint32_t len, std::uint8_t* c);
void distributionkey_bridge(DistributionKeyFn f, std::uint8_t* retkey);

// The body `daemon` runs: runService.
win_svc::ServiceFunction defaultServiceFunction();
// The service body (src/service_body.cpp).
Error runService(const Bytes& distributionKey, const std::vector<std::string>& args, std::stop_token stop,
                 const std::function<void()>& ready);

// Runs the command word (already in lower case) on the service `svcName`.
Error executeCommand(const std::string& serviceCommand, const std::string& svcName,
                     const std::string& svcDisplayName, const Bytes& distributionKey,
                     const win_svc::ServiceFunction& serviceFunction = defaultServiceFunction());
// Writes the usage text with `errmsg` to standard error and exits with code 2.
[[noreturn]] void usage(const std::string& errmsg);

// ExecuteUpdagentOnWindows once the enciphered key is fetched (none without a
// key provider), with the service body to run.
void executeUpdagent(std::string_view serviceCommand, const std::optional<Bytes>& encipheredKey,
                     CipherFn decryptFn, const win_svc::ServiceFunction& serviceFunction);

// The program's path: the first word of the process command line.
std::string programPath();

}  // namespace updagent
