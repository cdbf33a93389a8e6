#include "packet_service_hooks.h"

#include <stdexcept>

#include "updagent/arvoclient/arvo_client.h"
#include "updagent/arvoservice/registration_service.h"
#include "updagent/clientinfo/clientinfo.h"
#include "updagent/tq_enrollment_sync/enrollment_sync_service.h"

namespace updagent {
namespace {

// The server client reads the station's registration through its own interface.
class RegistrationDetails final : public arvoclient::IRegistrationDetailsProvider {
 public:
  explicit RegistrationDetails(RegistrationServicePtr service) : service_(std::move(service)) {}
  std::string GetAgencyId() const override { return service_ ? service_->GetAgencyId() : ""; }
  std::string GetMachineCode() const override { return service_ ? service_->GetMachineCode() : ""; }
  std::string GetRegistrarId() const override { return service_ ? service_->GetRegistrarId() : ""; }
  std::string GetStationId() const override { return service_ ? service_->GetStationId() : ""; }
  bool IsRegistered() const override { return service_ && service_->IsRegistered(); }

 private:
  RegistrationServicePtr service_;
};

class ClientVersion final : public arvoclient::IClientVersionProvider {
 public:
  explicit ClientVersion(clientinfo::ClientVersionProvider* provider) : provider_(provider) {}
  Result<std::string> GetArvoVersion() override {
    if (!provider_) return Error("no client version provider");
    return provider_->GetArvoVersion();
  }

 private:
  clientinfo::ClientVersionProvider* provider_;
};

// The facade's answers in the local API's terms.
class PacketQueries final : public arvoserver::IEnrollmentSyncService {
 public:
  explicit PacketQueries(std::shared_ptr<tq_enrollment_sync::EnrollmentSyncService> facade)
      : facade_(std::move(facade)) {}

  arvoserver::PacketUploadActivity UploadActivity() override {
    const tq_enrollment_sync::UploadActivity activity = facade_->UploadActivity();
    return {activity.UploadPending, activity.UploadPendingForToday, named(activity.OldestUnUploadedPacket),
            named(activity.LastUploadedPacket)};
  }
  Result<std::string> LastPacketSignature() override {
    auto [signature, err] = facade_->LastPacketSignature();
    if (err) return err.AsError();
    return signature;
  }
  arvoserver::PacketStatusWiseSummary PacketStatusWiseSummary() override { return facade_->PacketStatusWiseSummary(); }
  std::vector<arvoserver::EnrollmentDetailsResponse> EnrollmentDetails(
      const arvoserver::EnrollmentDetailsRequest& request) override {
    return facade_->EnrollmentDetails(request);
  }

 private:
  static std::optional<arvoserver::ActivityPacket> named(const tq_enrollment_sync::ps::PacketPtr& packet) {
    if (!packet) return std::nullopt;
    return arvoserver::ActivityPacket{packet->Eid().Text(), packet->LastModified()};
  }

  std::shared_ptr<tq_enrollment_sync::EnrollmentSyncService> facade_;
};

}  // namespace

std::shared_ptr<arvoserver::IEnrollmentSyncService> PacketModuleQueries() {
  auto facade = tq_enrollment_sync::GetEnrollmentSyncService();
  if (!facade) return nullptr;
  return std::make_shared<PacketQueries>(std::move(facade));
}

void AddPacketServiceHooks(ServiceHooks& hooks) {
  hooks.createArvoClient = [](const ArvoClientInputs& inputs) -> Result<ArvoClientPtr> {
    return arvoclient::ArvoClient::GetInstance(
        inputs.httpClient, inputs.baseUrl,
        {std::make_shared<RegistrationDetails>(inputs.registrationDetails),
         std::make_shared<ClientVersion>(inputs.versionProvider)},
        inputs.logger);
  };
  hooks.packetModule = [](const std::string& rootDir, ArvoClientPtr client, RegistrationServicePtr registration,
                          std::shared_ptr<applogger::Logger> logger) {
    tq_enrollment_sync::Initialize(rootDir, std::move(client), std::make_shared<RegistrationDetails>(registration),
                                   std::move(logger));
    // Without a facade the body's guard runs Initialize and Start again after its wait.
    if (Error err = tq_enrollment_sync::Start()) throw std::runtime_error(err.Text());
  };
  hooks.stopPacketModule = tq_enrollment_sync::Stop;
}

}  // namespace updagent
