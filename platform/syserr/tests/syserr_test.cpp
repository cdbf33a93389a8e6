#include "platform/syserr.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(SysErrorTest, WindowsNumbersCarryTheirSystemTexts) {
  EXPECT_EQ(SysError::Win(1060).Text(), "The specified service does not exist as an installed service.");
  EXPECT_EQ(SysError::Win(1063).Text(), "The service process could not connect to the service controller.");
  EXPECT_EQ(SysError::Win(1062).Text(), "The service has not been started.");
  EXPECT_EQ(SysError::Win(1073).Text(), "The specified service already exists.");
  EXPECT_EQ(SysError::Win(126).Code(), 126u);
  EXPECT_FALSE(SysError());
}

TEST(SysErrorTest, ErrnoFailuresKeepWhatFailedAndMapToWindowsNumbers) {
  SysError e = SysError::FromErrno(ENOENT, "open /x");
  EXPECT_EQ(e.Code(), kErrorFileNotFound);
  EXPECT_EQ(e.Text(), "open /x: No such file or directory");
  EXPECT_EQ(SysError::FromErrno(EACCES, "mkdir").Code(), kErrorAccessDenied);
  EXPECT_EQ(SysError::FromErrno(EIO, "write").Code(), kErrorInternalError);
}

}  // namespace
}  // namespace platform
