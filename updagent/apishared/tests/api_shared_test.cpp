#include <gtest/gtest.h>

#include <set>

#include "updagent/apishared/api_error.h"
#include "updagent/apishared/client_identification.h"

namespace updagent::apishared {
namespace {

TEST(ApiErrorTest, EachKindAnswersOnlyItsOwnPredicate) {
  struct Case {
    ApiError error;
    bool system, validation, business, communication;
  } cases[] = {
      {NewSystemError("m", "System"), true, false, false, false},
      {NewValidationError("m", "Validation"), false, true, false, false},
      {NewBusinessError("m", "S1"), false, false, true, false},
      {NewCommunicationError("m", "ErrPostRequest"), false, false, false, true},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(static_cast<bool>(c.error));
    EXPECT_EQ(c.error.IsSystemError(), c.system) << c.error.ShortName();
    EXPECT_EQ(c.error.IsValidationError(), c.validation) << c.error.ShortName();
    EXPECT_EQ(c.error.IsBusinessError(), c.business) << c.error.ShortName();
    EXPECT_EQ(c.error.IsCommunicationError(), c.communication) << c.error.ShortName();
    EXPECT_FALSE(c.error.IsAuthorizationError());
  }
  EXPECT_FALSE(static_cast<bool>(ApiError()));
}

TEST(ApiErrorTest, TextIsTheMessageAloneAndTheCauseStaysNested) {
  ApiError error = NewCommunicationError("error making ping call", "ErrPostRequest", Error("connection refused"));
  EXPECT_EQ(error.Error(), "error making ping call");
  EXPECT_EQ(error.ShortName(), "ErrPostRequest");
  EXPECT_EQ(error.NestedError().Text(), "connection refused");
  EXPECT_FALSE(NewSystemError("m", "System").NestedError());
}

TEST(ClientIdentificationTest, HeaderJoinsTheFiveFieldsUnchanged) {
  ClientIdentification full{"R1", "A,1", "S1", "1.2.3-4", "M1"};
  EXPECT_EQ(full.Header(), "R1,A,1,S1,1.2.3-4,M1");
  EXPECT_TRUE(full.IsValid());
  ClientIdentification noAgency{"R1", "", "S1", "1.2.3-4", "M1"};
  EXPECT_EQ(noAgency.Header(), "R1,,S1,1.2.3-4,M1");
  EXPECT_FALSE(noAgency.IsValid());
  EXPECT_FALSE((ClientIdentification{"R1", "A", "S", "V", ""}.IsValid()));
}

TEST(ClientIdentificationTest, RequestIdsAreFreshVersion4Uuids) {
  // 8-4-4-4-12 lower-case hex digits, version 4, RFC 4122 variant.
  auto isUuid4 = [](const std::string& id) {
    if (id.size() != 36 || id[14] != '4' || std::string("89ab").find(id[19]) == std::string::npos) return false;
    for (std::size_t i = 0; i < id.size(); ++i) {
      bool dash = i == 8 || i == 13 || i == 18 || i == 23;
      if (dash ? id[i] != '-' : std::string("0123456789abcdef").find(id[i]) == std::string::npos) return false;
    }
    return true;
  };
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    std::string id = GetRequestId();
    EXPECT_TRUE(isUuid4(id)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 100u);
}

}  // namespace
}  // namespace updagent::apishared
