// Parsers made, used and destroyed on many threads: parses serialise on the
// parser lock, parsers of one id share one registry while one of them
// lives, and sections run on each thread's own engine.
#include "Command/CommandData.h"
#include "Command/CommandParser.h"
#include "CommandTestSupport.h"

#include "core/Exception.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace kqcmd::testing {
namespace {

TEST(RegistryThreads, SharedAndOwnEnginesAcrossEightThreads) {
  registerMarkCommand();
  TempDir dir;
  const std::string shared = dir.write(
      "shared.xml", "<?xml version=\"1.0\"?><s><externalParameters p=\"1\"/><main><createValue id=\"s\"/></main></s>");
  const std::string own = dir.write("own.xml", "<?xml version=\"1.0\"?><s><main><createValue id=\"a\"/></main></s>");
  constexpr int threadsC = 8;
  constexpr int roundsC = 1000;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < threadsC; ++t) {
    threads.emplace_back([&, t] {
      const std::uint64_t ownId = 3000 + t;
      CommandParser keeper(ownId);  // keeps the thread's own registry alive
      std::string expected;
      for (int r = 0; r < roundsC; ++r) {
        try {
          const std::uint64_t sharedId = 4000 + r % 3;
          CommandParser first(sharedId);
          CommandParser second(sharedId);
          first.parseXmlFile(shared);
          second.parseXmlFile(shared);
          if (first.getData() != second.getData()) ++failures;
          CommandParser mine(ownId);
          mine.parseXmlFile(own);
          if (mine.getData() != keeper.getData()) ++failures;
          mine.executeMain();
          expected += "a;";
          if (trace(*mine.getData()) != expected) ++failures;
        } catch (const kqxcp::Exception&) {
          ++failures;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace kqcmd::testing
