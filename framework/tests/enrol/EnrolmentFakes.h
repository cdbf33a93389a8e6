// Locators, template generators and quality assessments that the tests of
// the multibiometric template generator hand in: each records what it was
// asked and can be told to fail, so that the generator's own paths (texts,
// grouping, task order) are what the tests see.
#pragma once

#include "enrol/EnrolmentBackends.h"

#include "CvaImage/ByteImage.h"
#include "core/Exception.h"
#include "framework/BioDescriptorList.h"
#include "framework/FingerprintDescriptor.h"
#include "framework/IdRecordImp.h"
#include "framework/IrisDescriptor.h"
#include "framework/TemplateBlockImp.h"
#include "iris/IrisQcheckResult.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace enroltest {

// Replaces the finger and iris engines of an enrolment run with code that does no image analysis.
// A test fills a Script, passes it to fakeBackends and hands on the factories it gets; the fakes
// they make, apart from the iris generator, hold a reference to that Script, so it must outlive
// them. Locators turn an image into descriptors with scripted or fixed values, and generators turn
// a valid descriptor into template blocks of short known bytes. The Script's mutex covers the
// generator ids, task order and thread ids; the settings are read without it, so set them before
// work starts.
[[noreturn]] inline void fail(const std::string& textA) {
  throw kqxcp::Exception(textA.c_str(), __FILE__, __LINE__, "enroltest", nullptr, 7);
}

// The text goes into the second pointer and size pair, which createTemplateEx reads back through
// galleryDataPtr and gallerySize. An empty text is passed as a null pointer with size 0.
inline wtidy::TemplateBlockImp* newBlock(wtidy::Algorithm algorithmA, const std::string& dataA) {
  wtidy::TemplateBlockImp* block = wtidy::TemplateBlockImp::createTemplateBlock(algorithmA);
  const auto* bytes = reinterpret_cast<const unsigned char*>(dataA.data());
  block->setData(nullptr, 0, dataA.empty() ? nullptr : bytes, static_cast<unsigned>(dataA.size()), true);
  return block;
}

// What the fakes were asked, shared by every fake of one test.
struct Script {
  std::mutex lock;
  // Finger engine settings and failures.
  unsigned rpbSource = 0;
  unsigned rpvAngleSource = 0;
  // Read by createTemplate and createTemplateEx, which throw when they reach a listed algorithm.
  // In createTemplate the blocks of algorithms earlier in the map are in the record by then.
  std::set<wtidy::Algorithm> failingAlgorithms;
  bool failLocation = false;
  // Iris: the image the engine prefers (-1 none), quality per image id.
  int bestIndex = 0;
  std::vector<float> irisQuality;
  // Recorded.
  std::vector<wtidy::Algorithm> taskOrder;
  // A set, so its size is the number of different threads that ran createTemplateEx, however many
  // tasks each one took.
  std::set<std::thread::id> workerThreads;
  std::vector<KQuint64> generatorIds;
  // One entry per locateIrisBestShot call, so the size is the number of calls and each value the
  // number of images in that group.
  std::vector<unsigned> imagesPerBestShot;
  // Counts the createTemplateEx calls in progress over all generators of this Script, whichever
  // finger they work on. The overlap flag therefore says something about one finger just in a test
  // that enrols a single finger.
  std::atomic<int> runningOnOneFinger{0};
  // Stays true once set; nothing here resets it, so a test can read it after all tasks have ended.
  std::atomic<bool> fingerOverlap{false};
};

class FakeFingerLocator : public wtcva::FingerprintLocatorBackend {
public:
  explicit FakeFingerLocator(Script& scriptA) : scriptM(scriptA) {}
  void init(KQuint64, wtcva::TemplateCreationMode modeA) override {
    if (modeA != wtcva::TemplateCreationModeAccurateC) fail("TemplateCreationModeFastC not supported.");
  }
  void locateFingerprints(const wtimg::Image& imageA, wtcva::BioDescriptorList& listA, bool,
                          wtcva::QualityProfile) override {
    // Thrown before the list is touched, so after a scripted failure the caller's list still holds
    // what it held before.
    if (scriptM.failLocation) fail("requires square pixels.");
    auto descriptor = std::make_unique<wtcva::FingerprintDescriptor>();
    descriptor->setWorkingImage(imageA);
    descriptor->setResolution(imageA.xResolution(), imageA.yResolution(), imageA.unitResolution());
    // This value comes out again as the finger's overall quality and check value through
    // addFingerQualityResults in fakeBackends.
    descriptor->setQualityValue(42.0f);
    descriptor->setValid(true);
    listA.clear();
    listA.append(descriptor.release());
  }

private:
  Script& scriptM;
};

