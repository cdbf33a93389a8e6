// A well-formed request for every route of the local API and method it serves,
// for tests that change them or send them as a caller who is not accepted.
#pragma once

#include <string>
#include <vector>

namespace updagent::arvoserver::testing {

struct Seed {
  std::string method, target, body;
};

inline const std::vector<Seed>& Seeds() {
  static const std::vector<Seed> seeds = {
      {"GET", "/updagent/ping", ""},
      {"GET", "/updagent/uploadactivity", ""},
      {"GET", "/updagent/registration", ""},
      {"POST", "/updagent/registration",
       R"({"RegistrationDetails":{"Id":{"RegistrarId":"R","AgencyId":"A","StationId":"S","SequenceNumber":1},"MachineCode":{"PrimarySuffix":"p"}}})"},
      {"POST", "/updagent/deregistration", ""},
      {"DELETE", "/updagent/deregistration", ""},
      {"GET", "/updagent/operatordetails?operatorId=op1", ""},
      {"POST", "/updagent/operatordetails?operatorId=op1", R"({"Name":"N","Location":{"Latitude":"1"},"WhiteListedForBE":true})"},
      {"GET", "/updagent/operatordetails/batch?operatorId=op1&operatorId=op2", ""},
      {"POST", "/updagent/operatordetails/batch", R"({"op2":{"Name":"M"},"op3":{"UID":"9"}})"},
      {"POST", "/updagent/station/gps", R"({"latitude":12.5,"longitude":77.25,"altitude":900,"speed":3,"captureTime":1700000000})"},
      {"POST", "/updagent/station/scanner", R"({"last_scanner":"S1","last_mode":"M"})"},
      {"POST", "/updagent/packet/metadata/v2",
       R"({"version":"1","metadata":{"enrolment":{"eid":"123","mobile":"9","createTimestamp":"2026-12-16T10:00:00Z"},"pktStatus":{"date":"2026-12-16T10:00:00Z"}}})"},
      {"GET", "/updagent/lastpacket/signature", ""},
      {"POST", "/updagent/station/localisation", R"({"application.localize":true,"application.tlit.locale":"x"})"},
      {"POST", "/updagent/station/printvarnal", R"({"sequenceNumber":"1"})"},
      {"POST", "/updagent/station/enrolment", R"({"sequenceNumber":"2"})"},
      {"POST", "/updagent/station/settings", R"({"allow_full_be":true,"max_packets_per_day":5,"blacklisted_operator_ids":["a"]})"},
      {"POST", "/updagent/station/charges", R"({"gstToBeApplied":0.5,"registrarConfigurationsForPaymentReceipt":["r"]})"},
      {"POST", "/updagent/station/checksum", R"({"lvs_checkSum":"a","sync_new_checkSum":"b"})"},
      {"GET", "/updagent/packetstatus/summary", ""},
      {"GET", "/updagent/enrollment/details?searchKey=Status&searchValue=a", ""},
  };
  return seeds;
}

}  // namespace updagent::arvoserver::testing
