#include <gtest/gtest.h>
#include <unistd.h>

#include "updagent/endpoint/endpoint.h"
#include "updagent/proxyprop/proxyprop.h"
#include "updagent/testsupport/temp_dir.h"
#include "updagent/testsupport/fresh_process.h"

namespace updagent {
namespace {

using testsupport::TempDir;
using testsupport::WriteAll;
using testsupport::InFreshProcess;

// Runs the test in a fresh folder holding config.json for client folder "client".
class ClientFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    WriteAll(dir_ / "config.json",
             R"({"varnelEnrollmentClientDir":"client","serverBaseURLWL":"https://wl.example",)"
             R"("serverBaseURLNWL":"https://nwl.example","proxyScheme":"http"})");
  }
  TempDir dir_;
};

TEST_F(ClientFolderTest, NonWhitelistedConnectionTypeSelectsItsServer) {
  InFreshProcess([&] {
    WriteAll(dir_ / "client/conf/connect.type", "nwl");
    EXPECT_EQ(*endpoint::GetServiceBaseURLString(), "https://nwl.example");
    EXPECT_EQ(endpoint::GetOTAUpdateServiceBaseURL()->String(), "https://nwl.example/otaupdate");
  });
}

TEST_F(ClientFolderTest, WithoutConnectionTypeTheWhitelistedServerIsUsed) {
  InFreshProcess([&] {
    EXPECT_EQ(*endpoint::GetServiceBaseURLString(), "https://wl.example");
  });
}

TEST_F(ClientFolderTest, ProxyUrlCarriesUserAndPasswordAndIsKept) {
  InFreshProcess([&] {
    WriteAll(dir_ / "client/conf/proxy.properties",
             "custom.proxy.ip=127.0.0.1\ncustom.port=3128\ncustom.proxy.userName=op\ncustom.proxy.userpwd=p@ss:w\n");
    auto url = proxyprop::GetProxyUrl();
    ASSERT_TRUE(url);
    EXPECT_EQ(url->String(), "http://op:p%40ss:w@127.0.0.1:3128");
    EXPECT_EQ(url->User->password, "p@ss:w");
    std::filesystem::remove(dir_ / "client/conf/proxy.properties");
    EXPECT_EQ(proxyprop::GetProxyUrl()->String(), url->String());
  });
}

TEST_F(ClientFolderTest, AnAbsentProxyFileIsNoErrorAndAnUnreadableOneIs) {
  InFreshProcess([&] {
    auto absent = proxyprop::GetProxyProperties();
    ASSERT_TRUE(absent.ok()) << absent.error().Text();
    EXPECT_TRUE(absent->empty());
    std::filesystem::create_directories(dir_ / "client/conf/proxy.properties");
    EXPECT_FALSE(proxyprop::GetProxyProperties().ok());
  });
}

TEST_F(ClientFolderTest, ProxyWithoutCredentialsHasNoUserAndAMissingHostIsReadAgainLater) {
  InFreshProcess([&] {
    EXPECT_FALSE(proxyprop::GetProxyUrl());  // no file
    WriteAll(dir_ / "client/conf/proxy.properties", "custom.port=3128\n");
    EXPECT_FALSE(proxyprop::GetProxyUrl());  // no host
    WriteAll(dir_ / "client/conf/proxy.properties", "custom.proxy.ip=proxy.local\ncustom.port=3128\n");
    auto url = proxyprop::GetProxyUrl();
    ASSERT_TRUE(url);
    EXPECT_FALSE(url->User);
    EXPECT_EQ(url->String(), "http://proxy.local:3128");
  });
}

TEST_F(ClientFolderTest, UnparsableProxyGivesNone) {
  InFreshProcess([&] {
    proxyprop::GetProxyProp = [] { return proxyprop::ProxyProp{"proxy.local", "31x8", "", ""}; };
    EXPECT_FALSE(proxyprop::GetProxyUrl());
    proxyprop::GetProxyProp = [] { return proxyprop::ProxyProp{"", "", "u", "p"}; };
    EXPECT_FALSE(proxyprop::GetProxyUrl());
    proxyprop::GetProxyProp = [] { return proxyprop::ProxyProp{"h", "1", "", "only-password"}; };
    auto url = proxyprop::GetProxyUrl();
    ASSERT_TRUE(url);
    EXPECT_EQ(url->String(), "http://:only-password@h:1");
  });
}

}  // namespace
}  // namespace updagent
