// Hostile files, correctly signed so that they reach the decoder, in place of every
// kind of record: each read fails with an error, the service starts and runs on,
// and no other file changes.
#include <unistd.h>

#include <map>

#include "service_fixture.h"
#include "updagent/model/catalogue.h"
#include "updagent/model/operator_details.h"
#include "updagent/model/packet_metadata.h"
#include "updagent/model/station_key.h"

namespace updagent::arvoservice::testing {
namespace {

namespace fs = std::filesystem;

// Every file under `folder` but those of the record at `skipped`, by relative path.
std::map<std::string, std::string> filesBesides(const fs::path& folder, const fs::path& skipped) {
  std::map<std::string, std::string> files;
  const std::string skippedName = skipped.filename().string();
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    if (entry.path().parent_path() == skipped.parent_path() &&
        entry.path().filename().string().rfind(skippedName, 0) == 0) {
      continue;
    }
    files[fs::relative(entry.path(), folder).string()] = readFile(entry.path());
  }
  return files;
}

TEST_F(ServiceTest, HostileFileInPlaceOfEveryRecordKindFailsItsReadOnly) {
  ASSERT_FALSE(reg().Create(sampleRegistration("ST1"), std::make_shared<model::RegistrationStatus>()).error);
  auto gps = std::make_shared<model::GpsInfo>();
  gps->Latitude = 2.5f;
  ASSERT_FALSE(station_->Station().SaveStationData(gps));
  auto details = std::make_shared<model::OperatorDetails>();
  details->ID = "op1";
  details->Name.value = "Asha";
  ASSERT_FALSE(station_->OperatorDetails().Create(details));

  const std::vector<std::string> paths = {
      "station/registration.json", "station/registrationstatus.json", "station/key.json",
      "station/key-updated.json", std::string(model::kPendingStationKeyPath), "station/datakey.json",
      "operators/op2/syncdetails.json", "station/gps.json", "station/scanner.json",
      "station/checksum.json", "station/charges.json", "station/printvarnel_sequence.json",
      "station/enrolment_sequence.json", "station/localisation.json", "station/station_settings.json",
      std::string(model::kTempPacketMetadataPath), "/packets-auto/1234/metadata.json"};
  struct Hostile {
    std::string name;
    std::string body;  // signed; empty: a sparse 3 GB file
  };
  const std::vector<Hostile> hostiles = {
      {"huge exponent", R"({"x":1e400,"keyVersion":1e400,"id":{"stationId":-1e400}})"},
      {"number overflow", "{\"x\":1" + std::string(400, '0') + "}"},
      {"deep nesting", std::string(100000, '[')},
      {"17 MiB", "{\"x\":\"" + std::string(17 << 20, 'a') + "\"}"},
      {"sparse 3 GB", ""},
  };
  for (const std::string& path : paths) {
    const fs::path file = data(path.front() == '/' ? path.substr(1) : path);
    const auto keyType = model::Catalogue().KeyTypeOf(path);
    ASSERT_TRUE(keyType.ok()) << path;
    for (const Hostile& hostile : hostiles) {
      SCOPED_TRACE(path + ", " + hostile.name);
      // Signed with the key the service verifies this kind with.
      const std::string bytes =
          hostile.body.empty() ? "" : station_->Encrypter().Sign(hostile.body, *keyType) + hostile.body;
      station_.reset();
      fs::create_directories(file.parent_path());
      std::map<std::string, std::string> saved;
      for (const char* suffix : {"", ".bkp", ".old"}) {
        if (fs::exists(file.string() + suffix)) saved[suffix] = readFile(file.string() + suffix);
      }
      const auto othersBefore = filesBesides(client_ / "data", file);
      fs::remove(file.string() + ".old");
      for (const fs::path& copy : {file, fs::path(file.string() + ".bkp")}) {
        writeFile(copy, bytes);
        if (bytes.empty()) {
          ASSERT_EQ(::truncate(copy.c_str(), 3LL << 30), 0);
        }
      }

      reopen();
      EXPECT_FALSE(station_->Store().Read(path).ok());
      EXPECT_FALSE(station_->Store().ReadPlain(path).ok());
      EXPECT_TRUE(station_->Store().FileExists(path));
      // The service runs on: what does not depend on the record reads as before.
      const bool keys = path == "station/key.json" || path == "station/datakey.json";
      if (!keys) {
        auto op = station_->OperatorDetails().Get("op1");
        ASSERT_TRUE(op.ok() && *op) << (op.ok() ? "none" : op.error().Text());
        EXPECT_EQ((*op)->Name.value, "Asha");
      }
      if (!keys && path != "station/registration.json" && path != "station/registrationstatus.json") {
        EXPECT_EQ(reg().GetStationId(), "ST1");
      } else {
        EXPECT_FALSE(reg().IsRegistered());
      }
      EXPECT_EQ(filesBesides(client_ / "data", file), othersBefore);

      station_.reset();
      for (const char* suffix : {"", ".bkp", ".old", ".tmp", "bkp.tmp"}) fs::remove(file.string() + suffix);
      for (const auto& [suffix, content] : saved) writeFile(file.string() + suffix, content);
      reopen();
    }
  }
}

}  // namespace
}  // namespace updagent::arvoservice::testing
