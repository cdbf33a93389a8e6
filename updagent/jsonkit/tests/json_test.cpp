#include "updagent/jsonkit/json.h"

#include <gtest/gtest.h>

namespace updagent::jsonkit {
namespace {

using format::Field;

struct Child {
  std::string Name;
  static constexpr auto JsonFields() { return std::make_tuple(Field("Name", &Child::Name)); }
  friend bool operator==(const Child&, const Child&) = default;
};

struct Sample {
  std::string Text;
  std::int32_t Count = 0;
  std::int64_t Big = 0;
  bool Flag = false;
  float Single = 0;
  double Double = 0;
  std::optional<std::vector<std::string>> List;
  std::vector<std::int32_t> Numbers;
  std::optional<Child> MaybeChild;
  Child Kid;
  std::optional<format::Time> When;
  std::vector<std::uint8_t> Bytes;
  std::map<std::string, std::int32_t> Map;
  std::string Skipped;
  static constexpr auto JsonFields() {
    return std::make_tuple(Field("text", &Sample::Text), Field("count", &Sample::Count), Field("big", &Sample::Big),
                           Field("flag", &Sample::Flag), Field("single", &Sample::Single),
                           Field("double", &Sample::Double), Field("list", &Sample::List),
                           Field("numbers", &Sample::Numbers), Field("maybeChild", &Sample::MaybeChild),
                           Field("kid", &Sample::Kid), Field("when", &Sample::When), Field("bytes", &Sample::Bytes),
                           Field("map", &Sample::Map), Field("skipped", &Sample::Skipped, format::kOmitEmpty));
  }
};

TEST(JsonWriteTest, EmptyRecordWritesEveryFieldInOrderWithNulls) {
  auto text = Marshal(Sample{});
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text,
            R"({"text":"","count":0,"big":0,"flag":false,"single":0,"double":0,"list":null,"numbers":[],)"
            R"("maybeChild":null,"kid":{"Name":""},"when":null,"bytes":"","map":{}})");
}

TEST(JsonWriteTest, FilledRecord) {
  Sample s;
  s.Text = "a<b>&c";
  s.Count = -7;
  s.Big = 9007199254740993;
  s.Flag = true;
  s.Single = 0.1f;
  s.Double = 0.1;
  s.List = std::vector<std::string>{};
  s.Numbers = {1, 2};
  s.MaybeChild = Child{"x"};
  s.When = format::Time::ParseRFC3339("2023-04-05T06:07:08.123456789+05:30").value();
  s.Bytes = {0xff, 0x00, 0x10};
  s.Map = {{"z", 1}, {"a", 2}};
  s.Skipped = "kept";
  std::string tail = R"("list":[],"numbers":[1,2],"maybeChild":{"Name":"x"},"kid":{"Name":""},)"
                     R"("when":"2023-04-05T06:07:08.123456789+05:30","bytes":"/wAQ","map":{"a":2,"z":1},"skipped":"kept"})";
  EXPECT_EQ(Marshal(s).value(),
            R"({"text":"a\u003cb\u003e\u0026c","count":-7,"big":9007199254740993,"flag":true,"single":0.1,"double":0.1,)" +
                tail);
  EXPECT_EQ(MarshalPlain(s).value(),
            R"({"text":"a<b>&c","count":-7,"big":9007199254740993,"flag":true,"single":0.1,"double":0.1,)" + tail);
}

TEST(JsonWriteTest, TextEscapes) {
  struct Case {
    std::string in, standard, plain;
  } cases[] = {
      {"<>&", R"("\u003c\u003e\u0026")", R"("<>&")"},
      {"q\"b\\", R"("q\"b\\")", R"("q\"b\\")"},
      {"\n\r\t\x01\x1f\x7f", R"("\n\r\t\u0001\u001f)" "\x7f\"", R"("\n\r\t\u0001\u001f)" "\x7f\""},
      {"\xE2\x80\xA8\xE2\x80\xA9", R"("\u2028\u2029")", R"("\u2028\u2029")"},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xF0\x9F\x98\x80\"", "\"caf\xC3\xA9 \xF0\x9F\x98\x80\""},
      {"bad\xff\xC3", R"("bad\ufffd\ufffd")", R"("bad\ufffd\ufffd")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Marshal(c.in).value(), c.standard);
    EXPECT_EQ(MarshalPlain(c.in).value(), c.plain);
  }
}

