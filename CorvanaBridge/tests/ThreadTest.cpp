// Eight threads create, copy and destroy handles, their own and shared ones;
// the registry report must come back to where it started. Run under
// ThreadSanitizer in the thread build.
#include "CorvanaBridge.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

TEST(Threads, CreateCopyDestroyKeepTheRegistryConsistent) {
  const std::string before = cvbGetObjectInformation(1);
  CvbBlobHandle shared = cvbCreateBlob();
  constexpr int threadCountC = 8;
  constexpr int roundsC = 400;
  std::vector<std::thread> threads;
  for (int t = 0; t < threadCountC; ++t) {
    threads.emplace_back([shared, t] {
      for (int round = 0; round < roundsC; ++round) {
        CvbBlobHandle own = cvbCreateBlob();
        const std::string bytes = std::to_string(t * roundsC + round);
        EXPECT_TRUE(cvbBlobLoadFromMemory(own, bytes.data(), int(bytes.size())));
        auto copy = static_cast<CvbBlobHandle>(cvbGetReferenceCountedCopy(own));
        CvbImageHandle image = cvbCreateImage();
        auto sharedCopy = static_cast<CvbBlobHandle>(cvbGetReferenceCountedCopy(shared));
        EXPECT_TRUE(cvbDestroyBlob(&own));
        EXPECT_STREQ(cvbBlobGetCStr(copy), bytes.c_str());
        EXPECT_TRUE(cvbDestroyBlob(&copy));
        EXPECT_TRUE(cvbDestroyImage(&image));
        EXPECT_TRUE(cvbDestroyBlob(&sharedCopy));
        if (round % 50 == 0) (void)cvbGetObjectInformation(round % 2);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  const std::string withShared = cvbGetObjectInformation(0);
  EXPECT_NE(withShared.find("1\tBlobStruct\n"), std::string::npos) << withShared;
  cvbDestroyBlob(&shared);
  EXPECT_EQ(std::string(cvbGetObjectInformation(1)), before);
}

}  // namespace
