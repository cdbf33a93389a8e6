#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "ps_test_support.h"
#include "updagent/tq_enrollment_sync/ps/metadata_service.h"
#include "updagent/tq_enrollment_sync/ps/packet_store.h"

namespace updagent::tq_enrollment_sync::ps {
namespace {

namespace fs = std::filesystem;
using testing::CapturedLog;
using testing::MetadataJson;
using testing::PacketFolders;

const std::string kEid = "1234567890123420261216101500";
const std::string kOtherEid = "1234567890123420261216101599";

class StubService final : public PacketStoreService {
 public:
  Error GetMetadata(const std::string& eid, PacketMetadataFile& metadata) override {
    asked = eid;
    if (answer) return answer;
    metadata.PacketSignature = "sealed";
    metadata.Metadata.Enrolment.Eid = eid;
    return {};
  }
  Error answer;
  std::string asked;
};

class PacketMetadataTest : public ::testing::Test {
 protected:
  ~PacketMetadataTest() override { SetPacketStoreService(nullptr); }
  PacketPtr packet() { return Packet::Load(Eid(kEid), &store_); }
  std::string metadataOutcome(PacketMetadataFile& metadata) {
    auto failure = packet()->Metadata(metadata);
    return failure ? failure.ShortName() : "ok";
  }

  updagent::testsupport::TempDir dir_;
  PacketFolders folders_{dir_.path()};
  CapturedLog log_;
  PacketStore store_{dir_.path().string(), nullptr};
};

TEST_F(PacketMetadataTest, PlainFilesAnswerInOrderAndTheEnrolmentEidMustMatch) {
  struct Case {
    std::optional<std::string> metadata, old, copy;
    const char* outcome;
    const char* signature;
  };
  const auto right = MetadataJson(kEid), wrong = MetadataJson(kOtherEid);
  const std::string signedRight =
      R"({"metadata":{"enrolment":{"eid":")" + kEid + R"("}},"packetSignature":"from copy"})";
  const Case cases[] = {
      {right, std::nullopt, std::nullopt, "ok", "sig"},
      {wrong, std::nullopt, signedRight, "ok", "from copy"},
      {wrong, std::nullopt, wrong, "ErrInvalidEidInMetadata", nullptr},
      {wrong, std::nullopt, std::nullopt, "ErrNoPacketMetadata", nullptr},
      {"{broken", std::nullopt, std::nullopt, "ErrNoPacketMetadata", nullptr},
      {"{broken", std::nullopt, "[1]", "ErrUnmarshallingPacketMetadata", nullptr},
      {"{broken", std::nullopt, R"({"metadata":{"enrolment":{"eid":1e999}}})", "ErrUnmarshallingPacketMetadata", nullptr},
      {std::nullopt, right, std::nullopt, "ok", "sig"},  // the .old companion is honoured
      {std::nullopt, std::nullopt, std::nullopt, "ErrNoPacketMetadata", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.outcome);
    fs::remove_all(folders_.folder(kEid));
    folders_.Make(kEid);
    if (c.metadata) testsupport::WriteAll(folders_.file(kEid, "metadata.json"), *c.metadata);
    if (c.old) testsupport::WriteAll(folders_.file(kEid, "metadata.json.old"), *c.old);
    if (c.copy) testsupport::WriteAll(folders_.file(kEid, "metadata.json.copy"), *c.copy);
    PacketMetadataFile metadata;
    EXPECT_EQ(metadataOutcome(metadata), c.outcome);
    if (c.signature) {
      EXPECT_EQ(metadata.PacketSignature, c.signature);
      EXPECT_EQ(metadata.Metadata.Enrolment.Eid, kEid);
    }
  }
  folders_.Make(kEid, {{"metadata.json", wrong}});
  fs::remove(folders_.file(kEid, "metadata.json.copy"));
  testsupport::WriteAll(folders_.file(kEid, "metadata.json.copy"), wrong);
  PacketMetadataFile metadata;
  auto failure = packet()->Metadata(metadata);
  EXPECT_EQ(failure.Error(), "eid - " + kOtherEid + " in metadata does not match packet eid " + kEid);
}

TEST_F(PacketMetadataTest, TheStationStoreIsAskedFirstAndItsFailuresAreNeverTakenAsNoMetadata) {
  auto service = std::make_shared<StubService>();
  SetPacketStoreService(service);
  folders_.Make(kEid, {{"metadata.json", MetadataJson(kEid)}});
  PacketMetadataFile metadata;
  EXPECT_EQ(metadataOutcome(metadata), "ok");
  EXPECT_EQ(metadata.PacketSignature, "sealed");
  EXPECT_EQ(service->asked, kEid);

  for (auto noRecord : {FileNotFoundErr, ErrMetadataSyntax}) {
    service->answer = Error("no sealed record", std::string(noRecord));
    PacketMetadataFile plain;
    EXPECT_EQ(metadataOutcome(plain), "ok");
    EXPECT_EQ(plain.PacketSignature, "sig") << "the folder's plain file answers";
  }
  service->answer = Error("key not loaded");
  PacketMetadataFile none;
  auto failure = packet()->Metadata(none);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure.ShortName(), "ErrReadingPacketMetadata");
  EXPECT_EQ(failure.NestedError().Text(), "key not loaded");
}

std::string referenceDigest(const std::string& path) {
  const std::string command = "openssl dgst -sha256 -binary '" + path + "' | openssl base64 -A";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return "";
  char buffer[128] = {};
  const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, pipe);
  ::pclose(pipe);
  return std::string(buffer, n);
}

