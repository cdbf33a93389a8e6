// Process-wide settings of the C interface: the query attribute count and
// the gallery file callbacks (each test puts the defaults back).
#include "CorvanaBridge.h"

#include "framework/FileManager.h"
#include "platform/testsupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>

namespace {

// Filled by countingOpen and read by the test. It sits at file scope because the callback is a
// plain function that cannot capture the fixture.
struct Calls {
  int opens = 0;
  void* state = nullptr;
} callsS;

// Counts the call, then really opens the file, so the test gets a handle it can go on to close.
void* countingOpen(void* stateA, const char* nameA, const char* modeA) {
  ++callsS.opens;
  callsS.state = stateA;
  return std::fopen(nameA, modeA);
}

class FileManagerSetters : public ::testing::Test {
protected:
  // Resetting here as well as in TearDown gives defaults whatever ran before in the process;
  // clearing the counters makes an expected count of 1 exact.
  void SetUp() override {
    FileManager::reset();
    callsS = {};
  }
  void TearDown() override { FileManager::reset(); }
  platform::testsupport::TempDir dir;
};

TEST_F(FileManagerSetters, OpenGoesThroughTheCallbackWithTheState) {
  int state = 0;
  ASSERT_TRUE(cvbFileManagerSetGlobalStatePtr(&state));
  ASSERT_TRUE(cvbFileManagerSetOpenFuncPtr(countingOpen));
  EXPECT_FALSE(cvbFileManagerSetOpenFuncPtr(nullptr)) << "null is refused";
  void* file = FileManager::open((dir.path() / "g.bin").c_str(), "wb");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(callsS.opens, 1) << "the refused null left the callback in force";
  EXPECT_EQ(callsS.state, &state);
  FileManager::close(file);
  // Null is accepted for the state, unlike for the functions, and drops the pointer to the local
  // variable before it goes out of scope.
  EXPECT_TRUE(cvbFileManagerSetGlobalStatePtr(nullptr));
}

// The open setter's null case is in the test above.
TEST_F(FileManagerSetters, EverySetterRefusesNull) {
  EXPECT_FALSE(cvbFileManagerSetCloseFuncPtr(nullptr));
  EXPECT_FALSE(cvbFileManagerSetFlushFuncPtr(nullptr));
  EXPECT_FALSE(cvbFileManagerSetReadFuncPtr(nullptr));
  EXPECT_FALSE(cvbFileManagerSetWriteFuncPtr(nullptr));
  EXPECT_FALSE(cvbFileManagerSetSeekFuncPtr(nullptr));
  EXPECT_FALSE(cvbFileManagerSetTellFuncPtr(nullptr));
}

TEST_F(FileManagerSetters, DefaultSeekAndTellPassTwoGibibytes) {
  const auto path = dir.path() / "large.bin";
  void* file = FileManager::open(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  // 3221225477, beyond the 2147483647 a signed 32-bit offset can hold; the cast comes before the
  // shift because 3 << 30 overflows a 32-bit int.
  const KQuint64 far = (KQuint64(3) << 30) + 5;  // a sparse file
  ASSERT_EQ(FileManager::seek(file, far, 0), 0);
  ASSERT_EQ(FileManager::write("x", 1, 1, file), 1u);
  EXPECT_EQ(FileManager::tell(file), far + 1);
  // Offset 0 from the end, so tell must now give the file's size.
  ASSERT_EQ(FileManager::seek(file, 0, 2), 0);
  EXPECT_EQ(FileManager::tell(file), far + 1);
  FileManager::close(file);
}

TEST(QueryLanguageSize, RefusalsAreAPlainFalse) {
  EXPECT_FALSE(cvbSetQueryLanguageSize(-1));
  EXPECT_FALSE(cvbSetQueryLanguageSize(INT_MAX)) << "above the configured limit";
  EXPECT_FALSE(cvbSetQueryLanguageSize(2)) << "the framework's exception (no configured limit here) is a false";
}

}  // namespace
