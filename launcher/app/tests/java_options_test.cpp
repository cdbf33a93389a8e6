#include <gtest/gtest.h>

#include "collecting_sink.h"
#include "launcher/descriptions.h"
#include "launcher/dispatch.h"
#include "launcher/java_start.h"
#include "launcher/linux_form.h"

namespace {

std::vector<std::string> options(std::string_view key, std::string_view description, char separator) {
  auto result = launcher::javaOptions(key, std::get<launcher::JavaApp>(launcher::parseJavaApp(description)).options,
                                      separator);
  if (auto* error = std::get_if<std::string>(&result)) ADD_FAILURE() << *error;
  return std::holds_alternative<std::string>(result) ? std::vector<std::string>{}
                                                     : std::get<std::vector<std::string>>(result);
}

TEST(JavaOptions, ClassPathComesLastWithTheStationsCounts) {
  struct Case {
    const char* key;
    std::string_view description;
    std::size_t count;
  };
  for (const Case& c : {Case{"arvo", launcher::builtinArvoDescription(), 17},
                        Case{"arvadm", launcher::builtinArvadmDescription(), 12},
                        Case{"zorviks", launcher::builtinZorviksDescription(), 11}}) {
    std::vector<std::string> all = options(c.key, c.description, launcher::kWindowsClassPathSeparator);
    ASSERT_EQ(all.size(), c.count) << c.key;
    const std::string& classPath = all.back();
    EXPECT_EQ(classPath.rfind("-Djava.class.path=lib/CorvanaSDK.jar;lib/AbsoluteLayout-RELEASE180.jar;", 0), 0u);
    EXPECT_TRUE(classPath.ends_with(";lib/zip4j-1.3.2.jar"));
    EXPECT_EQ(std::count(classPath.begin(), classPath.end(), ';'), 224);
  }
}

TEST(JavaOptions, HeapDumpPathIsPassedAsWritten) {
  std::vector<std::string> all = options("arvo", launcher::builtinArvoDescription(), ';');
  EXPECT_EQ(all[8], "-XX:HeapDumpPath=.\\dump\\java_pid<pid>.hprof");
}

TEST(JavaOptions, KeyWithoutEntriesGivesAnEmptyClassPath) {
  auto result = launcher::javaOptions("updagent", {"-Xa"}, ':');
  ASSERT_TRUE(std::holds_alternative<std::vector<std::string>>(result));
  EXPECT_EQ(std::get<std::vector<std::string>>(result), (std::vector<std::string>{"-Xa", "-Djava.class.path="}));
}

TEST(JavaOptions, ClassPathErrorsAreNestedInDebugForm) {
  auto unknown = launcher::javaOptions("Arvo", {}, ':');
  ASSERT_TRUE(std::holds_alternative<std::string>(unknown));
  EXPECT_EQ(std::get<std::string>(unknown),
            "error reading class path: \"Loading of Arvo class_paths failed: "
            "\\\"error reading classpath count for app Arvo\\\"\"");
  auto nul = launcher::javaOptions(std::string_view("ar\0vo", 5), {}, ':');
  ASSERT_TRUE(std::holds_alternative<std::string>(nul));
  EXPECT_EQ(std::get<std::string>(nul).rfind("error reading class path: \"Loading of ar", 0), 0u);
  EXPECT_NE(std::get<std::string>(nul).find("error reading app_name while getting classpath: "
                                            "\\\\\\\"NulError(2, [97, 114, 0, 118, 111])\\\\\\\""),
            std::string::npos)
      << std::get<std::string>(nul);
}

TEST(JavaStart, DescriptionThatDoesNotParseIsAnErrorBeforeAnyJavaRuns) {
  launcher::Status status = launcher::configure_and_start_java_app("arvo", R"({"jvm_path":"j"})");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.text(),
            "error while loading app config for arvo: Error(\"missing field `main_class`\", line: 1, column: 16)");
}

}  // namespace

namespace {

TEST(JavaStart, AStartErrorEndsTheLauncherWithMinusOneAfterTwoErrorLines) {
  std::string records;
  launcher::log::install(std::make_unique<launcher::testing::CollectingSink>(&records));
  launcher::Status status = launcher::configure_and_start_java_app("arvo", "{\"jvm_path\":\"j\"}");
  EXPECT_EQ(launcher::reportStart("-arvo", status), -1);
  EXPECT_EQ(launcher::reportStart("-arvo", launcher::Status::success()), 0);
  launcher::log::install(nullptr);
  EXPECT_NE(records.find(" ERROR launcherwindows - error while starting up -arvo\r\n\n"), std::string::npos);
  EXPECT_NE(records.find(" ERROR launcherwindows - Application error: \"error while loading app config for arvo: "
                         "Error(\\\"missing field `main_class`\\\", line: 1, column: 16)\"\r\n\n"),
            std::string::npos)
      << records;
}

}  // namespace
