#include "updagent/constant/constant.h"

#include <array>
#include <cstdio>
#include <cstdlib>

#include "constants_json.h"
#include "updagent/constant/filepath.h"
#include "updagent/constant/osfile.h"
#include "updagent/jsonkit/json.h"

namespace updagent::constant {
namespace {

template <std::size_t N>
constexpr std::array<char, (N + 1) / 3 * 4 + 1> ToBase64(const char (&text)[N]) {
  constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::array<char, (N + 1) / 3 * 4 + 1> out{};
  std::size_t o = 0;
  for (std::size_t i = 0; i < N - 1; i += 3) {
    unsigned v = static_cast<unsigned char>(text[i]) << 16;
    if (i + 1 < N - 1) v |= static_cast<unsigned char>(text[i + 1]) << 8;
    if (i + 2 < N - 1) v |= static_cast<unsigned char>(text[i + 2]);
    out[o++] = kAlphabet[(v >> 18) & 63];
    out[o++] = kAlphabet[(v >> 12) & 63];
    out[o++] = i + 1 < N - 1 ? kAlphabet[(v >> 6) & 63] : '=';
    out[o++] = i + 2 < N - 1 ? kAlphabet[v & 63] : '=';
  }
  return out;
}

// The program carries the record as base64 text only.
constexpr auto kConstantsBase64 = ToBase64(generated::kConstantsJson);

const jsonkit::Json& Constants() {
  static const jsonkit::Json constants = [] {
    auto text = jsonkit::DecodeBase64(kConstantsBase64.data());
    auto json = text.ok() ? jsonkit::Parse(*text) : Result<jsonkit::Json>(text.error());
    if (!json.ok()) {
      std::fprintf(stderr, "built-in constants are damaged: %s\n", json.error().Text().c_str());
      std::abort();
    }
    return *json;
  }();
  return constants;
}

}  // namespace

std::string ConfigFilePath() { return Constants()["ConfigFilePath"].get<std::string>(); }
std::int64_t ControlServiceSleepms() { return Constants()["ControlServiceSleepms"].get<std::int64_t>(); }
std::string DefaultAppConfig() { return Constants()["DefaultAppConfig"].dump(); }
std::int64_t DesyncNoOfWorkers() { return Constants()["DesyncNoOfWorkers"].get<std::int64_t>(); }
std::int64_t HTTPClientTimeoutSecs() { return Constants()["HTTPClientTimeoutSecs"].get<std::int64_t>(); }
std::string IndexFileExtension() { return Constants()["IndexFileExtension"].get<std::string>(); }
std::string StringEmpty() { return Constants()["StringEmpty"].get<std::string>(); }
std::string DefaultLoggerConfig() { return Constants()["DefaultLoggerConfig"].dump(); }

std::string ClientDirFromConfig(const std::string& configText) {
  auto json = jsonkit::Parse(configText);
  if (!json.ok() || !json->is_object()) return "..";
  auto it = json->find("varnelEnrollmentClientDir");
  if (it == json->end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return "..";
  return it->get<std::string>();
}

DefaultPaths MakeDefaultPaths(const std::string& clientDir) {
  return DefaultPaths{
      JoinPath({clientDir, "seed"}),
      JoinPath({clientDir, "conf", "connect.type"}),
      JoinPath({clientDir, "conf", "saved.dat"}),
      JoinPath({clientDir, "conf", "proxy.properties"}),
      JoinPath({clientDir, "svc-logs", "tarnwick.log"}),
      JoinPath({clientDir, "svc-logs", "tarnwick-error.log"}),
      JoinPath({clientDir, "version"}),
  };
}

const DefaultPaths& GetDefaultPaths() {
  static const DefaultPaths paths = [] {
    auto text = ReadFile(ConfigFilePath(), kMaxConfigFileBytes);
    return MakeDefaultPaths(ClientDirFromConfig(text.ok() ? *text : DefaultAppConfig()));
  }();
  return paths;
}

}  // namespace updagent::constant