class FakeFingerGenerator : public wtcva::FingerprintGeneratorBackend {
public:
  explicit FakeFingerGenerator(Script& scriptA) : scriptM(scriptA) {}
  void init(KQuint64 idA, wtcva::TemplateCreationMode, const wtidy::Algorithm* algorithmsA, unsigned countA) override {
    std::lock_guard<std::mutex> guard(scriptM.lock);
    scriptM.generatorIds.push_back(idA);
    // A null list or a count of 0 selects the default pair rqf and rqm; otherwise the map holds
    // what was asked for. Both ways each algorithm gets the gallery and probe type.
    if (algorithmsA != nullptr && countA > 0)
      mapM = wtidy::Types::algorithmVector2Map(algorithmsA, countA, wtcva::TemplateCreationTypeGalleryAndProbe);
    else
      mapM = {{wtidy::rqf, wtcva::TemplateCreationTypeGalleryAndProbe},
              {wtidy::rqm, wtcva::TemplateCreationTypeGalleryAndProbe}};
  }
  const wtidy::AlgorithmMap& algorithmMap() const override { return mapM; }
  unsigned getRpbSourceTechnology() const override { return scriptM.rpbSource; }
  unsigned getRpvAngleSource() const override { return scriptM.rpvAngleSource; }
  void createTemplate(wtcva::FingerprintDescriptor& descriptorA, wtidy::IdRecordImp& recordA,
                      const wtidy::AlgorithmMap& requestedA) override {
    if (!descriptorA.isValid()) fail("Invalid fingerprint descriptor");
    // An empty request means the map from init. After an init without algorithms it yields two
    // blocks, rqf and rqm.
    for (const auto& [algorithm, type] : requestedA.empty() ? mapM : requestedA) {
      if (scriptM.failingAlgorithms.count(algorithm) != 0) fail("engine refused " + wtidy::Types::algorithm2Text(algorithm));
      recordA.addTemplateBlock(newBlock(algorithm, "type" + std::to_string(static_cast<int>(type))),
                               wtidy::fingerprint, descriptorA.instance(), descriptorA.sampleId());
    }
  }
  // A task's block; rqf and rqv need the sample's rqm block from a dependency.
  void createTemplateEx(wtcva::FingerprintDescriptor& descriptorA, wtidy::IdRecordImp& recordA,
                        wtidy::Algorithm algorithmA, wtcva::TemplateCreationType,
                        std::vector<wtidy::IdRecordImp*>& dependenciesA) override {
    // fetch_add returns the count before this call, so anything but 0 means another task is still
    // inside.
    if (scriptM.runningOnOneFinger.fetch_add(1) != 0) scriptM.fingerOverlap = true;
    // Lowers the count in its destructor, so that the throwing paths below lower it too. Without
    // that, one refused task would make every later task look like an overlap.
    struct Leave {
      Script& script;
      ~Leave() { script.runningOnOneFinger.fetch_sub(1); }
    } leave{scriptM};
    {
      // The lock is held just while recording. Held over the sleep below it would put the tasks in
      // a row itself, and the order under test could no longer be told apart from it.
      std::lock_guard<std::mutex> guard(scriptM.lock);
      scriptM.taskOrder.push_back(algorithmA);
      scriptM.workerThreads.insert(std::this_thread::get_id());
    }
    // The engine's work on the finger updates its descriptor.
    descriptorA.setMinutiaCount(descriptorA.minutiaCount() + 1);
    // Keeps the task inside long enough for a second one on another thread to be noticed by the
    // counter.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Checked after the recording, so a refused task still appears in taskOrder.
    if (scriptM.failingAlgorithms.count(algorithmA) != 0) fail("engine refused " + wtidy::Types::algorithm2Text(algorithmA));
    std::string data = wtidy::Types::algorithm2Text(algorithmA);
    if (algorithmA == wtidy::rqf || algorithmA == wtidy::rqv) {
      const wtidy::TemplateKey key(wtidy::fingerprint, descriptorA.instance(), descriptorA.sampleId());
      const wtidy::TemplateBlockImp* rqm = nullptr;
      // Looks through every dependency record for a block with exactly this instance and sample
      // id. There is no early exit, so with several matches the last record's block is used.
      for (wtidy::IdRecordImp* record : dependenciesA)
        for (const wtidy::TemplateKey& held : record->getTemplateKeys(wtidy::fingerprint, key.instance))
          if (held == key && record->getTemplateByKey(key)->checkExistence(wtidy::rqm))
            rqm = record->getTemplateBlock(key, wtidy::rqm, false);
      // A descriptor without a working image but with standard auxiliary data may do without the
      // rqm block; its block then holds just the algorithm's name.
      const bool standard = descriptorA.workingImage() == nullptr && descriptorA.inputStandardAuxData() != nullptr;
      if (rqm == nullptr && !standard) fail("Dependency data not available");
      // Appends the text of the rqm block that was used, so a test can read from the finished
      // block which dependency reached the task.
      if (rqm != nullptr) data += " from " + std::string(reinterpret_cast<const char*>(rqm->galleryDataPtr()), rqm->gallerySize());
    }
    recordA.addTemplateBlock(newBlock(algorithmA, data), wtidy::fingerprint, descriptorA.instance(),
                             descriptorA.sampleId());
  }
  void convertTemplate(wtidy::IdRecordImp*, wtidy::Instance, KQuint128, int, std::ostream&) override {}
  void exportToVersion(const wtidy::TemplateImp&, int versionA, KQuint8*& bufferA, int& sizeA) override {
    // The version is cut to one byte, so a test can read it back for values up to 255; 300 would
    // arrive as 44. The array comes from new[] and is left to the caller.
    bufferA = new KQuint8[1]{static_cast<KQuint8>(versionA)};
    sizeA = 1;
  }

private:
  Script& scriptM;
  wtidy::AlgorithmMap mapM;
};

