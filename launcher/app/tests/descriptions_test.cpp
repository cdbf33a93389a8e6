#include "launcher/descriptions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using launcher::GoServiceApp;
using launcher::JavaApp;
using launcher::ParseError;
using ::testing::ElementsAre;

JavaApp parsedApp(std::string_view text) {
  auto parsed = launcher::parseJavaApp(text);
  if (auto* error = std::get_if<ParseError>(&parsed)) ADD_FAILURE() << error->display();
  return std::holds_alternative<JavaApp>(parsed) ? std::get<JavaApp>(parsed) : JavaApp{};
}

ParseError parseError(std::string_view text) {
  auto parsed = launcher::parseJavaApp(text);
  if (!std::holds_alternative<ParseError>(parsed)) ADD_FAILURE() << "parsed: " << text;
  return std::holds_alternative<ParseError>(parsed) ? std::get<ParseError>(parsed) : ParseError{};
}

TEST(BuiltinDescriptions, ArvoAsOnTheStation) {
  JavaApp app = parsedApp(launcher::builtinArvoDescription());
  EXPECT_EQ(app.jvm_path, ".\\jre\\bin\\client\\jvm.dll");
  EXPECT_EQ(app.main_class, "org/orvane/tq/EnrolMain");
  EXPECT_EQ(app.encrypt_class, "org/orvane/tq/security/impl/DistributionKeyProviderImpl");
  EXPECT_THAT(app.options,
              ElementsAre("-verbose:jni,class", "-Djava.ext.dirs=.\\jre\\lib\\ext;.\\ext;", "-Djava.library.path=.\\bin",
                          "-Xshare:auto", "-Xverify:none", "-XX:MaxHeapFreeRatio=5", "-XX:MinHeapFreeRatio=5",
                          "-XX:+HeapDumpOnOutOfMemoryError", "-XX:HeapDumpPath=.\\dump\\java_pid<pid>.hprof",
                          "-Xms64m", "-Xmx365m", "-DimType=swing", "-Dfile.encoding=UTF-8",
                          "-Djavax.net.ssl.trustStoreType=WINDOWS-ROOT", "-Dsun.java2d.ddscale=true",
                          "-Dsun.java2d.translaccel=true"));
}

TEST(BuiltinDescriptions, ArvadmAsOnTheStation) {
  JavaApp app = parsedApp(launcher::builtinArvadmDescription());
  EXPECT_EQ(app.jvm_path, ".\\jre\\bin\\client\\jvm.dll");
  EXPECT_EQ(app.main_class, "org/orvane/arvadm/EnrolAdminMain");
  EXPECT_EQ(app.encrypt_class, "org/orvane/tq/security/impl/DistributionKeyProviderImpl");
  EXPECT_THAT(app.options,
              ElementsAre("-verbose:jni,class", "-Djava.ext.dirs=.\\jre\\lib\\ext;.\\ext;", "-Djava.library.path=.\\bin",
                          "-Xshare:auto", "-Xverify:none", "-XX:MaxHeapFreeRatio=5", "-XX:MinHeapFreeRatio=5",
                          "-Xms32m", "-Xmx320m", "-DimType=swing", "-Djavax.net.ssl.trustStoreType=WINDOWS-ROOT"));
}

TEST(BuiltinDescriptions, ZorviksAsOnTheStation) {
  JavaApp app = parsedApp(launcher::builtinZorviksDescription());
  EXPECT_EQ(app.jvm_path, ".\\jre\\bin\\client\\jvm.dll");
  EXPECT_EQ(app.main_class, "org/orvane/zorvik/server/ServiceMain");
  EXPECT_EQ(app.encrypt_class, "org/orvane/tq/security/impl/DistributionKeyProviderImpl");
  EXPECT_THAT(app.options,
              ElementsAre("-verbose:jni,class", "-Djava.ext.dirs=.\\zorvik\\rp\\bin;.\\zorvik\\rp;.\\jre\\lib\\ext",
                          "-Djava.library.path=.\\zorvik\\rp\\bin;.\\zorvik\\rp;.\\jre\\lib", "-Xshare:auto",
                          "-Xverify:none", "-XX:MaxHeapFreeRatio=5", "-XX:MinHeapFreeRatio=5", "-Xms32m", "-Xmx512m",
                          "-Djavax.net.ssl.trustStoreType=WINDOWS-ROOT"));
}

