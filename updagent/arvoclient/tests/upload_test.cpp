#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdio>
#include <fstream>

#include "client_fixture.h"
#include "updagent/arvoclient/multipart_body.h"
#include "updagent/testsupport/temp_dir.h"

namespace updagent::arvoclient {
namespace {

using apishared::ApiErrorKind;
using testing::Reply;

const char kEid[] = "1234567890123420240301102030";

bool IsHex60(const std::string& text) {
  return text.size() == 60 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// The boundary of "multipart/form-data; boundary=<60 hex digits>", or "" when the type has another form.
std::string BoundaryOf(const std::string& contentType) {
  const std::string prefix = "multipart/form-data; boundary=";
  if (contentType.rfind(prefix, 0) != 0) return {};
  std::string boundary = contentType.substr(prefix.size());
  return IsHex60(boundary) ? boundary : std::string();
}

std::string ReadAllOf(webclient::BodySource source, std::size_t piece) {
  std::string out;
  std::string buffer(piece, '\0');
  while (out.size() < source.size) {
    auto n = source.read(buffer.data(), piece);
    if (!n.ok() || *n == 0) return "stopped: " + (n.ok() ? std::string("end") : n.error().Text());
    out.append(buffer.data(), *n);
  }
  return out;
}

TEST(MultipartBodyTest, OnePartWithoutHeadersFramedByTheBoundary) {
  const std::string packet = std::string("PK\x03\x04 zip bytes\r\n--abc\r\n", 23) + std::string(1, '\0') + "end";
  const std::string boundary(60, 'f');
  const std::string golden = "--" + boundary + "\r\n\r\n" + packet + "\r\n--" + boundary + "--\r\n";
  for (std::size_t piece : {1u, 7u, 64u, 65536u}) {
    BytesContent content(packet);
    MultipartBody body(content, boundary);
    EXPECT_EQ(body.Size(), golden.size());
    EXPECT_EQ(body.ContentType(), "multipart/form-data; boundary=" + boundary);
    EXPECT_EQ(ReadAllOf(body.Source(), piece), golden) << "pieces of " << piece;
  }
  BytesContent empty("");
  MultipartBody emptyBody(empty, "b");
  EXPECT_EQ(ReadAllOf(emptyBody.Source(), 100), "--b\r\n\r\n\r\n--b--\r\n");
}

TEST(MultipartBodyTest, BoundariesAreFreshRandomHex) {
  auto a = RandomBoundary(), b = RandomBoundary();
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_TRUE(IsHex60(*a)) << *a;
  EXPECT_NE(*a, *b);
}

TEST(UploadTest, SendsThePacketAsTheOnlyPartWithTheEidInAHeader) {
  ClientFixture f;
  f.server.Answer(paths::kUpload, Json(200, R"({"Status": 4, "Message": "accepted", "UploadId": "u1"})"));
  const std::string packet = "packet bytes\r\n--not-a-boundary--\r\n";
  BytesContent content(packet);
  auto result = f.client->Upload(kEid, content);
  ASSERT_FALSE(result.error) << result.error.Error();
  EXPECT_EQ(result.message, "accepted");
  auto seen = f.OnlyRequest();
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.path, "/kxp/packetupload");
  const std::string boundary = BoundaryOf(seen.Header("Content-Type"));
  ASSERT_FALSE(boundary.empty()) << seen.Header("Content-Type");
  EXPECT_EQ(seen.body, "--" + boundary + "\r\n\r\n" + packet + "\r\n--" + boundary + "--\r\n");
  EXPECT_EQ(seen.Header("Content-Length"), std::to_string(seen.body.size()));
  EXPECT_EQ(seen.Header("X-Packet-Eid"), kEid);
  EXPECT_EQ(seen.Header("X-Client-Identification"), kIdentification);
  EXPECT_EQ(seen.Header("X-Request-Id"), result.requestId);
  EXPECT_EQ(seen.Header("Accept"), "application/json");
}

TEST(UploadTest, AStandardMultipartReaderFindsThePacket) {
  if (std::system("python3 -c 'import email' 2>/dev/null") != 0) GTEST_SKIP() << "python3 is not installed";
  ClientFixture f;
  f.server.Answer(paths::kUpload, Json(200, R"({"Status":1,"Message":"ok"})"));
  // Text lines: the e-mail parser is line-based and may rewrite lone CR or LF bytes.
  std::string packet;
  for (int i = 0; i < 200; ++i) packet += "line " + std::to_string(i) + " --not-a-boundary\r\n";
  packet += "last line without an end";
  BytesContent content(packet);
  ASSERT_FALSE(f.client->Upload(kEid, content).error);
  auto seen = f.OnlyRequest();
  testsupport::TempDir dir;
  testsupport::WriteAll(dir / "message", "Content-Type: " + seen.Header("Content-Type") + "\r\n\r\n" + seen.body);
  // Python's e-mail parser reads multipart bodies as RFC 2046 defines them.
  const std::string script =
      "import email,sys\n"
      "m=email.message_from_bytes(open(sys.argv[1],'rb').read())\n"
      "parts=m.get_payload()\n"
      "assert len(parts)==1, len(parts)\n"
      "assert len(parts[0].keys())==0\n"
      "open(sys.argv[2],'wb').write(parts[0].get_payload(decode=True))\n";
  testsupport::WriteAll(dir / "read.py", script);
  std::string command = "python3 " + (dir / "read.py") + " " + (dir / "message") + " " + (dir / "packet");
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::string parsed = testsupport::ReadAll(dir / "packet");
  EXPECT_TRUE(parsed == packet) << parsed.size() << " bytes read back of " << packet.size() << ": "
                                << parsed.substr(0, 80);
}

TEST(UploadTest, AnswersBecomeTheirResultOrErrorKind) {
  struct Case {
    const char* name;
    Reply reply;
    ApiErrorKind kind;
    std::string shortName;
    std::string message;  // the server's message on success, else the error's
  } cases[] = {
      {"200 outcome 4", Json(200, R"({"Status": 4, "Message": "accepted"})"), ApiErrorKind::kNone, "", "accepted"},
      {"200 outcome 1, keys in lower case", Json(200, R"({"status":1,"message":"stored"})"), ApiErrorKind::kNone, "",
       "stored"},
      {"200 outcome 5", Json(200, R"({"Status": 5, "Message": "?"})"), ApiErrorKind::kSystem, "System",
       std::string("unidentified response body status 5 for status 200 for EID: ") + kEid},
      {"200 unreadable", Json(200, "<html>"), ApiErrorKind::kCommunication, "ErrResponseBodyRead",
       std::string("failed response unmarshalling for status 200 for EID: ") + kEid},
      {"422 outcome 3", Json(422, R"({"Status":3})"), ApiErrorKind::kBusiness, "ErrPacketHashMismatch",
       std::string("failed with packet hash mismatch for EID: ") + kEid},
      {"422 outcome 2", Json(422, R"({"Status":2})"), ApiErrorKind::kBusiness, "ErrPacketSyncNotFound",
       std::string("failed with packet sync not found for EID: ") + kEid},
      {"422 outcome 9", Json(422, R"({"Status":9})"), ApiErrorKind::kBusiness, "ErrUnknownShortname",
       std::string("unidentified response body status 9 for status 422 for EID: ") + kEid},
      {"422 unreadable", Json(422, "no json"), ApiErrorKind::kCommunication, "ErrResponseBodyRead",
       std::string("failed response unmarshalling for status 422 for EID: ") + kEid},
      {"400", Json(400, ""), ApiErrorKind::kValidation, "Validation",
       std::string("upload request failed with 400 Bad Request status for EID: ") + kEid},
      {"500", Json(500, ""), ApiErrorKind::kSystem, "System",
       std::string("upload request failed with 500 Internal Server Error status for EID: ") + kEid},
      {"503", Json(503, ""), ApiErrorKind::kCommunication, "ErrUnknownStatusCode",
       std::string("upload request failed with 503 Service Unavailable status for EID: ") + kEid},
  };
  for (const auto& c : cases) {
    ClientFixture f;
    f.server.Answer(paths::kUpload, c.reply);
    BytesContent content("zip");
    auto result = f.client->Upload(kEid, content);
    EXPECT_EQ(result.error.Kind(), c.kind) << c.name;
    EXPECT_EQ(result.error.ShortName(), c.shortName) << c.name;
    EXPECT_EQ(result.error ? result.error.Error() : result.message, c.message) << c.name;
    if (result.error) {
      EXPECT_TRUE(result.message.empty()) << c.name;
    }
    EXPECT_EQ(result.requestId.size(), 36u) << c.name;
  }
}

TEST(UploadTest, FailuresBeforeAndDuringSending) {
  ClientFixture f;
  f.registration->registered = false;
  BytesContent content("zip");
  auto unregistered = f.client->Upload(kEid, content);
  EXPECT_EQ(unregistered.error.ShortName(), "ErrInvalidClientIdentification");
  EXPECT_EQ(unregistered.error.Error(), std::string("invalid client identification while uploading EID: ") + kEid);
  EXPECT_TRUE(unregistered.requestId.empty());

  auto refused = f.Unreachable()->Upload(kEid, content);
  f.registration->registered = true;
  refused = f.Unreachable()->Upload(kEid, content);
  EXPECT_TRUE(refused.error.IsCommunicationError());
  EXPECT_EQ(refused.error.ShortName(), "ErrPostRequest");
  EXPECT_EQ(refused.error.Error(), std::string("error while making upload request for EID: ") + kEid);
  EXPECT_EQ(refused.requestId.size(), 36u);

  // A packet file that cannot be read to its end stops the request.
  class Failing : public IPacketContent {
   public:
    std::uint64_t Size() const override { return 1000; }
    Result<std::size_t> Read(char*, std::size_t) override { return Error("read e.zip: input/output error"); }
  } failing;
  f.server.Answer(paths::kUpload, Json(200, R"({"Status":1})"));
  auto broken = f.client->Upload(kEid, failing);
  EXPECT_EQ(broken.error.ShortName(), "ErrPostRequest");
  EXPECT_NE(broken.error.NestedError().Text().find("read e.zip: input/output error"), std::string::npos)
      << broken.error.NestedError().Text();

  auto eidWithLineBreak = f.client->Upload("123\r\nX-Other: 1", content);
  EXPECT_EQ(eidWithLineBreak.error.ShortName(), "Validation");
  for (const auto& seen : f.server.Requests()) EXPECT_FALSE(seen.HasHeader("X-Other"));
}

// Peak resident memory since the last reset, and the reset (Linux 4.0 and later).
long PeakKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}
long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}
bool ResetPeak() { return static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5"); }

TEST(UploadTest, LargePacketIsStreamedInBoundedMemory) {
  constexpr std::size_t kPacketSize = 100u << 20;
  testsupport::TempDir dir;
  const std::string path = dir / "packet.zip";
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> digest(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr);
  {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(file);
    std::string block(1 << 20, '\0');
    for (std::size_t b = 0; b < kPacketSize / block.size(); ++b) {
      for (std::size_t i = 0; i < block.size(); i += 64) block[i] = static_cast<char>(b * 7 + i / 64);
      ASSERT_EQ(std::fwrite(block.data(), 1, block.size(), file), block.size());
    }
    std::fclose(file);
  }
  ClientFixture f;
  f.server.Answer(paths::kUpload, Json(200, R"({"Status":1,"Message":"big one"})"));
  auto content = FileContent::Open(path);
  ASSERT_TRUE(content.ok()) << content.error().Text();
  ASSERT_EQ((*content)->Size(), kPacketSize);

  const bool measured = ResetPeak();
  const long before = ResidentKiB();
  auto result = f.client->Upload(kEid, **content);
  const long peakGrowthKiB = PeakKiB() - before;
  ASSERT_FALSE(result.error) << result.error.Error() << ": " << result.error.NestedError().Text();
  EXPECT_EQ(result.message, "big one");

  auto seen = f.OnlyRequest();
  const std::string boundary = BoundaryOf(seen.Header("Content-Type"));
  ASSERT_FALSE(boundary.empty()) << seen.Header("Content-Type");
  const std::string opening = "--" + boundary + "\r\n\r\n", closing = "\r\n--" + boundary + "--\r\n";
  EXPECT_EQ(seen.bodySize, opening.size() + kPacketSize + closing.size());
  EVP_DigestUpdate(digest.get(), opening.data(), opening.size());
  {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    std::string block(1 << 20, '\0');
    std::size_t n;
    while ((n = std::fread(block.data(), 1, block.size(), file)) > 0) EVP_DigestUpdate(digest.get(), block.data(), n);
    std::fclose(file);
  }
  EVP_DigestUpdate(digest.get(), closing.data(), closing.size());
  unsigned char sum[EVP_MAX_MD_SIZE];
  unsigned int sumSize = 0;
  EVP_DigestFinal_ex(digest.get(), sum, &sumSize);
  std::string hex;
  for (unsigned int i = 0; i < sumSize; ++i) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", sum[i]);
    hex += two;
  }
  EXPECT_EQ(seen.bodySha256, hex);

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "memory bound not measured under a sanitizer";
#endif
  if (!measured || before < 0) GTEST_SKIP() << "peak memory cannot be reset here";
  // Client and test server together: far below the packet's 100 MiB.
  std::printf("peak resident growth during a 100 MiB upload: %ld KiB\n", peakGrowthKiB);
  EXPECT_LT(peakGrowthKiB, 16 * 1024);
}

}  // namespace
}  // namespace updagent::arvoclient