// An iris result whose eye sits at (100 + quality, 200) with radius 50.
inline kqegm::IrisQcheckResult* newIrisResult(float qualityA) {
  auto* result = new kqegm::IrisQcheckResult();
  result->setQuality(qualityA);
  HalvekEye eye{};
  // The fraction is cut off: a quality of 42.9 puts the eye at x = 142.
  eye.irisX = 100 + static_cast<int>(qualityA);
  eye.irisY = 200;
  eye.irisRadius = 50;
  result->setEyeInfo(eye);
  return result;
}

class FakeIrisLocator : public wtcva::IrisLocatorBackend {
public:
  explicit FakeIrisLocator(Script& scriptA) : scriptM(scriptA) {}
  void init() override {}
  void locateIris(const wtimg::Image& imageA, wtidy::Instance instanceA, wtcva::BioDescriptorList& listA,
                  wtcva::IrisIsoImageType, bool probeA) override {
    listA.clear();
    listA.append(newDescriptor(imageA, instanceA, probeA, true));
  }
  void locateIrisBestShot(std::vector<wtimg::Image*>& imagesA, wtidy::Instance instanceA,
                          wtcva::BioDescriptorList& listA, wtcva::IrisIsoImageType, bool probeA,
                          int& bestIndexA) override {
    scriptM.imagesPerBestShot.push_back(static_cast<unsigned>(imagesA.size()));
    listA.clear();
    // With -1, or an index past the last image, the comparison in the loop matches nothing and no
    // descriptor gets an ISO image. The list still has one descriptor per image, in image order.
    bestIndexA = scriptM.bestIndex;
    for (std::size_t i = 0; i < imagesA.size(); ++i)
      listA.append(newDescriptor(*imagesA[i], instanceA, probeA, static_cast<int>(i) == bestIndexA));
  }

private:
  wtcva::IrisDescriptor* newDescriptor(const wtimg::Image& imageA, wtidy::Instance instanceA, bool probeA,
                                       bool isoImageA) const {
    auto* descriptor = new wtcva::IrisDescriptor();
    // Looked up by image id, not by position in the list. With irisQuality {80, 20}, the image
    // with id 1 gets 20 and one with id 2 falls back to 50.
    const float quality = imageA.id() < scriptM.irisQuality.size() ? scriptM.irisQuality[imageA.id()] : 50.0f;
    descriptor->setIrisQcheckResult(newIrisResult(quality));
    auto* code = new KQuint8[4]{1, 2, 3, 4};
    // Fills either the probe or the gallery side. FakeIrisGenerator takes the probe data when
    // there is some and the gallery data otherwise, so both kinds end in the same block.
    if (probeA) descriptor->setProbeData(code), descriptor->setProbeDataSize(4);
    else descriptor->setGalleryData(code), descriptor->setGalleryDataSize(4);
    if (isoImageA) {
      wtimg::ByteImage iso(8, 6, 0, 0, nullptr, wtimg::unitNone, 0, 0);
      descriptor->setIsoOutputImage(&iso);
    }
    descriptor->setInstance(instanceA);
    descriptor->setValid(true);
    return descriptor;
  }
  Script& scriptM;
};

