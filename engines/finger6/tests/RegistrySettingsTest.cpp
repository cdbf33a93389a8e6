#include <gtest/gtest.h>

#include <map>
#include <string>

#include "finger6/RegistrySettings.h"
#include "finger6/SearchSettings.h"
#include "platform/registry.h"
#include "platform/testsupport.h"

namespace finger6 {
namespace {

TEST(Finger6RegistrySettings, KeyAndValuesAsTheEngineReadsThem) {
  struct Case {
    const char* what;
    bool key;
    std::map<std::string, std::uint32_t> values;
    std::int32_t code;
    std::uint16_t angle, displacement;
    std::int32_t speed;
    std::uint32_t sensorNumber;
    std::int32_t timeOut;
  };
  const Case cases[] = {
      {"no key: built-in values", false, {}, 6, 180, 25, 0, 0, -1},
      {"empty key: missing displacement is 10", true, {}, 0, 180, 10, 0, 0, -1},
      {"all values", true,
       {{"angle", 90}, {"displacement", 12}, {"searchSpeed", 1}, {"sensorNumber", 4}, {"timeOut", 3000}},
       0, 90, 12, 1, 4, 3000},
      {"low 16 bits of angle and displacement, then clamped", true,
       {{"angle", 0x100B4}, {"displacement", 0x10001}},
       0, 180, 2, 0, 0, -1},
      {"speed and time-out held to their ranges", true,
       {{"SEARCHSPEED", 7}, {"timeout", 0xFFFFFFFEu}, {"sensornumber", 0xFFFFFFFFu}},
       0, 180, 10, 2, 0xFFFFFFFFu, -1},
  };
  for (const Case& c : cases) {
    platform::testsupport::TempDir root;
    if (c.key) {
      const auto key = platform::registry::Key::create(root.path(), "HKEY_LOCAL_MACHINE", "Software\\Mirsa\\SDK");
      ASSERT_TRUE(key) << c.what;
      for (const auto& [name, value] : c.values) ASSERT_TRUE(key->setDword(name, value)) << c.what;
    }
    SearchSettings settings;
    EXPECT_EQ(ReadRegistryParams(settings, root.path()), c.code) << c.what;
    EXPECT_EQ(settings.search().angle, c.angle) << c.what;
    EXPECT_EQ(settings.search().displacement, c.displacement) << c.what;
    EXPECT_EQ(settings.search().speed, c.speed) << c.what;
    EXPECT_EQ(settings.sensor().sensorNumber, c.sensorNumber) << c.what;
    EXPECT_EQ(settings.sensor().timeOut, c.timeOut) << c.what;
  }
}

}  // namespace
}  // namespace finger6
