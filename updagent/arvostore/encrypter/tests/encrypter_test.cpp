#include "updagent/encrypter/encrypter.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "python_reference.h"
#include "updagent/encrypter/aes_gcm.h"
#include "updagent/encrypter/base64.h"
#include "updagent/storelog/storelog.h"

namespace updagent::encrypter {
namespace {

class EncrypterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = storelog::SetSink([this](storelog::Level level, std::string_view message) {
      logged_.emplace_back(level, std::string(message));
    });
    encrypter_.SetDistributionKey(std::string(32, 'D'));
    encrypter_.SetStationKey(std::string(32, 'S'));
    encrypter_.SetDataKey(std::string(32, 'K'));
    logged_.clear();
  }
  void TearDown() override { storelog::SetSink(previous_); }

  Encrypter encrypter_;
  std::vector<std::pair<storelog::Level, std::string>> logged_;
  storelog::Sink previous_;
};

TEST_F(EncrypterTest, KeyNamesAreFixedAndDistinct) {
  EXPECT_EQ(KeyName(DistributionKey), "arvo.distribution-key");
  EXPECT_EQ(KeyName(StationKey), "arvo.station-key");
  EXPECT_EQ(KeyName(DataKey), "arvo.data-key");
  EXPECT_EQ(KeyName(0), "");
  EXPECT_EQ(KeyName(4), "");
}

TEST_F(EncrypterTest, SealsOpenOnlyUnderTheirOwnKind) {
  encrypter_.SetDataKey(std::string(32, 'S'));  // same bytes as the station key
  for (EncKeyType kind : {DistributionKey, StationKey, DataKey}) {
    auto sealed = encrypter_.Encrypt("plain", kind);
    ASSERT_TRUE(sealed.ok());
    auto opened = encrypter_.Decrypt(*sealed, kind);
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(*opened, "plain");
    for (EncKeyType other : {DistributionKey, StationKey, DataKey}) {
      if (other != kind) {
        EXPECT_FALSE(encrypter_.Decrypt(*sealed, other).ok()) << kind << other;
      }
    }
  }
  auto sealed = encrypter_.Encrypt("x", StationKey);
  EXPECT_EQ(encrypter_.Decrypt(*sealed, 9).error().Text(), "crypto/aes: invalid key size 0");
  EXPECT_EQ(encrypter_.Encrypt("x", 0).error().Text(), "crypto/aes: invalid key size 0");
}

TEST_F(EncrypterTest, SignatureLineIsBase64HmacWithCrLfAsPythonComputesIt) {
  const std::string line = encrypter_.Sign("{\"a\":1}", StationKey);
  ASSERT_EQ(line.size(), 46u);
  EXPECT_EQ(line.substr(44), "\r\n");
  if (!havePythonCryptography()) GTEST_SKIP() << "/usr/bin/python3 is missing";
  auto [out, ok] = runPython(
      "import hmac, hashlib, base64\n"
      "print(base64.b64encode(hmac.new(b\"" + std::string(32, 'S') +
      "\", b\"{\\\"a\\\":1}\", hashlib.sha256).digest()).decode())");
  ASSERT_TRUE(ok);
  EXPECT_EQ(line.substr(0, 44), out);
}

TEST_F(EncrypterTest, VerifyAcceptsContentWithAndWithoutTrailingLineEnds) {
  const std::string body = "{\"k\":\"v\"}";
  const auto strip = [](std::string line) { return line.substr(0, line.size() - 2); };
  const std::string overBare = strip(encrypter_.Sign(body, DataKey));
  const std::string overEnded = strip(encrypter_.Sign(body + "\r\n", DataKey));
  struct Case {
    std::string content;
    std::string signature;
    bool valid;
  } cases[] = {
      {body, overBare, true},
      {body + "\r\n", overBare, true},
      {body + "\n\r\n", overBare, true},
      {body + "\r\n", overEnded, true},
      {body, overEnded, false},
      {body + " ", overBare, false},
      {"{\"k\":\"w\"}", overBare, false},
  };
  for (const auto& c : cases) {
    auto verified = encrypter_.Verify(c.content, c.signature, DataKey);
    EXPECT_TRUE(verified.ok()) << verified.error().Text();
    EXPECT_EQ(verified.value(), c.valid) << c.content;
  }
  EXPECT_FALSE(encrypter_.Verify(body, overBare, StationKey).value());
}