TEST_F(PacketMetadataTest, ContentReadsTheFirstArchiveWithItsDigest) {
  folders_.Make(kEid);
  fs::remove(folders_.file(kEid, kEid + ".pkt.zip"));
  EXPECT_EQ(packet()->Content(false).error().ShortName(), "ErrPacketZipNotFound");
  EXPECT_EQ(packet()->Content(false).error().Text(), "*.pkt.zip zip not found for " + kEid);
  std::string large(300000, '\0');
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7 + i / 251);
  testsupport::WriteAll(folders_.file(kEid, "b.pkt.zip"), "second");
  testsupport::WriteAll(folders_.file(kEid, "a.pkt.zip"), large);
  auto p = packet();
  EXPECT_FALSE(p->HasPacketCopy());
  auto content = p->Content(false);
  ASSERT_TRUE(content.ok());
  ASSERT_EQ((*content)->Size(), large.size());
  std::string read(large.size(), '\0');
  std::size_t at = 0;
  while (at < read.size()) {  // in pieces, as the upload reads it
    auto n = (*content)->Read(read.data() + at, std::min<std::size_t>(4096, read.size() - at));
    ASSERT_TRUE(n.ok());
    ASSERT_GT(*n, 0u);
    at += *n;
  }
  EXPECT_EQ(read, large);
  EXPECT_EQ(p->LastHash(), "") << "the digest is kept once the content is finished";
  ASSERT_TRUE((*content)->Finish().ok());
  EXPECT_EQ(p->LastHash(), referenceDigest(folders_.file(kEid, "a.pkt.zip")));
  EXPECT_EQ(p->LastHash().size(), 44u);
  EXPECT_EQ(log_.Count({"PacketStoreWarnEvent", "[WarnMultiplePacketZipFound] *.pkt.zip for " + kEid +
                                                    " contains \\n\\t\\t2 packet zip files"}),
            1);
  testsupport::WriteAll(folders_.file(kEid, "a.pkt.zip.copy"), "copy");
  EXPECT_TRUE(p->HasPacketCopy());
  auto copy = p->Content(true);
  ASSERT_TRUE(copy.ok());
  char first[2];
  ASSERT_TRUE((*copy)->Read(first, sizeof first).ok());  // an upload that stopped after two bytes
  ASSERT_TRUE((*copy)->Finish().ok());
  EXPECT_EQ(p->LastCopyHash(), referenceDigest(folders_.file(kEid, "a.pkt.zip.copy")));
  EXPECT_EQ(p->LastHash(), referenceDigest(folders_.file(kEid, "a.pkt.zip"))) << "each digest is kept apart";
}

}  // namespace
}  // namespace updagent::tq_enrollment_sync::ps