class FakeIrisGenerator : public wtcva::IrisGeneratorBackend {
public:
  void init(KQuint64, wtcva::TemplateCreationMode, const wtidy::Algorithm*, unsigned) override {}
  void createTemplate(wtcva::IrisDescriptor& descriptorA, wtidy::IdRecordImp& recordA) override {
    // Reads exactly 4 bytes, the length newDescriptor allocates. A descriptor from elsewhere must
    // have at least that much on the side that is read.
    add(descriptorA, recordA, std::string(reinterpret_cast<const char*>(descriptorA.probeData() ? descriptorA.probeData() : descriptorA.galleryData()), 4));
  }
  void createDummyTemplate(wtcva::IrisDescriptor& descriptorA, wtidy::IdRecordImp& recordA) override {
    // The empty text makes newBlock store no data, yet the descriptor must still be valid, as add
    // checks that for dummies too.
    add(descriptorA, recordA, "");
  }
  void exportToVersion(const wtidy::TemplateImp&, int, KQuint8*& bufferA, int& lengthA) override {
    bufferA = new KQuint8[2]{'i', 'r'};
    lengthA = 2;
  }

private:
  static void add(const wtcva::IrisDescriptor& descriptorA, wtidy::IdRecordImp& recordA, const std::string& dataA) {
    if (!descriptorA.isValid()) fail("invalid iris descriptor");
    recordA.addTemplateBlock(newBlock(wtidy::cldIrisHalvekSdk, dataA), wtidy::iris, descriptorA.instance(),
                             descriptorA.sampleId());
  }
};

// Iris: check 200 with the result's quality, overall as the quality. Finger:
// check 100 with the descriptor's quality value (none when not measured).
inline wtcva::EnrolmentBackends fakeBackends(Script& scriptA) {
  wtcva::EnrolmentBackends backends;
  backends.newFingerprintLocator = [&scriptA] { return std::make_unique<FakeFingerLocator>(scriptA); };
  backends.newFingerprintGenerator = [&scriptA] { return std::make_unique<FakeFingerGenerator>(scriptA); };
  backends.newIrisLocator = [&scriptA] { return std::make_unique<FakeIrisLocator>(scriptA); };
  // Takes no Script, so calls to the iris generator leave no record and cannot be told to fail.
  backends.newIrisGenerator = [] { return std::make_unique<FakeIrisGenerator>(); };
  // Eye location and face templates keep the default makers, so a test that enrols faces runs
  // those and not a fake.
  backends.newEyeLocator = wtcva::defaultEnrolmentBackends().newEyeLocator;
  backends.newFaceGenerator = wtcva::defaultEnrolmentBackends().newFaceGenerator;
  backends.addIrisQualityResults = [](wtcva::QualityResultStruct& resultA, const kqegm::IrisQcheckResult* irisA) {
    resultA.overallQualityM = irisA->quality();
    // The limit itself passes: 30 is accepted, 29.9 is not.
    resultA.overallPassedM = irisA->quality() >= 30.0f;
    resultA.addQualityResult(static_cast<wtcva::QualityCheckType>(200), resultA.overallPassedM, irisA->quality());
  };
  backends.addFingerQualityResults = [](wtcva::QualityResultStruct& resultA,
                                        const wtcva::FingerprintDescriptor* descriptorA, wtcva::QualityProfile) {
    // Values this large stand for a quality that was not measured. Returning here leaves the
    // overall quality and the passed flag as the caller set them.
    if (descriptorA->qualityValue() >= 3.0e38f) return;
    resultA.addQualityResult(wtcva::qualityCheckTypeFingerQualityClass, true, descriptorA->qualityValue());
    resultA.overallQualityM = descriptorA->qualityValue();
    resultA.overallPassedM = true;
  };
  return backends;
}

// A grey image of the given size with id idA.
inline std::unique_ptr<wtimg::Image> greyImage(unsigned widthA, unsigned heightA, std::uint64_t idA = 0) {
  // No pixels and no resolution are given. The id matters to FakeIrisLocator, which picks the
  // scripted quality by it.
  return std::make_unique<wtimg::ByteImage>(widthA, heightA, 0, idA, nullptr, wtimg::unitNone, 0, 0);
}

}  // namespace enroltest
