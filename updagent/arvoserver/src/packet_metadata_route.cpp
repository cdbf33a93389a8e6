// "/updagent/packet/metadata/v2": the sealed metadata and the approved status of
// the packet that the enrolment client is finishing.
#include "approved_status.h"
#include "field_copy.h"
#include "handler_kit.h"
#include "updagent/api/packet_metadata.h"
#include "updagent/arvoservice/station_services.h"
#include "updagent/model/packet_metadata.h"

namespace updagent::arvoserver {
namespace {

constexpr const char* kMetadataVersion = "2.0";

model::Enrollment getEnrolment(const api::Enrolment& in) {
  model::Enrollment out;
  out.Eid = in.Eid.value_or("");
  out.AppointmentId = in.AppointmentId;
  out.EnrollmentType = in.EnrolmentType.value_or("");
  out.Mobile.value = in.Mobile;
  out.IsdCode.value = in.IsdCode;
  out.EmailId.value = in.EmailId;
  out.CreateTimestamp = in.CreateTimestamp;
  out.SuperVisorId.value = in.SupervisorId;
  out.IntroducerId.value = in.IntroducerId;
  out.SequenceNo = in.SequenceNo;
  out.BiometricException = in.BiometricException;
  out.LanguageCode = in.LanguageCode;
  out.PacketHash = in.PacketHash;
  out.ResidentName.value = in.ResidentName;
  out.NprNumber.value = in.NprNumber;
  out.IsNriEnrollment = in.IsNriEnrollment;
  out.IsBioMetricsMandatory = in.IsBioMetricsMandatory;
  out.Amount = in.Amount;
  out.GstCharged = in.GstCharged;
  out.TotalAmountCharged = in.TotalAmountCharged;
  out.UpdatedBitValues = in.UpdatedBitValues;
  return out;
}

model::Metadata getMetadata(const api::Metadata& in) {
  model::Metadata out;
  if (in.Station) CopyFields(*in.Station, out.Station);
  if (in.Session) {
    out.Session.OperatorId = in.Session->OperatorId;
    out.Session.SessionId = in.Session->SessionId;
    out.Session.Latitude = in.Session->Latitude;
    out.Session.Altitude = in.Session->Altitude;
    out.Session.Longitude = in.Session->Longitude;
  }
  if (in.Enrolment) out.Enrollment = getEnrolment(*in.Enrolment);
  if (in.PktStatus) {
    out.PktStatus.Status = in.PktStatus->Status.value_or("");
    out.PktStatus.Actor = in.PktStatus->Actor;
    out.PktStatus.PacketSize = in.PktStatus->PacketSize;
    out.PktStatus.LocationCode = in.PktStatus->LocationCode;
    out.PktStatus.Date = in.PktStatus->Date;
    out.PktStatus.PacketVerifyType = in.PktStatus->PacketVerifyType.value_or("");
  }
  if (in.SecurityParameters) out.SecurityParameters.Id = in.SecurityParameters->Id;
  return out;
}

}  // namespace

RouteHandler ArvoServer::HandlePacketMetadataWrite() {
  return [this](const Request& request, Reply& reply) {
    if (request.method != "POST") return;  // ignored, answered 200
    if (request.bodyError) {
      return Fail(reply, kBadRequest, "error reading packet metadata request body: %s", request.bodyError);
    }
    api::MetadataEnvelope envelope;
    if (Error error = Decode(request.body, envelope)) {
      return Fail(reply, kBadRequest, "error unmarshaling packet metadata request body: %s", error);
    }
    if (!envelope.Metadata || !envelope.Metadata->Enrolment || !envelope.Metadata->Enrolment->Eid) {
      return Fail(reply, kBadRequest, "eid not found in request body");
    }
    auto record = model::NewTempPacketMetadata();
    record->Version = kMetadataVersion;
    record->PacketSignature = envelope.PacketSignature;
    record->PacketSequenceSignature = envelope.PacketSequenceSignature;
    record->Metadata = getMetadata(*envelope.Metadata);
    if (Error error = packetService_.CreateMetadata(record)) {
      return Fail(reply, kInternalError, "error storing packet metadata in tmp dir: %s", error);
    }
    if (Error error = CreateApprovedPacketStatusJson(*options_.fileSystem, packetService_.GetTmpDirPath())) {
      Fail(reply, kInternalError, "unable to create packet status json: %s", error);
    }
    applogger::Info(format::Sprintf("written packet metadata file succefully in tmp dir for eid %s",
                                    *envelope.Metadata->Enrolment->Eid));
  };
}

}  // namespace updagent::arvoserver
