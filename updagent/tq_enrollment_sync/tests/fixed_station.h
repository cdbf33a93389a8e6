// A registered station with fixed details and client version, for programs
// that run the packet services outside the test fixtures.
#pragma once

#include <string>

#include "updagent/arvoclient/arvo_client.h"
#include "updagent/tq_enrollment_sync/ps/packet_store.h"

namespace updagent::tq_enrollment_sync::testing {

class FixedRegistration final : public arvoclient::IRegistrationDetailsProvider,
                                public ps::IRegistrationDetailsProvider {
 public:
  std::string GetAgencyId() const override { return "A1"; }
  std::string GetMachineCode() const override { return "M1"; }
  std::string GetRegistrarId() const override { return "R1"; }
  std::string GetStationId() const override { return "S1"; }
  bool IsRegistered() const override { return true; }
  std::string GetAgencyId() override { return "A1"; }
  std::string GetStationId() override { return "S1"; }
};

class FixedVersion final : public arvoclient::IClientVersionProvider {
 public:
  Result<std::string> GetArvoVersion() override { return std::string("1.2.3-45"); }
};

}  // namespace updagent::tq_enrollment_sync::testing
