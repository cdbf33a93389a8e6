#include <cctype>

#include "updagent/applogger/applogger.h"
#include "updagent/format/sprintf.h"
#include "updagent/stationinfo/stationinfo.h"

namespace updagent::stationinfo {

namespace {

struct HostInfo {
  std::string architecture, os, platform, platformVersion;
};

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

HostInfo getHostInfo(const platform::sysinfo::SystemFacts& facts) {
  std::optional<platform::sysinfo::OsFacts> os = facts.os();
  if (!os) {
    applogger::Error(format::Sprintf("error getting os information. %v", Error("operating system facts unreadable")));
    return {};
  }
  return {os->machine, Lower(os->kernelName), os->prettyName, os->kernelRelease};
}

apious::TpmInfo getTpmInfo(const platform::sysinfo::SystemFacts& facts) {
  platform::sysinfo::TpmFacts tpm = facts.tpm();
  return {tpm.present, tpm.version, tpm.manufacturer};
}

}  // namespace

std::string getRamSize(const platform::sysinfo::SystemFacts& facts) {
  std::optional<platform::sysinfo::MemoryFacts> memory = facts.memory();
  if (!memory) {
    applogger::Error(format::Sprintf("error getting ram info. %v", Error("memory facts unreadable")));
    return "";
  }
  return format::Sprintf("%.3f GB", static_cast<double>(memory->totalBytes) / 1073741824.0);
}

std::string getCpuName(const platform::sysinfo::SystemFacts& facts) {
  std::vector<platform::sysinfo::ProcessorFacts> processors = facts.processors();
  if (processors.empty()) {
    applogger::Error(format::Sprintf("error getting cpu info. %v", Error("no processor listed")));
    return "";
  }
  return processors.front().name;
}

apious::StationInfoRequest formStationInfoRequest(const ReportSources& sources, const std::string& clientVersion) {
  apious::StationInfoRequest request;
  request.Ram = getRamSize(sources.facts);
  request.CpuModel = getCpuName(sources.facts);
  HostInfo host = getHostInfo(sources.facts);
  request.Tpm = getTpmInfo(sources.facts);
  request.RegistrarId = sources.registration->GetRegistrarId();
  request.EnrollmentAgencyId = sources.registration->GetAgencyId();
  request.StationId = sources.registration->GetStationId();
  request.MachineCode = sources.registration->GetMachineCode();
  request.ClientVersion = clientVersion;
  request.Os = host.os;
  request.Platform = host.platform;
  request.PlatformVersion = host.platformVersion;
  request.Architecture = host.architecture;
  return request;
}

Error SendStationInfo(const IStationInfoServer& server, const ReportSources& sources) {
  Result<std::string> version = sources.clientVersion();
  if (!version.ok()) return version.error();
  return server.SendStationInfo(formStationInfoRequest(sources, *version));
}

}  // namespace updagent::stationinfo
