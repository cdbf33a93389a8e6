// The status service: pages through the processing-status changes the server
// reports since a cursor (a time and an EID) and stores each packet's status;
// in idle cycles it also does the housekeeping: asks for packets to upload
// again, reports skipped packets and asks for statuses that have not changed
// for a while. One task runs Start; the store and client lock internally.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "updagent/arvoclient/arvo_client.h"
#include "updagent/tq_enrollment_sync/config/env_config.h"
#include "updagent/tq_enrollment_sync/process/sleeper.h"
#include "updagent/tq_enrollment_sync/ps/packet_store.h"

namespace updagent::tq_enrollment_sync::process {

inline constexpr std::string_view kPacketMissingFromClientText = "packet not found in packets-auto folder";

class PacketStatusService {
 public:
  static constexpr std::chrono::seconds kPageWait{15};
  static constexpr std::chrono::seconds kNotReadyWait{15};
  static constexpr int kIdleCyclesPerHousekeeping = 4;

  PacketStatusService(ps::PacketStore& packetStore, std::shared_ptr<const arvoclient::ArvoClient> arvoClient,
                      config::EnvConfig conf,
                      std::shared_ptr<const arvoclient::IRegistrationDetailsProvider> registrationDetails);

  // Runs the loop; returns only when a wait of `sleep` is stopped.
  void Start(const Sleeper& sleep);

 private:
  struct Cursor {
    std::optional<format::Time> time;
    std::string eid;
  };

  Cursor fetchPacketProcessingStatusChangesFrom(const Cursor& from);
  void saveStatuses(const apienrolmentstatus::StatusResponse& response, const std::string& requestId,
                    std::string_view event);
  ps::Eid fetchPacketProcessingStatusByEids(const ps::Eid& start);
  void markEidsWithoutStatusChangeAsChecked(const std::vector<ps::Eid>& eids,
                                            const apienrolmentstatus::StatusResponse& response,
                                            const std::string& requestId, std::string_view event);
  std::vector<ps::Eid> remediate();
  void reportSkippedPackets(const std::vector<ps::Eid>& missing);
  std::vector<apienrolment::SkippedEid> getSkippedEids();

  ps::PacketStore& packetStore_;
  std::shared_ptr<const arvoclient::ArvoClient> arvoClient_;
  config::EnvConfig conf_;
  std::shared_ptr<const arvoclient::IRegistrationDetailsProvider> registrationDetails_;
  std::string agencyId_;
  std::string stationId_;
};

// True when exactly one time is present, or both are and differ as instants.
bool isTimeChanged(const std::optional<format::Time>& a, const std::optional<format::Time>& b);
bool shouldQueryNextPage(const std::string& nextEid, const std::string& cursorEid,
                         const std::optional<format::Time>& nextTime, const std::optional<format::Time>& cursorTime);
// "2006-01-02 15:04:05.999999999 -0700 UTC": the default text form and the zone's name.
std::string TimeText(const std::optional<format::Time>& time);

}  // namespace updagent::tq_enrollment_sync::process
