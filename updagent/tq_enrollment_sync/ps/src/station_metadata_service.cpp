// The station store's sealed packet metadata, handed over as the packet's metadata record.
#include <mutex>

#include "updagent/arvoservice/arvoservice.h"
#include "updagent/arvostore/arvo_store.h"
#include "updagent/tq_enrollment_sync/ps/metadata_service.h"

namespace updagent::tq_enrollment_sync::ps {
namespace {

std::mutex serviceMutex;
std::shared_ptr<PacketStoreService> packetStoreService;

apienrolment::Metadata fromStationRecord(const model::Metadata& sealed) {
  apienrolment::Metadata out;
  const auto& station = sealed.Station;
  out.Station = {station.RegistrarId,      station.AgencyCode,         station.StationNo,
                 station.MachineCode,      station.RegistrationSequenceNumber,
                 station.ApplicationVersion, station.ClientType,       station.ReleaseVersion};
  const auto& session = sealed.Session;
  out.Session = {session.SessionId, session.OperatorId, session.Latitude, session.Longitude, session.Altitude};
  const auto& in = sealed.Enrollment;
  auto& enrolment = out.Enrolment;
  enrolment.Eid = in.Eid;
  enrolment.AppointmentId = in.AppointmentId;
  enrolment.EnrolmentType = in.EnrollmentType;
  enrolment.Mobile = in.Mobile.value;
  enrolment.IsdCode = in.IsdCode.value;
  enrolment.EmailId = in.EmailId.value;
  enrolment.CreateTimestamp = in.CreateTimestamp;
  enrolment.SupervisorId = in.SuperVisorId.value;
  enrolment.IntroducerId = in.IntroducerId.value;
  enrolment.SequenceNo = in.SequenceNo;
  enrolment.BiometricException = in.BiometricException;
  enrolment.LanguageCode = in.LanguageCode;
  enrolment.ResidentName = in.ResidentName.value;
  enrolment.NPRNumber = in.NprNumber.value;
  enrolment.IsNRIEnrollment = in.IsNriEnrollment;
  enrolment.IsBiometricsMandatory = in.IsBioMetricsMandatory;
  enrolment.Amount = in.Amount;
  enrolment.GSTCharged = in.GstCharged;
  enrolment.TotalAmountCharged = in.TotalAmountCharged;
  enrolment.PacketHash = in.PacketHash;
  enrolment.UpdatedBitValues = in.UpdatedBitValues;
  const auto& status = sealed.PktStatus;
  out.PacketStatus.Status = status.Status;
  out.PacketStatus.Actor = status.Actor;
  out.PacketStatus.PacketSize = status.PacketSize;
  out.PacketStatus.LocationCode = status.LocationCode;
  out.PacketStatus.Date = status.Date;
  out.PacketStatus.PacketVerifyType = status.PacketVerifyType;
  out.SecurityParameters.Id = sealed.SecurityParameters.Id;
  return out;
}

class StationPacketStoreService final : public PacketStoreService {
 public:
  explicit StationPacketStoreService(arvoservice::StationStore& store) : store_(store) {}

  Error GetMetadata(const std::string& eid, PacketMetadataFile& metadata) override {
    // The station store answers a missing record with a failure of its own kind;
    // it is the same situation as a record none of whose copies can be read.
    if (!store_.Store().FileExists(arvoservice::GetMetadataPath(eid))) {
      return Error("file not present", std::string(FileNotFoundErr));
    }
    auto record = store_.PacketStore().GetMetadata(eid);
    if (!record.ok()) {
      if (record.error().ShortName() == arvostore::FileNotFoundErr) {
        return Error(record.error().Text(), std::string(FileNotFoundErr));
      }
      return record.error();
    }
    const model::PacketMetadata& sealed = **record;
    metadata.Version = sealed.Version;
    metadata.PacketSignature = sealed.PacketSignature;
    metadata.PacketSequenceSignature = sealed.PacketSequenceSignature;
    metadata.Metadata = fromStationRecord(sealed.Metadata);
    return {};
  }

 private:
  arvoservice::StationStore& store_;
};

}  // namespace

void SetPacketStoreService(std::shared_ptr<PacketStoreService> service) {
  std::lock_guard lock(serviceMutex);
  packetStoreService = std::move(service);
}

std::shared_ptr<PacketStoreService> GetPacketStoreService() {
  std::lock_guard lock(serviceMutex);
  return packetStoreService;
}

std::shared_ptr<PacketStoreService> NewStationPacketStoreService(arvoservice::StationStore& store) {
  return std::make_shared<StationPacketStoreService>(store);
}

}  // namespace updagent::tq_enrollment_sync::ps