TEST(JsonWriteTest, NumbersInShortestRoundTripForm) {
  struct Case {
    std::string got, want;
  } cases[] = {
      {Marshal(0.1f).value(), "0.1"},
      {Marshal(1.0f / 3).value(), "0.33333334"},
      {Marshal(16777216.0f).value(), "16777216"},
      {Marshal(3.4028235e38f).value(), "3.4028235e+38"},
      {Marshal(1e-7f).value(), "1e-7"},
      {Marshal(1e-6f).value(), "0.000001"},
      {Marshal(1e21).value(), "1e+21"},
      {Marshal(1e20).value(), "100000000000000000000"},
      {Marshal(123456789.0).value(), "123456789"},
      {Marshal(-0.0000001).value(), "-1e-7"},
      {Marshal(5e-324).value(), "5e-324"},
      {Marshal(std::int64_t{-9223372036854775807 - 1}).value(), "-9223372036854775808"},
      {Marshal(std::uint64_t{18446744073709551615u}).value(), "18446744073709551615"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
  EXPECT_EQ(Marshal(std::nan("")).error().Text(), "json: unsupported value: NaN");
  EXPECT_FALSE(Marshal(format::Time::FromUnix(-70000000000, 0)).ok());
}

TEST(JsonReadTest, KeysMatchWithoutRegardToCaseAndUnknownKeysAreIgnored) {
  Sample s;
  s.Text = "before";
  s.Double = 2.5;
  ASSERT_FALSE(Unmarshal(R"({"TEXT":"x","Count":3,"unknown":{"a":[1,2]},"KID":{"name":"k"},)"
                         R"("List":["a","b"],"when":"2023-04-05T06:07:08.5Z","bytes":"/wAQ","map":{"k":4}})",
                         s));
  EXPECT_EQ(s.Text, "x");
  EXPECT_EQ(s.Count, 3);
  EXPECT_EQ(s.Double, 2.5);  // absent: left as it was
  EXPECT_EQ(s.Kid.Name, "k");
  EXPECT_EQ(s.List, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(s.When->FormatRFC3339Nano(), "2023-04-05T06:07:08.5Z");
  EXPECT_EQ(s.Bytes, (std::vector<std::uint8_t>{0xff, 0x00, 0x10}));
  EXPECT_EQ(s.Map.at("k"), 4);
}

TEST(JsonReadTest, ExactKeyWinsOverCaseFoldedOne) {
  struct Two {
    std::string Lower, Upper;
    static constexpr auto JsonFields() {
      return std::make_tuple(Field("name", &Two::Lower), Field("Name", &Two::Upper));
    }
  } two;
  ASSERT_FALSE(Unmarshal(R"({"Name":"upper","name":"lower"})", two));
  EXPECT_EQ(two.Lower, "lower");
  EXPECT_EQ(two.Upper, "upper");
}

TEST(JsonReadTest, NullLeavesValuesAndClearsOptionals) {
  Sample s;
  s.Text = "keep";
  s.List = std::vector<std::string>{"x"};
  s.MaybeChild = Child{"c"};
  ASSERT_FALSE(Unmarshal(R"({"text":null,"list":null,"maybeChild":null})", s));
  EXPECT_EQ(s.Text, "keep");
  EXPECT_FALSE(s.List);
  EXPECT_FALSE(s.MaybeChild);
}

TEST(JsonReadTest, WrongTypesAndOutOfRangeNumbersAreRefused) {
  struct Case {
    const char* json;
    const char* error;
  } cases[] = {
      {R"({"count":2147483648})", "json: cannot unmarshal number 2147483648 into Go struct field count of type int32"},
      {R"({"count":-2147483649})", "json: cannot unmarshal number -2147483649 into Go struct field count of type int32"},
      {R"({"count":1.5})", "json: cannot unmarshal number 1.5 into Go struct field count of type int32"},
      {R"({"count":"3"})", "json: cannot unmarshal string into Go struct field count of type int32"},
      {R"({"big":1e3})", "json: cannot unmarshal number 1000 into Go struct field big of type int64"},
      {R"({"flag":1})", "json: cannot unmarshal number 1 into Go struct field flag of type bool"},
      {R"({"single":1e39})", "json: cannot unmarshal number 1e+39 into Go struct field single of type float32"},
      {R"({"text":5})", "json: cannot unmarshal number 5 into Go struct field text of type string"},
      {R"({"numbers":[1,"x"]})", "json: cannot unmarshal string into Go struct field numbers of type int32"},
      {R"({"kid":{"Name":[]}})", "json: cannot unmarshal array into Go struct field kid.Name of type string"},
      {R"([1])", "json: cannot unmarshal array into Go value of type struct"},
  };
  for (const auto& c : cases) {
    Sample s;
    Error err = Unmarshal(c.json, s);
    EXPECT_EQ(err.Text(), c.error) << c.json;
  }
  // The fields around a refused value are still read.
  Sample s;
  EXPECT_TRUE(Unmarshal(R"({"text":"a","count":4294967296,"flag":true})", s));
  EXPECT_EQ(s.Text, "a");
  EXPECT_EQ(s.Count, 0);
  EXPECT_TRUE(s.Flag);
  std::int32_t edge = 0;
  EXPECT_FALSE(Unmarshal("2147483647", edge));
  EXPECT_EQ(edge, 2147483647);
  EXPECT_FALSE(Unmarshal("-2147483648", edge));
  EXPECT_EQ(edge, -2147483647 - 1);
  std::uint32_t unsignedValue = 0;
  EXPECT_TRUE(Unmarshal("-1", unsignedValue));
}

TEST(JsonReadTest, MalformedInputFailsAndLeavesTheRecordAlone) {
  for (const char* bad : {"", "   ", "{", "{\"text\":\"x\"", "{\"text\":\"x\",}", "nul", "{\"a\":1} {}", "\"\xff\"",
                          "{\"text\":1e400}", "[-1e400]"}) {
    Sample s;
    s.Text = "untouched";
    EXPECT_TRUE(Unmarshal(bad, s)) << bad;
    EXPECT_EQ(s.Text, "untouched");
  }
  EXPECT_EQ(Unmarshal("", *std::make_unique<Sample>()).Text(), "unexpected end of JSON input");
  Sample s;
  EXPECT_TRUE(Unmarshal(R"({"when":"yesterday"})", s));
  EXPECT_TRUE(Unmarshal(R"({"bytes":"abc"})", s));
}

TEST(JsonReadTest, HostileInputFailsWithAnErrorThatQuotesNothing) {
  const std::string deep(100000, '[');
  struct Case {
    std::string name;
    std::string text;
    std::string error;
  } cases[] = {
      {"huge exponent", R"({"text":"x","n":1e400})", "invalid JSON: number out of range"},
      {"huge negative exponent", R"([-1e400])", "invalid JSON: number out of range"},
      {"deep arrays", deep, "invalid JSON: nesting deeper than 512 levels at offset 512"},
      {"deep objects", [] {
         std::string text;
         for (int i = 0; i < 600; ++i) text += "{\"a\":";
         return text;
       }(),
       "invalid JSON: nesting deeper than 512 levels at offset 2560"},
      {"bad literal after a secret", R"({"text":"SECRET-KEY-TEXT"x})",
       "invalid JSON: parse error at line 1, column 26: syntax error while parsing object - invalid "
       "literal"},
      {"secret cut short", R"({"text":"SECRET-KEY-TE)",
       "invalid JSON: parse error at line 1, column 23: syntax error while parsing value - invalid string: "
       "missing closing quote"},
  };
  for (const auto& c : cases) {
    Sample s;
    s.Text = "untouched";
    EXPECT_EQ(Unmarshal(c.text, s).Text(), c.error) << c.name;
    EXPECT_EQ(s.Text, "untouched") << c.name;
  }
  // Brackets inside texts do not count, and the deepest allowed document reads.
  EXPECT_TRUE(Parse(R"({"text":")" + deep + R"("})").ok());
  EXPECT_TRUE(Parse(std::string(512, '[') + std::string(512, ']')).ok());
  EXPECT_TRUE(Parse("123456789012345678901234567890").ok());
}

TEST(JsonReadTest, WrittenRecordReadsBackEqual) {
  Sample s;
  s.Text = "<&>\xE2\x80\xA8";
  s.Single = 3.4028235e38f;
  s.Double = 5e-324;
  s.Big = -9223372036854775807 - 1;
  s.List = std::vector<std::string>{"a"};
  s.When = format::Time::ParseRFC3339("2020-01-02T03:04:05.000000001-07:00").value();
  Sample back;
  ASSERT_FALSE(Unmarshal(Marshal(s).value(), back));
  EXPECT_EQ(Marshal(back).value(), Marshal(s).value());
  EXPECT_EQ(back.Single, s.Single);
  EXPECT_EQ(back.When, s.When);
}

}  // namespace
}  // namespace updagent::jsonkit

