#include "updagent/format/sprintf.h"

#include <gtest/gtest.h>

namespace updagent::format {
namespace {

using namespace std::chrono_literals;

struct Inner {
  std::string Name;
  static constexpr auto JsonFields() { return std::make_tuple(Field("name", &Inner::Name)); }
};

struct Outer {
  std::int32_t Count = 0;
  std::vector<std::string> Tags;
  Inner Child;
  std::optional<Inner> Missing;
  static constexpr auto JsonFields() {
    return std::make_tuple(Field("count", &Outer::Count), Field("tags", &Outer::Tags), Field("child", &Outer::Child),
                           Field("missing", &Outer::Missing));
  }
};

struct Named {
  std::string String() const { return "named"; }
};

TEST(SprintfTest, VerbsAndDefaultForms) {
  std::optional<int> absent;
  std::vector<std::string> pieces{"10", "0"};
  std::map<std::string, int> counts{{"b", 2}, {"a", 1}};
  const char* cText = "c-text";
  struct Case {
    std::string got, want;
  } cases[] = {
      {Sprintf("%s|%d|%t|%x", std::string("text"), -42, true, 255), "text|-42|true|ff"},
      {Sprintf("%v %v %v", 7, std::string("t"), false), "7 t false"},
      {Sprintf("%v", pieces), "[10 0]"},
      {Sprintf("%v", std::vector<int>{}), "[]"},
      {Sprintf("%v", counts), "map[a:1 b:2]"},
      {Sprintf("%v", absent), "<nil>"},
      {Sprintf("%v", std::optional<int>(3)), "3"},
      {Sprintf("%v", Error()), "<nil>"},
      {Sprintf("%s", Error()), "%!s(<nil>)"},
      {Sprintf("%v / %s", Error("boom"), Error("bang")), "boom / bang"},
      {Sprintf("%v", Outer{5, {"x", "y"}, {"kid"}, std::nullopt}), "{5 [x y] {kid} <nil>}"},
      {Sprintf("%v", std::make_shared<Inner>(Inner{"p"})), "&{p}"},
      {Sprintf("%v %s", Named{}, Named{}), "named named"},
      {Sprintf("%s %v", "literal", cText), "literal c-text"},
      {Sprintf("%x %X %#x", std::string("hi"), 3054, 255), "6869 BEE 0xff"},
      {Sprintf("%x", std::vector<std::uint8_t>{0xbd, 0xf0}), "bdf0"},
      {Sprintf("%x", 0xbdf03df9bd010a91ull), "bdf03df9bd010a91"},
      {Sprintf("%04d%02d%02d", 2024, 3, 9), "20240309"},
      {Sprintf("%02d|%5d|%-5d|%+d|%05d", 7, 42, 42, 3, -42), "07|   42|42   |+3|-0042"},
      {Sprintf("%.3f GB", 7.87912), "7.879 GB"},
      {Sprintf("%.3f|%f|%.0f", 0.0005, 1.5, 2.5), "0.001|1.500000|2"},
      {Sprintf("%5s|%-5s|%.2s", "ab", "ab", "abc"), "   ab|ab   |ab"},
      {Sprintf("100%% %d", 1), "100% 1"},
      {Sprintf("%d %d"), "%!d(MISSING) %!d(MISSING)"},
      {Sprintf("%d", 1, 2), "1%!(EXTRA 2)"},
      {Sprintf("%d", std::string("x")), "%!d(x)"},
      {Sprintf("%t", 1), "%!t(1)"},
      {Sprintf("ends with %"), "ends with %!(NOVERB)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(SprintfTest, FloatsUseShortestFormsAndExponentOutsideTheUsualRange) {
  struct Case {
    std::string got, want;
  } cases[] = {
      {Sprintf("%v", 0.1), "0.1"},
      {Sprintf("%v", 0.1f), "0.1"},
      {Sprintf("%v", 1.0 / 3), "0.3333333333333333"},
      {Sprintf("%v", 1.0f / 3), "0.33333334"},
      {Sprintf("%v", 123456.0), "123456"},
      {Sprintf("%v", 1e6), "1e+06"},
      {Sprintf("%v", 123456789.0), "1.23456789e+08"},
      {Sprintf("%v", 0.0001), "0.0001"},
      {Sprintf("%v", 0.000015), "1.5e-05"},
      {Sprintf("%v", -2.5), "-2.5"},
      {Sprintf("%v", 0.0), "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(SprintfTest, TimeSpansPrintAsHoursMinutesSeconds) {
  struct Case {
    std::chrono::nanoseconds span;
    std::string want;
  } cases[] = {
      {1h + 12min + 5s, "1h12m5s"}, {12min + 17s, "12m17s"}, {0s, "0s"},       {1h, "1h0m0s"},
      {2min + 500ms, "2m0.5s"},     {1500ms, "1.5s"},        {300us, "300\xC2\xB5s"}, {12ns, "12ns"},
      {1ms + 500us, "1.5ms"},       {-90s, "-1m30s"},        {300s, "5m0s"},
  };
  for (const auto& c : cases) EXPECT_EQ(Sprintf("%v", c.span), c.want) << c.want;
  EXPECT_EQ(Sprintf("next poll after: %v", std::chrono::seconds(737)), "next poll after: 12m17s");
}

TEST(ErrorfTest, WrapfPutsContextBeforeTheCause) {
  Error cause("file missing", "ErrNotFound");
  Error wrapped = Wrapf(cause, "reading %s (%d tries)", "tq.lock", 3);
  EXPECT_EQ(wrapped.Text(), "reading tq.lock (3 tries): file missing");
  EXPECT_TRUE(wrapped.Is("ErrNotFound"));
  EXPECT_EQ(Errorf("unsupported header type %x", 0xbdf03df9bd010a91ull).Text(),
            "unsupported header type bdf03df9bd010a91");
}

}  // namespace
}  // namespace updagent::format
