#include "updagent/arvoclient/arvo_client.h"
#include "updagent/arvoservice/registration_service.h"
#include "updagent/clientinfo/clientinfo.h"
#include "updagent/stationinfo/stationinfo.h"

namespace updagent::stationinfo {

namespace {

class ClientServer : public IStationInfoServer {
 public:
  explicit ClientServer(std::shared_ptr<arvoclient::ArvoClient> client) : client_(std::move(client)) {}
  bool IsOnline() const override { return client_ && client_->IsOnline(); }
  Error SendStationInfo(const apious::StationInfoRequest& request) const override {
    return client_->SendStationInfo(request);
  }

 private:
  std::shared_ptr<arvoclient::ArvoClient> client_;
};

class RegistrationView : public IRegistrationDetails {
 public:
  explicit RegistrationView(std::shared_ptr<arvoservice::RegistrationService> service) : service_(std::move(service)) {}
  std::string GetAgencyId() const override { return service_ ? service_->GetAgencyId() : ""; }
  std::string GetMachineCode() const override { return service_ ? service_->GetMachineCode() : ""; }
  std::string GetRegistrarId() const override { return service_ ? service_->GetRegistrarId() : ""; }
  std::string GetStationId() const override { return service_ ? service_->GetStationId() : ""; }
  bool IsRegistered() const override { return service_ && service_->IsRegistered(); }

 private:
  std::shared_ptr<arvoservice::RegistrationService> service_;
};

}  // namespace

std::function<void(std::stop_token)> startStationInfoService(
    std::shared_ptr<arvoclient::ArvoClient> client, std::shared_ptr<arvoservice::RegistrationService> registration) {
  return [client, registration](std::stop_token stop) {
    ClientServer server(client);
    ReportSources sources{std::make_shared<RegistrationView>(registration),
                          [] { return clientinfo::GetClientVersionProviderInstance().GetArvoVersion(); },
                          platform::sysinfo::SystemFacts()};
    RunStationInfoService(server, sources, RealReportClock(), stop);
  };
}

}  // namespace updagent::stationinfo
