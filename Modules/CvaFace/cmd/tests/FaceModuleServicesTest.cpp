// The face module plugs its quality result into the command engine on load.
#include "Command/CommandData.h"
#include "EGM/VultanQcheckResult.h"

#include <gtest/gtest.h>

TEST(FaceModuleServices, RegistryReadsTheQualityOfTheResultItIsLent) {
  kqcmd::CommandData data;
  EXPECT_FLOAT_EQ(data.quality(), -1.0f);
  kqegm::VultanQcheckResult result;
  data.setVultanQcheckResult(&result);
  EXPECT_FLOAT_EQ(data.quality(), result.quality());
}