namespace updagent::jsonkit {
namespace {

TEST(JsonWriteTest, ParsedDocumentsAreWrittenWithTheSameRules) {
  auto doc = Parse(R"({"b":[1,-2,1.5e300,"<x>"],"a":{"t":true,"n":null}})");
  ASSERT_TRUE(doc.ok());
  EXPECT_EQ(Marshal(*doc).value(), R"({"b":[1,-2,1.5e+300,"\u003cx\u003e"],"a":{"t":true,"n":null}})");
  EXPECT_EQ(MarshalPlain(*doc).value(), R"({"b":[1,-2,1.5e+300,"<x>"],"a":{"t":true,"n":null}})");
}

}  // namespace
}  // namespace updagent::jsonkit

namespace updagent::jsonkit {
namespace {

TEST(JsonReadTest, EveryTruncationOfAWrittenRecordFailsCleanly) {
  Sample full;
  full.Text = "caf\xC3\xA9 <&>";
  full.List = std::vector<std::string>{"a", "b"};
  full.MaybeChild = Child{"c"};
  full.When = format::Time::ParseRFC3339("2023-04-05T06:07:08.123456789+05:30").value();
  full.Bytes = {1, 2, 3, 4};
  full.Map = {{"k", 1}};
  std::string text = Marshal(full).value();
  for (std::size_t n = 0; n < text.size(); ++n) {
    Sample s;
    EXPECT_TRUE(Unmarshal(text.substr(0, n), s)) << text.substr(0, n);
  }
  for (std::size_t n = 0; n < 35; ++n) {
    auto t = format::Time::ParseRFC3339(std::string("2023-04-05T06:07:08.123456789+05:30").substr(0, n));
    EXPECT_FALSE(t.ok()) << n;
  }
}

}  // namespace
}  // namespace updagent::jsonkit
