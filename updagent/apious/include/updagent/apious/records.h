// The update service's records of the server API: the update metadata answer
// and the station hardware report.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "updagent/error.h"
#include "updagent/format/record.h"
#include "updagent/neturl/url.h"

namespace updagent::apious {

// The announced update. Locations are relative to the update service's base
// URL until UpdateURLs makes them absolute.
struct Metadata {
  std::string IndexServerURL;
  std::string ChunkServerURL;
  std::string ChunkDownloadWaitTime;  // seconds as decimal text; may be empty

  // Joins each location with the base URL's path (one slash between, dot
  // segments and duplicate slashes removed) and replaces it with the whole
  // URL's text, the base URL's query kept.
  void UpdateURLs(const neturl::Url& baseUrl);

  static constexpr auto JsonFields() {
    using format::Field;
    return std::make_tuple(Field("indexUrl", &Metadata::IndexServerURL),
                           Field("chunkServerUrl", &Metadata::ChunkServerURL),
                           Field("chunkDownloadWaitTime", &Metadata::ChunkDownloadWaitTime));
  }
};

struct UpdateResponse {
  apious::Metadata Metadata;
  std::optional<std::vector<std::string>> Error;

  static constexpr auto JsonFields() {
    using format::Field;
    return std::make_tuple(Field("metadata", &UpdateResponse::Metadata), Field("Error", &UpdateResponse::Error));
  }
};

struct TpmInfo {
  bool Present = false;
  std::string Version;
  std::string Manufacturer;

  static constexpr auto JsonFields() {
    using format::Field;
    return std::make_tuple(Field("Present", &TpmInfo::Present), Field("Version", &TpmInfo::Version),
                           Field("Manufacturer", &TpmInfo::Manufacturer));
  }
};

struct StationInfoRequest {
  std::string RegistrarId;
  std::string EnrollmentAgencyId;
  std::string StationId;
  std::string ClientVersion;
  std::string MachineCode;
  std::string Os;
  std::string Platform;
  std::string PlatformVersion;
  std::string Architecture;
  std::string Ram;
  std::string CpuModel;
  TpmInfo Tpm;

  static constexpr auto JsonFields() {
    using format::Field;
    using S = StationInfoRequest;
    return std::make_tuple(Field("RegistrarId", &S::RegistrarId), Field("EnrollmentAgencyId", &S::EnrollmentAgencyId),
                           Field("StationId", &S::StationId), Field("ClientVersion", &S::ClientVersion),
                           Field("MachineCode", &S::MachineCode), Field("Os", &S::Os), Field("Platform", &S::Platform),
                           Field("PlatformVersion", &S::PlatformVersion), Field("Architecture", &S::Architecture),
                           Field("Ram", &S::Ram), Field("CpuModel", &S::CpuModel), Field("Tpm", &S::Tpm));
  }
};

// Slash-separated path joining: the parts joined by one slash, then cleaned
// (duplicate slashes, "." and ".." segments removed; rooted paths stay rooted).
std::string JoinPath(std::string_view base, std::string_view element);

}  // namespace updagent::apious
