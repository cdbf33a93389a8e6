// The routes that answer from the packet sync module and the network monitor.
#include "handler_kit.h"
#include "query.h"
#include "updagent/api/status.h"
#include "updagent/arvoservice/station_services.h"

namespace updagent::arvoserver {
namespace {

constexpr std::string_view kWrongQueryMethod = "arvo server: invalid request method: %s";
constexpr std::string_view kModuleNotReady = "arvo server: auto sync upload service is not ready";

// RFC 3339 to the second, in the time's own zone.
std::string SecondsText(const format::Time& time) {
  return format::Time::FromUnix(time.UnixSeconds(), 0, time.OffsetSeconds()).FormatRFC3339Nano();
}

api::UploadActivity ToApi(const PacketUploadActivity& activity) {
  api::UploadActivity out;
  out.PendingUploadCount = activity.UploadPending;
  out.PendingUploadCountForToday = activity.UploadPendingForToday;
  if (activity.LastUploadedPacket) {
    out.LastUploadedPacketEid = activity.LastUploadedPacket->Eid;
    out.LastUploadedPacketTime = SecondsText(activity.LastUploadedPacket->LastModified);
  }
  if (activity.OldestUnUploadedPacket) out.OldestUnUploadedPacketEid = activity.OldestUnUploadedPacket->Eid;
  return out;
}

EnrollmentDetailsRequest DetailsRequest(const Query& query) {
  EnrollmentDetailsRequest request;
  auto keys = query.Values("searchKey");
  if (!keys.empty()) {
    request.SearchKey = keys.front();
    request.SearchValues = query.Values("searchValue");
  }
  return request;
}

}  // namespace

RouteHandler ArvoServer::HandlePing() {
  return [monitor = options_.networkMonitor](const Request& request, Reply& reply) {
    if (request.method != "GET") return Fail(reply, kBadRequest, kWrongQueryMethod, request.method);
    auto network = monitor();
    if (!network) return Fail(reply, kInternalError, "arvo server: network monitor is not ready");
    const NetworkReading reading = network->Read();
    api::PingResponse answer{{reading.online, reading.lastUpdated ? SecondsText(*reading.lastUpdated) : ""}};
    if (AnswerJson(reply, answer, "arvo server: error marshaling ping response: %s")) {
      reply.written =
          LogWrite("arvo server: error writing ping response: %s", "arvo server: network status ping call is successful");
    }
  };
}

RouteHandler ArvoServer::HandleUploadActivity() {
  return [module = options_.packetModule](const Request& request, Reply& reply) {
    if (request.method != "GET") return Fail(reply, kBadRequest, kWrongQueryMethod, request.method);
    auto facade = module();
    if (!facade) return Fail(reply, kInternalError, kModuleNotReady);
    api::UploadActivityResponse answer{ToApi(facade->UploadActivity())};
    if (AnswerJson(reply, answer, "arvo server: error marshaling upload activity response: %s")) {
      reply.written = LogWrite("arvo server: error writing upload activity response: %s",
                               "arvo server: upload activity call is successful");
    }
  };
}

RouteHandler ArvoServer::HandleLastPacketSignature() {
  return [module = options_.packetModule](const Request& request, Reply& reply) {
    if (request.method != "GET") return Fail(reply, kBadRequest, kWrongQueryMethod, request.method);
    auto facade = module();
    if (!facade) return Fail(reply, kInternalError, kModuleNotReady);
    auto signature = facade->LastPacketSignature();
    if (!signature.ok()) {
      return Fail(reply, kInternalError,
                  "arvo server: error while fetching last packet signature from auto sync upload service: %s",
                  signature.error());
    }
    reply.body = std::move(*signature);
    reply.written = LogWrite("arvo server: error writing last packet signature response: %s",
                             "arvo server: fetch last packet signature is successful");
  };
}

RouteHandler ArvoServer::HandlePacketStatusWiseSummary() {
  return [module = options_.packetModule](const Request& request, Reply& reply) {
    if (request.method != "GET") {
      return Fail(reply, kBadRequest, "arvo packet wise summary server: invalid request method: %s", request.method);
    }
    auto facade = module();
    if (!facade) return Fail(reply, kInternalError, "arvo packet wise summary server: auto sync upload service is not ready");
    if (AnswerJson(reply, facade->PacketStatusWiseSummary(), "error marshalling packet wise summary details: %s")) {
      reply.written = LogWrite("arvo server: error writing packet wise summary details response: %s",
                               "arvo server: fetch packet wise summary details is successful");
    }
  };
}

RouteHandler ArvoServer::HandleEnrollmentDetails() {
  return [this](const Request& request, Reply& reply) {
    if (request.method != "GET") {
      return Fail(reply, kBadRequest, "arvo enrollment details server: invalid request method: %s", request.method);
    }
    Query query = ParseQuery(request.rawQuery);
    if (query.error) return Fail(reply, kInternalError, "error invalid request form: %s", query.error);
    auto facade = options_.packetModule();
    if (!facade) {
      return Fail(reply, kInternalError, "arvo enrollment details server: auto sync upload service is not ready");
    }
    auto details = facade->EnrollmentDetails(DetailsRequest(query));
    for (auto& detail : details) {
      auto stored = operatorDetailsService_.Get(detail.OperatorID);
      if (!stored.ok()) {
        applogger::Error(
            format::Sprintf("error reading operator name to show in enrollment details: %s", stored.error()));
        continue;
      }
      if (*stored) detail.OperatorName = (*stored)->Name.value;
    }
    if (AnswerJson(reply, details, "error marshalling enrollment details : %s")) {
      reply.written = LogWrite("arvo server: error writing enrollment details response: %s",
                               "arvo server: fetch enrollment details is successful");
    }
  };
}

}  // namespace updagent::arvoserver
