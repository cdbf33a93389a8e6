// Matchers initialised at once by several threads, each its own, in a fresh
// process each time: the process-wide first uses on that path (the XML
// library among them) happen exactly once and safely. Run also under
// ThreadSanitizer. MATCHER_INIT_RUNS sets the number of processes.
#include "FreshProcesses.h"
#include "GalleryFixture.h"
#include "framework/TemplateMatcherMultipass.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace concurrentinit {

constexpr int threadsC = 8;

// Eight threads start together, each making, initialising and dropping a
// matcher over its own folder; 0 when all succeeded.
int initialiseAtOnce(const std::string& foldersA) {
  std::atomic<int> ready{0};
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < threadsC; ++t) {
    threads.emplace_back([&, t] {
      ready.fetch_add(1);
      while (ready.load() < threadsC) std::this_thread::yield();
      try {
        wtcva::TemplateMatcherMultipass matcher;
        const std::string folder = foldersA + "/m" + std::to_string(t);
        matcher.setTemplateDataFolder(folder.c_str());
        matcher.init(nullptr, "irisGallery", 0, false);
        matcher.addMatchingPipeline("iris");
      } catch (...) {
        failures.fetch_add(1);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  return failures.load();
}

TEST(ConcurrentInit, EightThreadsInitialiseTheirOwnMatchersInAFreshProcess) {
  platform::testsupport::TempDir files;
  const std::string xml = files.path("multipass.xml");
  const std::string storage = files.path("storage.xml");
  platform::testsupport::writeFile(xml, "<config><multipass id=\"iris\"><common processing=\"sequential\"/>"
                                        "<stage modality=\"iris\" instance=\"irisLeft\" algorithm=\"cldIrisHalvekSdk\" "
                                        "filterScore=\"true\" globalWeight=\"1\" resultLengthMax=\"5\" "
                                        "resultLengthMin=\"5\" nThreads=\"2\" resultLengthLocalPercent=\"0\" "
                                        "resultLengthGlobalPercent=\"0\" useNormalization=\"false\" "
                                        "isRequired=\"true\"/></multipass></config>");
  platform::testsupport::writeFile(storage, "<storages><storage id=\"irisGallery\" reserveNumberOfTemplates=\"10\" "
                                            "folder=\"g\"><memory modality=\"iris\" instance=\"irisLeft\" "
                                            "algorithm=\"cldIrisHalvekSdk\"/></storage></storages>");
  gallerytest::GalleryConfiguration gallery(60, 16, -1,
                                            "XmlFile=" + xml + "\nTemplateStorageXml=" + storage +
                                                "\nuseThreadAffinity=false\nmaxAlgorithmMatchCount=10\n"
                                                "maxMemoryChunkSize=1048576\n");
  const unsigned runs = gallerytest::recordsFromEnvironment("MATCHER_INIT_RUNS", 50);
  EXPECT_EQ(gallerytest::firstFailedRun(runs,
                                        [&](unsigned runA) {
                                          return initialiseAtOnce(files.path("run" + std::to_string(runA)));
                                        }),
            "");
}

}  // namespace concurrentinit
