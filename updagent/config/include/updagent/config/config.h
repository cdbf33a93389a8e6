// The service's configuration record (`config.json`, or the built-in copy
// when the file cannot be read), the station's system facts, and the reader
// of ".properties" files. GetParameters and GetSystemInfo are safe for
// concurrent use; an AppConfig value is a plain copy.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "updagent/constant/constant.h"
#include "updagent/error.h"
#include "updagent/format/record.h"

namespace updagent::config {

struct AppConfig {
  std::string SeedDirPath;
  std::string ConnectTypeFilePath;
  std::string VarnelEnrollmentClientDir;
  std::string ServerBaseURLWL;
  std::string ServerBaseURLNWL;
  std::string ClientDetailsFilePath;
  std::int64_t PollingTimeMilliseconds = 0;
  std::string LoggingConfigurationFilePath;
  std::int64_t MaxIndexDownloadStartDelayMinutes = 0;
  std::int64_t MaxChunkDownloadStartDelayMinutes = 0;
  std::string ProxyPropertyFilePath;
  std::string ProxyScheme;
  bool isNonWhiteListed = false;  // from connect.type, never from JSON
  std::string PacketMetadataSyncURL;
  std::int32_t PacketSyncFileScanInterval = 0;
  std::int32_t PacketStatusSyncInterval = 0;
  // Settings of this service beside the record's own (absent: defaults).
  std::int64_t MaxServerAnswerBytes = 0;               // 0: the HTTP client's default cap
  std::vector<std::string> LocalApiAllowedOrigins;     // web origins whose pages may call the local API

  // ServerBaseURLNWL for a non-whitelisted station, else ServerBaseURLWL.
  std::string ServerBaseURL() const;
  // Sets the non-whitelisted flag when the file holds exactly "nwl"; a file
  // that cannot be read leaves it clear and returns the read error.
  Error SetConnectionType(const std::string& filePath);

  static constexpr auto JsonFields() {
    using format::Field;
    using C = AppConfig;
    return std::make_tuple(
        Field("seedDirPath", &C::SeedDirPath), Field("connectTypeFilePath", &C::ConnectTypeFilePath),
        Field("varnelEnrollmentClientDir", &C::VarnelEnrollmentClientDir),
        Field("serverBaseURLWL", &C::ServerBaseURLWL), Field("serverBaseURLNWL", &C::ServerBaseURLNWL),
        Field("clientDetailsFilePath", &C::ClientDetailsFilePath),
        Field("pollingTimeMilliseconds", &C::PollingTimeMilliseconds),
        Field("loggingConfigurationFilePath", &C::LoggingConfigurationFilePath),
        Field("maxIndexDownloadStartDelayMinutes", &C::MaxIndexDownloadStartDelayMinutes),
        Field("maxChunkDownloadStartDelayMinutes", &C::MaxChunkDownloadStartDelayMinutes),
        Field("proxyPropertyFilePath", &C::ProxyPropertyFilePath), Field("proxyScheme", &C::ProxyScheme),
        Field("packetMetadataSyncURL", &C::PacketMetadataSyncURL),
        Field("packetSyncFileScanIntervalSecs", &C::PacketSyncFileScanInterval),
        Field("packetStatusSyncIntervalSecs", &C::PacketStatusSyncInterval),
        Field("maxServerAnswerBytes", &C::MaxServerAnswerBytes),
        Field("localApiAllowedOrigins", &C::LocalApiAllowedOrigins));
  }
};

// The polling time of the built-in configuration.
std::int64_t DefaultPollingTimeMilliseconds();

// A copy of the configuration, read once from ConfigFilePath() and kept; on
// failure an empty record and the error (the next call tries again).
Result<AppConfig> GetParameters();

// Reads the configuration file at `filePath` (the built-in configuration when
// it cannot be read; no merging), then puts the default paths in and reads
// the connection type.
Result<AppConfig> ReadAppConfig(const std::string& filePath, const constant::DefaultPaths& paths);

struct SystemInfo {
  std::string Arch;  // "64", "32", or empty when the system gave no answer
  std::string Os;    // always "windows": the server knows stations by that name
  std::string Platform;
  std::string PlatformVersion;
};
const SystemInfo& GetSystemInfo();

// key=value lines; blanks around key and value dropped; lines without "=" or
// with an empty key skipped; a later key replaces an earlier one. An empty
// path gives an empty map.
Result<std::map<std::string, std::string>> ReadPropertiesFile(const std::string& filename);

}  // namespace updagent::config