TEST(BuiltinDescriptions, UpdagentLibrary) {
  auto parsed = launcher::parseGoServiceApp(launcher::builtinUpdagentDescription());
  ASSERT_TRUE(std::holds_alternative<GoServiceApp>(parsed));
  EXPECT_EQ(std::get<GoServiceApp>(parsed).dll_path, "libtelvasvc.dll");
  EXPECT_EQ(std::get<GoServiceApp>(parsed).entry_point, "windowsEntry");
}

TEST(BuiltinDescriptions, TextsUseCrlfLineEnds) {
  for (std::string_view text : {launcher::builtinArvoDescription(), launcher::builtinArvadmDescription(),
                                launcher::builtinZorviksDescription(), launcher::builtinUpdagentDescription()}) {
    for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) {
      ASSERT_GT(at, 0u);
      EXPECT_EQ(text[at - 1], '\r');
    }
  }
}

TEST(JavaAppReader, ExtraMembersAreIgnoredAndTheArrayFormIsRead) {
  JavaApp app = parsedApp(R"({"jvm_path":"j","main_class":"m","encrypt_class":"e","options":["-a"],"extra":{"x":1}})");
  EXPECT_EQ(app.main_class, "m");
  EXPECT_THAT(app.options, ElementsAre("-a"));
  JavaApp fromArray = parsedApp(R"(["j", "m", "e", ["-a", "-b"]])");
  EXPECT_EQ(fromArray.encrypt_class, "e");
  EXPECT_THAT(fromArray.options, ElementsAre("-a", "-b"));
}

TEST(JavaAppReader, ErrorsNameTheProblemAndPosition) {
  struct Case {
    const char* text;
    const char* message;
    int line;
    int column;
  };
  for (const Case& c : {
           Case{"{\r\n\"jvm_path\":\"j\",\"main_class\":\"m\",\"options\":[]\r\n}", "missing field `encrypt_class`", 3, 1},
           Case{R"({"jvm_path":"j","main_class":"m","encrypt_class":"e","options":[],"main_class":"n"})",
                "duplicate field `main_class`", 1, 83},
           Case{R"({"jvm_path":"j","main_class":"m","encrypt_class":"e","options":"-a"})",
                "invalid type: string \"-a\", expected a sequence", 1, 68},
           Case{R"({"jvm_path":5,"main_class":"m","encrypt_class":"e","options":[]})",
                "invalid type: integer `5`, expected a string", 1, 64},
           Case{R"(["j", "m", "e"])", "invalid length 3, expected struct JavaApp with 4 elements", 1, 15},
           Case{"42", "invalid type: integer `42`, expected struct JavaApp", 1, 2},
           Case{R"({"jvm_path":"j\u0000x","main_class":"m","encrypt_class":"e","options":[]})",
                "nul byte found in provided data at position: 1", 1, 73},
       }) {
    ParseError error = parseError(c.text);
    EXPECT_EQ(error.message, c.message) << c.text;
    EXPECT_EQ(error.line, c.line) << c.text;
    EXPECT_EQ(error.column, c.column) << c.text;
  }
}

TEST(JavaAppReader, SyntaxErrorsCarryLineAndColumn) {
  ParseError error = parseError("{\r\n  \"jvm_path\": \"j\",\r\n  oops\r\n}");
  EXPECT_EQ(error.line, 3);
  EXPECT_THAT(error.message, ::testing::HasSubstr("syntax error"));
  EXPECT_EQ(error.display(), error.message + " at line 3 column " + std::to_string(error.column));
}

TEST(ParseErrorForms, DebugFormQuotesTheMessage) {
  ParseError error{"missing field `options`", 2, 1};
  EXPECT_EQ(error.display(), "missing field `options` at line 2 column 1");
  EXPECT_EQ(error.debug(), "Error(\"missing field `options`\", line: 2, column: 1)");
}

TEST(GoServiceAppReader, MissingAndDuplicateMembers) {
  auto missing = launcher::parseGoServiceApp(R"({"dll_path":"x"})");
  ASSERT_TRUE(std::holds_alternative<ParseError>(missing));
  EXPECT_EQ(std::get<ParseError>(missing).message, "missing field `entry_point`");
  auto duplicate = launcher::parseGoServiceApp(R"({"dll_path":"x","entry_point":"e","dll_path":"y"})");
  ASSERT_TRUE(std::holds_alternative<ParseError>(duplicate));
  EXPECT_EQ(std::get<ParseError>(duplicate).message, "duplicate field `dll_path`");
}

}  // namespace
