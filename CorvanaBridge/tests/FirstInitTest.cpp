// The first template matcher, template creator and verifier inits of a
// process, made by eight threads released together through the C interface:
// every process-wide value set on first use (the query language's attribute
// count among them) is set once and seen whole by every thread. Each run is
// a fresh child process, so the inits really are the first; the
// ThreadSanitizer build runs it too. FIRST_INIT_RUNS sets the number of runs.
#include "BridgeTestSupport.h"
#include "CorvanaBridge.h"
#include "DiskGalleryConfig.h"
#include "FreshProcesses.h"
#include "GalleryFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace firstinit {

constexpr int threadsC = 8;
constexpr int irisC = 3;
// As many attributes as fit the 60-byte metadata record: 22 fixed bytes and 4 per attribute.
constexpr unsigned expectedAttributesC = (60 - 22) / 4;

// What one thread's inits came to: empty when all succeeded and agreed on
// the attribute count.
std::string initialiseEverything(const std::string& folderA, int orderA) {
  CvbTemplateMatcherHandle matcher = cvbCreateTemplateMatcher();
  CvbTemplateCreatorHandle creator = cvbCreateTemplateCreator();
  CvbVerifierHandle verifier = cvbCreateVerifier();
  std::string failure;
  const auto check = [&](bool doneA, const void* handleA, const char* whatA) {
    if (!doneA && failure.empty()) failure = std::string(whatA) + ": " + bridgetest::lastError(handleA).second;
  };
  // Rotated, so that each kind's first init meets the others' first inits.
  for (int step = 0; step < 3; ++step) {
    switch ((step + orderA) % 3) {
      case 0:
        check(cvbTemplateMatcherInit(matcher, "irisGallery", folderA.c_str(), 0) &&
                  cvbTemplateMatcherAddMatchingPipeline(matcher, "iris"),
              matcher, "matcher");
        break;
      case 1: check(cvbTemplateCreatorInit(creator, irisC, 1, nullptr, 0, 1), creator, "creator"); break;
      default: check(cvbVerifierInit(verifier, "iris"), verifier, "verifier"); break;
    }
  }
  unsigned attributes = 0;
  if (failure.empty() && (!cvbTemplateMatcherGetQueryLanguageSize(matcher, &attributes) ||
                          attributes != expectedAttributesC)) {
    failure = "matcher: query language size " + std::to_string(attributes);
  }
  cvbDestroyVerifier(&verifier);
  cvbDestroyTemplateCreator(&creator);
  cvbDestroyTemplateMatcher(&matcher);
  return failure;
}

// The child's exit status: 0 when every thread's inits succeeded.
int initialiseAtOnce(const std::string& foldersA) {
  std::atomic<int> ready{0};
  std::vector<std::string> failures(threadsC);
  std::vector<std::thread> threads;
  for (int t = 0; t < threadsC; ++t) {
    threads.emplace_back([&, t] {
      ready.fetch_add(1);
      while (ready.load() < threadsC) std::this_thread::yield();
      failures[std::size_t(t)] = initialiseEverything(foldersA + "/m" + std::to_string(t), t);
    });
  }
  for (std::thread& thread : threads) thread.join();
  int failed = 0;
  for (int t = 0; t < threadsC; ++t) {
    if (failures[std::size_t(t)].empty()) continue;
    std::fprintf(stderr, "thread %d: %s\n", t, failures[std::size_t(t)].c_str());
    ++failed;
  }
  return failed;
}

TEST(FirstInits, EightThreadsMakeTheFirstMatcherCreatorAndVerifierInitsAtOnce) {
  platform::testsupport::TempDir files;
  const std::string xml = files.path("multipass.xml");
  const std::string storage = files.path("storage.xml");
  const std::string generation = files.path("generation.xml");
  platform::testsupport::writeFile(xml, gallerytest::leftEyePipelineXml(1));
  platform::testsupport::writeFile(storage, "<storages><storage id=\"irisGallery\" reserveNumberOfTemplates=\"10\" "
                                            "folder=\"g\"><memory modality=\"iris\" instance=\"irisLeft\" "
                                            "algorithm=\"cldIrisHalvekSdk\"/></storage></storages>");
  platform::testsupport::writeFile(generation,
                                   "<config><templateCreation id=\"irisSection\" mode=\"accurate\" modality=\"iris\">"
                                   "<init algorithm=\"cldIrisHalvekSdk\"/></templateCreation></config>\n");
  // The attribute count is left to the first record, made inside the threads.
  const gallerytest::GalleryConfiguration gallery(
      60, 16, gallerytest::attributesOfTheFirstRecordC,
      "XmlFile=" + xml + "\nTemplateStorageXml=" + storage + "\nmaxAlgorithmMatchCount=10\n" +
          gallerytest::diskGalleryLines() + "[FACE_FINDING_FRONTAL]\nminImageSize=32\n[TEMPLATE_GENERATION]\n" +
          "TemplateGenerationXml=" + generation + "\n");
  const unsigned runs = gallerytest::recordsFromEnvironment("FIRST_INIT_RUNS", 10);
  EXPECT_EQ(gallerytest::firstFailedRun(runs,
                                        [&](unsigned runA) {
                                          return initialiseAtOnce(files.path("run" + std::to_string(runA)));
                                        }),
            "")
      << "the failed threads' texts are on stderr";
}

}  // namespace firstinit