TEST_F(EncrypterTest, VerifyTellsBadBase64FromWrongDigest) {
  auto bad = encrypter_.Verify("x", "not base64!", StationKey);
  EXPECT_FALSE(bad.ok());
  EXPECT_FALSE(bad.value());
  auto wrong = encrypter_.Verify("x", Base64Encode(std::string(32, '\0')), StationKey);
  EXPECT_TRUE(wrong.ok());
  EXPECT_FALSE(wrong.value());
}

TEST_F(EncrypterTest, SettingKeysLogsTheirSizeAndKeepsWrongSizes) {
  encrypter_.SetStationKey(std::string(31, 's'));
  encrypter_.SetDistributionKey(std::string(32, 'd'));
  encrypter_.SetDataKey("");
  ASSERT_EQ(logged_.size(), 3u);
  EXPECT_EQ(logged_[0], std::make_pair(storelog::Level::Error, std::string("unexpected station keysize: 31")));
  EXPECT_EQ(logged_[1], std::make_pair(storelog::Level::Debug, std::string("distribution key successfully set")));
  EXPECT_EQ(logged_[2], std::make_pair(storelog::Level::Error, std::string("unexpected data keysize: 0")));
  EXPECT_TRUE(encrypter_.IsStationKeyAvailable());
  EXPECT_FALSE(encrypter_.IsDataKeyAvailable());
  EXPECT_EQ(encrypter_.Encrypt("x", StationKey).error().Text(), "crypto/aes: invalid key size 31");
  encrypter_.SetStationKey(std::string(32, 's'));
  EXPECT_EQ(logged_.back(), std::make_pair(storelog::Level::Info, std::string("station key successfully set")));
  EXPECT_EQ(encrypter_.Sign("x", DataKey).size(), 46u);  // signing works even with an empty key
}

TEST_F(EncrypterTest, RestoredKeysSealAsBefore) {
  auto sealed = encrypter_.Encrypt("kept", StationKey);
  const Encrypter::KeyState saved = encrypter_.CurrentKeys();
  encrypter_.SetStationKey(std::string(32, 'N'));
  encrypter_.SetDataKey("");
  EXPECT_FALSE(encrypter_.Decrypt(*sealed, StationKey).ok());
  encrypter_.RestoreKeys(saved);
  EXPECT_EQ(*encrypter_.Decrypt(*sealed, StationKey), "kept");
  EXPECT_TRUE(encrypter_.IsDataKeyAvailable());
}

TEST_F(EncrypterTest, KeyReplacementIsAtomicForConcurrentUsers) {
  storelog::SetSink(nullptr);
  const std::string keyA(32, 'A'), keyB(32, 'B');
  encrypter_.SetStationKey(keyA);
  std::atomic<bool> stop = false;
  std::atomic<int> torn = 0;
  std::vector<std::jthread> users;
  for (int t = 0; t < 4; ++t) {
    users.emplace_back([&] {
      while (!stop) {
        auto sealed = encrypter_.Encrypt("payload", StationKey);
        if (!sealed.ok()) { ++torn; continue; }
        const bool opensA = AESDecrypt(keyA, *sealed, KeyName(StationKey)).ok();
        const bool opensB = AESDecrypt(keyB, *sealed, KeyName(StationKey)).ok();
        if (opensA == opensB) ++torn;
      }
    });
  }
  for (int i = 0; i < 20000; ++i) encrypter_.SetStationKey(i % 2 ? keyA : keyB);
  stop = true;
  users.clear();
  EXPECT_EQ(torn, 0);
}

}  // namespace
}  // namespace updagent::encrypter
