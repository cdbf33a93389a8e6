// Mistakes an integrator makes in the first week, through the flat C
// interface with the installed client folder's shipped configuration: each
// fails with false, a code of the error table and a text that names the
// cause, and none succeeds with an empty or zero result. Corrupt template
// blocks of every algorithm the shipped creators make are refused where
// they enter: the record, the gallery, a reopened gallery and the probe.
// The client folder comes from STATION_CLIENT_DIR (CTest installs it), the
// photos, prints and iris image from the shared sample data.
#include "CorvanaBridge.h"
#include "CorvanaBridgeConstants.h"
#include "LastErrorRecord.h"
#include "CvaFinger/CldFinger.h"
#include "core/Notification.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

namespace {

using testing::HasSubstr;
using Bytes = std::vector<unsigned char>;

constexpr int sta = CVB_ALGORITHM_STA, lfa = CVB_ALGORITHM_LFA, rqf = 151, rqm = 152, iris = 200;
constexpr int face = CVB_MODALITY_FACE, finger = CVB_MODALITY_FINGERPRINT, irisModality = CVB_MODALITY_IRIS;
constexpr int frontal = CVB_INSTANCE_FACE_FRONTAL, rightIndex = CVB_INSTANCE_FINGER_RIGHT_INDEX,
              leftIris = CVB_INSTANCE_IRIS_LEFT;
constexpr int galleryType = 1, probeType = 2, bothTypes = 3;

std::string clientDir() {
  const char* dir = std::getenv("STATION_CLIENT_DIR");
  return dir != nullptr ? dir : "";
}

std::string dataDir() { return STATION_SHARED_DATA_DIR; }

// A collection of one frontal face photo; the collection owns its image and
// descriptor.
CvbImageCollectionHandle facePhotoCollection(const std::string& fileA) {
  CvbImageHandle image = cvbCreateImage();
  CvbImageDescriptorHandle descriptor = cvbCreateImageDescriptor();
  CvbImageCollectionHandle collection = cvbCreateImageCollection();
  cvbImageDescriptorSetModality(descriptor, CVB_MODALITY_FACE);
  cvbImageDescriptorSetInstance(descriptor, CVB_INSTANCE_FACE_FRONTAL);
  EXPECT_TRUE(cvbImageRead(image, fileA.c_str())) << fileA;
  EXPECT_TRUE(cvbImageCollectionAddImage(collection, 1, &image, &descriptor)) << fileA;
  return collection;
}

using bridgeerror::LastError;
using bridgeerror::lastError;

// The error channel's lines while a test runs.
class ErrorLines : public kqntc::Device {
 public:
  kqntc::DeviceType type() const override { return kqntc::stdErrDevice; }
  void notify(const std::string& textA) override {
    std::lock_guard<std::mutex> lock(mutexM);
    linesM.push_back(textA);
  }
  bool contains(const std::string& partA) {
    std::lock_guard<std::mutex> lock(mutexM);
    return std::any_of(linesM.begin(), linesM.end(),
                       [&](const std::string& lineA) { return lineA.find(partA) != std::string::npos; });
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutexM);
    linesM.clear();
  }

 private:
  std::mutex mutexM;
  std::vector<std::string> linesM;
};

// One image with its descriptor made into a record by the creator; null
// when it fails.
CvbIdRecordHandle enrol(CvbTemplateCreatorHandle creatorA, const std::string& fileA, int modalityA, int instanceA,
                        int creationTypeA, uint64_t personA) {
  CvbImageHandle image = cvbCreateImage();
  CvbImageCollectionHandle collection = cvbCreateImageCollection();
  CvbImageDescriptorHandle descriptor = cvbCreateImageDescriptor();
  CvbIdRecordHandle record = cvbCreateIdRecord();
  cvbImageDescriptorSetModality(descriptor, modalityA);
  cvbImageDescriptorSetInstance(descriptor, instanceA);
  if (modalityA == finger) {
    cvbImageDescriptorSetImpressionType(descriptor, CVB_IMPRESSION_NONLIVE_ROLLED);
    cvbImageDescriptorSetDPI(descriptor, 500);
  }
  const bool made = cvbImageRead(image, fileA.c_str()) &&
                    cvbImageCollectionAddImage(collection, personA, &image, &descriptor) &&
                    cvbTemplateCreatorCreateTemplates(creatorA, collection, creationTypeA, record, personA, personA);
  EXPECT_TRUE(made) << fileA << ": " << lastError(creatorA).text;
  cvbDestroyImage(&image);
  cvbDestroyImageDescriptor(&descriptor);
  cvbDestroyImageCollection(&collection);
  if (!made) cvbDestroyIdRecord(&record);
  return record;
}

Bytes blockPart(CvbIdRecordHandle recordA, int modalityA, int instanceA, int algorithmA, int typeA) {
  uint64_t sample = 0;
  CvbBlobHandle blob = nullptr;
  const unsigned char* data = nullptr;
  int size = 0;
  Bytes bytes;
  if (cvbIdRecordGetSampleIdByIndex(recordA, modalityA, instanceA, 0, &sample) &&
      cvbIdRecordGetTemplateBlockFeatures(recordA, modalityA, instanceA, sample, algorithmA, typeA, &blob) &&
      cvbBlobGetDataPointer(blob, &data, &size)) {
    bytes.assign(data, data + size);
  }
  cvbDestroyBlob(&blob);
  return bytes;
}

// A record as the shipped creators make one, as bytes; records are read
// back from them so that each case starts from its own copy.
struct Enrolled {
  Bytes serialized;
  uint64_t person = 0;
};

Bytes serialize(CvbIdRecordHandle recordA) {
  CvbBlobHandle blob = nullptr;
  const unsigned char* data = nullptr;
  int size = 0;
  Bytes bytes;
  if (cvbIdRecordSerializeOut(recordA, &blob) && cvbBlobGetDataPointer(blob, &data, &size)) bytes.assign(data, data + size);
  cvbDestroyBlob(&blob);
  return bytes;
}

CvbIdRecordHandle recordOf(const Bytes& bytesA) {
  CvbIdRecordHandle record = cvbCreateIdRecord();
  EXPECT_TRUE(cvbIdRecordSerializeIn(record, bytesA.data(), int(bytesA.size()), 0)) << lastError(record).text;
  return record;
}

// The shipped creators' records of the sample data, made once.
struct Station {
  Enrolled faceGalleryAndProbe, faceProbe, faceOther, fingerGalleryAndProbe, fingerOther, irisGallery,
      irisGalleryAndProbe;
};

const Station* stationS = nullptr;

class WrongCalls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (clientDir().empty() || !std::filesystem::exists(dataDir())) return;
    ASSERT_TRUE(cvbSetGlobalConfigurationPath(clientDir().c_str())) << clientDir();
    // Eight query attributes per record, as the examples set before the first gallery.
    ASSERT_TRUE(cvbSetQueryLanguageSize(8));
    setenv("STATION_SCRIPTS", (clientDir() + "/scripts").c_str(), 0);
    auto* station = new Station;
    CvbTemplateCreatorHandle faceCreator = cvbCreateTemplateCreator();
    CvbTemplateCreatorHandle fingerCreator = cvbCreateTemplateCreator();
    CvbTemplateCreatorHandle irisCreator = cvbCreateTemplateCreator();
    ASSERT_TRUE(cvbTemplateCreatorInitString(faceCreator, "face")) << lastError(faceCreator).text;
    ASSERT_TRUE(cvbTemplateCreatorInitString(fingerCreator, "fingerprint")) << lastError(fingerCreator).text;
    ASSERT_TRUE(cvbTemplateCreatorInitString(irisCreator, "iris")) << lastError(irisCreator).text;
    const std::string photos = dataDir() + "/face/meds_ii/";
    const std::string prints = dataDir() + "/fingerprint/nist_an2k_samples/tpcard_extracted/";
    const std::string eye = dataDir() + "/iris/worldcoin_open_iris/anonymized.png";
    const auto keep = [](Enrolled& outA, CvbIdRecordHandle recordA, uint64_t personA) {
      ASSERT_NE(recordA, nullptr);
      outA = {serialize(recordA), personA};
      cvbDestroyIdRecord(&recordA);
    };
    keep(station->faceGalleryAndProbe, enrol(faceCreator, photos + "S001-01-t10_01.jpg", face, frontal, bothTypes, 1), 1);
    keep(station->faceProbe, enrol(faceCreator, photos + "S001-02-t10_01.jpg", face, frontal, probeType, 1), 1);
    keep(station->faceOther, enrol(faceCreator, photos + "S006-01-t10_01.jpg", face, frontal, bothTypes, 2), 2);
    keep(station->fingerGalleryAndProbe,
         enrol(fingerCreator, prints + "fgp02_R_index_rolled.wsq", finger, rightIndex, bothTypes, 1), 1);
    keep(station->fingerOther, enrol(fingerCreator, prints + "fgp03_R_middle_rolled.wsq", finger, rightIndex, bothTypes, 2),
         2);
    keep(station->irisGallery, enrol(irisCreator, eye, irisModality, leftIris, galleryType, 1), 1);
    keep(station->irisGalleryAndProbe, enrol(irisCreator, eye, irisModality, leftIris, bothTypes, 1), 1);
    cvbDestroyTemplateCreator(&faceCreator);
    cvbDestroyTemplateCreator(&fingerCreator);
    cvbDestroyTemplateCreator(&irisCreator);
    stationS = station;
  }

  void SetUp() override {
    if (clientDir().empty()) GTEST_SKIP() << "STATION_CLIENT_DIR does not name an installed client folder";
    if (!std::filesystem::exists(dataDir())) GTEST_SKIP() << "no sample data at " << dataDir();
    ASSERT_NE(stationS, nullptr) << "the sample records could not be made";
    folder = std::filesystem::temp_directory_path() /
             ("wrong-calls-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    kqntc::error.setDevice(&errors);
  }

  void TearDown() override {
    kqntc::error.setDevice(nullptr);
    if (!folder.empty()) std::filesystem::remove_all(folder);
  }

  CvbTemplateMatcherHandle gallery(const char* storageA, const char* pipelineA, bool recoverA = false) {
    CvbTemplateMatcherHandle matcher = cvbCreateTemplateMatcher();
    const std::string dir = (folder / storageA).string();
    EXPECT_TRUE(cvbTemplateMatcherInit(matcher, storageA, dir.c_str(), recoverA ? 1 : 0)) << lastError(matcher).text;
    initError = lastError(matcher);
    EXPECT_TRUE(cvbTemplateMatcherAddMatchingPipeline(matcher, pipelineA)) << lastError(matcher).text;
    return matcher;
  }
  // The last gallery's cvbTemplateMatcherInit: code and text.
  LastError initError;

  static unsigned count(CvbTemplateMatcherHandle matcherA) {
    unsigned records = 0;
    EXPECT_TRUE(cvbTemplateMatcherGetNumberOfIdRecords(matcherA, &records)) << lastError(matcherA).text;
    return records;
  }

  std::filesystem::path folder;
  ErrorLines errors;
};

// --- corrupt blocks ---

// Damage of the kinds a reviewer tried: half the bytes, random bytes of the
// same length, a head of 0xFF bytes, and flipped bits in the head.
struct Damage {
  const char* name;
  std::function<Bytes(const Bytes&)> apply;
};

const Damage truncatedHalf{"truncated half", [](const Bytes& bytesA) {
                             return Bytes(bytesA.begin(), bytesA.begin() + long(bytesA.size() / 2));
                           }};
const Damage randomBytes{"random bytes", [](const Bytes& bytesA) {
                           std::mt19937 random(1234);
                           Bytes out(bytesA.size());
                           for (auto& byte : out) byte = static_cast<unsigned char>(random());
                           return out;
                         }};
const Damage ffHead{"0xFF head", [](const Bytes& bytesA) {
                      Bytes out = bytesA;
                      std::fill(out.begin(), out.begin() + std::min<long>(16, long(out.size())), 0xFF);
                      return out;
                    }};
const Damage flippedHead{"flipped bits", [](const Bytes& bytesA) {
                           Bytes out = bytesA;
                           for (std::size_t i = 0; i < 4 && i < out.size(); ++i) out[i] ^= 0x81;
                           return out;
                         }};
// Iris codes are fixed-length bit fields: only the length and an empty
// mask are damage their layout shows.
const Damage emptyMask{"empty mask", [](const Bytes& bytesA) {
                         Bytes out = bytesA;
                         std::fill(out.begin() + 256, out.begin() + 512, 0);
                         return out;
                       }};

struct BlockKind {
  const char* name;
  const Enrolled Station::*record;
  int modality, instance, algorithm;
  std::vector<Damage> damages;
};

std::vector<BlockKind> blockKinds() {
  const std::vector<Damage> all = {truncatedHalf, randomBytes, ffHead, flippedHead};
  return {{"sta", &Station::faceGalleryAndProbe, face, frontal, sta, all},
          {"lfa", &Station::faceGalleryAndProbe, face, frontal, lfa, all},
          {"rqf", &Station::fingerGalleryAndProbe, finger, rightIndex, rqf, all},
          {"rqm", &Station::fingerGalleryAndProbe, finger, rightIndex, rqm, all},
          {"cldIrisHalvekSdk", &Station::irisGalleryAndProbe, irisModality, leftIris, iris, {truncatedHalf, emptyMask}}};
}

CvbBlobHandle blobOf(const Bytes& bytesA) {
  CvbBlobHandle blob = cvbCreateBlob();
  EXPECT_TRUE(cvbBlobLoadFromMemory(blob, bytesA.data(), int(bytesA.size())));
  return blob;
}

TEST_F(WrongCalls, CorruptBlocksAreRefusedWhereTheyEnterTheRecord) {
  for (const BlockKind& kind : blockKinds()) {
    CvbIdRecordHandle source = recordOf((stationS->*kind.record).serialized);
    for (int type : {galleryType, probeType}) {
      const Bytes good = blockPart(source, kind.modality, kind.instance, kind.algorithm, type);
      ASSERT_FALSE(good.empty()) << kind.name << " type " << type;
      CvbIdRecordHandle record = cvbCreateIdRecord();
      CvbBlobHandle blob = blobOf(good);
      EXPECT_TRUE(cvbIdRecordAddRawTemplateBlock(record, kind.modality, kind.instance, 1, kind.algorithm, type, blob))
          << kind.name << " type " << type << ": " << lastError(record).text;
      cvbDestroyBlob(&blob);
      cvbDestroyIdRecord(&record);
      for (const Damage& damage : kind.damages) {
        const std::string what = std::string(kind.name) + " type " + std::to_string(type) + " " + damage.name;
        record = cvbCreateIdRecord();
        blob = blobOf(damage.apply(good));
        EXPECT_FALSE(cvbIdRecordAddRawTemplateBlock(record, kind.modality, kind.instance, 1, kind.algorithm, type, blob))
            << what;
        const LastError error = lastError(record);
        // Iris blobs of the wrong length meet the raw entry's own size rule first.
        if (kind.algorithm == iris && damage.name == truncatedHalf.name) {
          EXPECT_EQ(error.code, 1) << what;
        } else {
          EXPECT_EQ(error.code, 300) << what << ": " << error.text;
          EXPECT_THAT(error.text, HasSubstr(std::string("Corrupt ") + kind.name + " template block")) << what;
          EXPECT_THAT(error.text, HasSubstr(type == galleryType ? "gallery part" : "probe part")) << what;
        }
        int samples = -1;
        EXPECT_TRUE(cvbIdRecordGetNumberOfSamples(record, kind.modality, kind.instance, &samples));
        EXPECT_EQ(samples, 0) << what << ": nothing is stored";
        cvbDestroyBlob(&blob);
        cvbDestroyIdRecord(&record);
      }
    }
    cvbDestroyIdRecord(&source);
  }
}

// What a failed disk write leaves (zeros, one repeated byte), an empty blob
// and a part with bytes appended: each is refused where it enters, with code
// 300 and, for the appended bytes, both sizes.
TEST_F(WrongCalls, FilledEmptyAndLengthenedBlocksAreRefused) {
  struct Kind {
    const char* name;
    const Enrolled Station::*record;
    int modality, instance, algorithm;
  };
  const Kind kinds[] = {{"sta", &Station::faceGalleryAndProbe, face, frontal, sta},
                        {"lfa", &Station::faceGalleryAndProbe, face, frontal, lfa},
                        {"rqf", &Station::fingerGalleryAndProbe, finger, rightIndex, rqf},
                        {"rqm", &Station::fingerGalleryAndProbe, finger, rightIndex, rqm}};
  const auto refusedAdd = [&](const Kind& kindA, int typeA, const Bytes& bytesA, const std::string& whatA) {
    CvbIdRecordHandle record = cvbCreateIdRecord();
    CvbBlobHandle blob = cvbCreateBlob();
    if (!bytesA.empty()) {
      EXPECT_TRUE(cvbBlobLoadFromMemory(blob, bytesA.data(), int(bytesA.size())));
    }
    EXPECT_FALSE(cvbIdRecordAddRawTemplateBlock(record, kindA.modality, kindA.instance, 1, kindA.algorithm, typeA, blob))
        << whatA;
    const LastError error = lastError(record);
    EXPECT_EQ(error.code, 300) << whatA << ": " << error.text;
    EXPECT_THAT(error.text, HasSubstr(std::string("Corrupt ") + kindA.name + " template block")) << whatA;
    cvbDestroyBlob(&blob);
    cvbDestroyIdRecord(&record);
    return error.text;
  };
  for (const Kind& kind : kinds) {
    CvbIdRecordHandle source = recordOf((stationS->*kind.record).serialized);
    for (int type : {galleryType, probeType}) {
      const std::string what = std::string(kind.name) + " type " + std::to_string(type);
      const Bytes good = blockPart(source, kind.modality, kind.instance, kind.algorithm, type);
      ASSERT_FALSE(good.empty()) << what;
      for (unsigned char fill : {0x00, 0xFF, 0x5A}) {
        EXPECT_THAT(refusedAdd(kind, type, Bytes(good.size(), fill), what + " filled"),
                    HasSubstr("as a failed write leaves them"))
            << what;
      }
      EXPECT_THAT(refusedAdd(kind, type, Bytes(), what + " empty"), HasSubstr("part is empty")) << what;
      for (std::size_t extra : {1u, 16u, 100000u}) {
        Bytes longer = good;
        longer.resize(good.size() + extra, 0);
        EXPECT_THAT(refusedAdd(kind, type, longer, what + " lengthened"),
                    HasSubstr("its layout ends after " + std::to_string(good.size()) + " bytes, " +
                              std::to_string(extra) + " bytes follow"))
            << what << " + " << extra;
      }
    }
    cvbDestroyIdRecord(&source);
  }
  // Iris codes: a zero-filled one has an empty mask.
  CvbIdRecordHandle eye = recordOf(stationS->irisGalleryAndProbe.serialized);
  const Bytes code = blockPart(eye, irisModality, leftIris, iris, galleryType);
  CvbIdRecordHandle record = cvbCreateIdRecord();
  CvbBlobHandle blob = blobOf(Bytes(code.size(), 0));
  EXPECT_FALSE(cvbIdRecordAddRawTemplateBlock(record, irisModality, leftIris, 1, iris, galleryType, blob));
  EXPECT_EQ(lastError(record).code, 300) << lastError(record).text;
  EXPECT_THAT(lastError(record).text, HasSubstr("marks no usable bit"));
  for (CvbIdRecordHandle* handle : {&eye, &record}) cvbDestroyIdRecord(handle);
  cvbDestroyBlob(&blob);
}

// A block under another modality's instance or algorithm, and a print
// described as another modality's instance, are refused.
TEST_F(WrongCalls, InstancesAndAlgorithmsOfAnotherModalityAreRefused) {
  CvbIdRecordHandle faceRecord = recordOf(stationS->faceGalleryAndProbe.serialized);
  const Bytes staGallery = blockPart(faceRecord, face, frontal, sta, galleryType);
  struct Case {
    const char* name;
    int modality, instance;
    std::string text;
  };
  const Case cases[] = {
      {"sta under fingerprint", finger, rightIndex,
       "Invalid input parameter: algorithm sta (5) is not an algorithm of modality fingerprint."},
      {"face block under a finger's instance", face, rightIndex,
       "Invalid input parameter: Instance 'fingerRightIndex' is not valid for modality Face."},
      {"face block under an iris instance", face, leftIris,
       "Invalid input parameter: Instance 'irisLeft' is not valid for modality Face."},
  };
  for (const Case& c : cases) {
    CvbIdRecordHandle record = cvbCreateIdRecord();
    CvbBlobHandle blob = blobOf(staGallery);
    EXPECT_FALSE(cvbIdRecordAddRawTemplateBlock(record, c.modality, c.instance, 1, sta, galleryType, blob)) << c.name;
    EXPECT_EQ(lastError(record).code, 1) << c.name;
    EXPECT_EQ(lastError(record).text, c.text) << c.name;
    cvbDestroyBlob(&blob);
    cvbDestroyIdRecord(&record);
  }
  cvbDestroyIdRecord(&faceRecord);

  CvbTemplateCreatorHandle creator = cvbCreateTemplateCreator();
  ASSERT_TRUE(cvbTemplateCreatorInitString(creator, "fingerprint")) << lastError(creator).text;
  CvbImageHandle image = cvbCreateImage();
  CvbImageCollectionHandle collection = cvbCreateImageCollection();
  CvbImageDescriptorHandle descriptor = cvbCreateImageDescriptor();
  CvbIdRecordHandle record = cvbCreateIdRecord();
  cvbImageDescriptorSetModality(descriptor, finger);
  cvbImageDescriptorSetInstance(descriptor, frontal);
  cvbImageDescriptorSetImpressionType(descriptor, CVB_IMPRESSION_NONLIVE_ROLLED);
  cvbImageDescriptorSetDPI(descriptor, 500);
  const std::string print = dataDir() + "/fingerprint/nist_an2k_samples/tpcard_extracted/fgp02_R_index_rolled.wsq";
  ASSERT_TRUE(cvbImageRead(image, print.c_str()));
  ASSERT_TRUE(cvbImageCollectionAddImage(collection, 1, &image, &descriptor));
  EXPECT_FALSE(cvbTemplateCreatorCreateTemplates(creator, collection, bothTypes, record, 1, 1));
  EXPECT_THAT(lastError(creator).text, HasSubstr("Instance 'faceFrontal' is not valid for modality Fingerprint."));
  int samples = -1;
  EXPECT_TRUE(cvbIdRecordGetNumberOfSamples(record, finger, frontal, &samples));
  EXPECT_EQ(samples, 0) << "nothing is stored as fingerprint/faceFrontal";
  cvbDestroyIdRecord(&record);
  cvbDestroyImageCollection(&collection);
  cvbDestroyTemplateCreator(&creator);
}

// The bytes rebalanced from the end so that their sum is that of the
// original: a record's stored checksums are sums of its parts' bytes, so
// damage of the same sum passes them as damage written elsewhere would.
Bytes sameSum(Bytes damagedA, const Bytes& originalA) {
  long long difference = 0;
  for (std::size_t i = 0; i < originalA.size(); ++i) difference += int(originalA[i]) - int(damagedA[i]);
  for (std::size_t i = damagedA.size(); i-- > 16 && difference != 0;) {
    const int moved = int(std::clamp<long long>(difference, -int(damagedA[i]), 255 - int(damagedA[i])));
    damagedA[i] = static_cast<unsigned char>(int(damagedA[i]) + moved);
    difference -= moved;
  }
  EXPECT_EQ(difference, 0);
  return damagedA;
}

// The serialized record with one part of one block replaced by damaged
// bytes of the same length and sum.
Bytes withDamagedPart(const Bytes& recordA, const Bytes& partA, const Damage& damageA) {
  const auto at = std::search(recordA.begin(), recordA.end(), partA.begin(), partA.end());
  EXPECT_NE(at, recordA.end());
  const Bytes damaged = sameSum(damageA.apply(partA), partA);
  EXPECT_EQ(partA.size(), damaged.size());
  Bytes out = recordA;
  std::copy(damaged.begin(), damaged.end(), out.begin() + (at - recordA.begin()));
  return out;
}

struct Entry {
  const char* name;
  const char* storage;
  const char* pipeline;
  const Enrolled Station::*record;
  const Enrolled Station::*other;
  int modality, instance, algorithm;
  Damage damage;
};

// Iris codes are left out here: their only damage that keeps length and
// byte sum would have to move a whole mask's bits into the code bytes.
std::vector<Entry> galleryEntries() {
  return {{"sta", "face", "face", &Station::faceGalleryAndProbe, &Station::faceOther, face, frontal, sta, randomBytes},
          {"lfa", "face", "face", &Station::faceGalleryAndProbe, &Station::faceOther, face, frontal, lfa, ffHead},
          {"rqf", "fingerprint", "rqf", &Station::fingerGalleryAndProbe, &Station::fingerOther, finger, rightIndex, rqf,
           randomBytes},
          // The rqf360 and rqfi stages compare rqf blocks.
          {"rqf", "fingerprint", "rqf360", &Station::fingerGalleryAndProbe, &Station::fingerOther, finger, rightIndex,
           rqf, ffHead},
          {"rqf", "fingerprint", "rqfi", &Station::fingerGalleryAndProbe, &Station::fingerOther, finger, rightIndex, rqf,
           flippedHead},
          {"rqm", "fingerprint", "rqm", &Station::fingerGalleryAndProbe, &Station::fingerOther, finger, rightIndex, rqm,
           ffHead}};
}

TEST_F(WrongCalls, CorruptBlocksAreRefusedByTheGalleryTheProbeAndTheVerifier) {
  for (const Entry& entry : galleryEntries()) {
    CvbIdRecordHandle good = recordOf((stationS->*entry.record).serialized);
    const Bytes galleryPart = blockPart(good, entry.modality, entry.instance, entry.algorithm, galleryType);
    const Bytes probePart = blockPart(good, entry.modality, entry.instance, entry.algorithm, probeType);
    CvbIdRecordHandle corruptGallery =
        recordOf(withDamagedPart((stationS->*entry.record).serialized, galleryPart, entry.damage));
    CvbIdRecordHandle corruptProbe = recordOf(
        withDamagedPart((stationS->*entry.record).serialized, probePart.empty() ? galleryPart : probePart, entry.damage));
    const std::string corrupt = std::string("Corrupt ") + entry.name + " template block";
    const std::string what = std::string(entry.name) + " in pipeline " + entry.pipeline;

    CvbTemplateMatcherHandle matcher = gallery(entry.storage, entry.pipeline);
    CvbIdRecordHandle other = recordOf((stationS->*entry.other).serialized);
    ASSERT_TRUE(cvbTemplateMatcherAdd(matcher, other, nullptr)) << what << ": " << lastError(matcher).text;
    EXPECT_FALSE(cvbTemplateMatcherAdd(matcher, corruptGallery, nullptr)) << what;
    EXPECT_EQ(lastError(matcher).code, 300) << what << ": " << lastError(matcher).text;
    EXPECT_THAT(lastError(matcher).text, HasSubstr(corrupt + " in the record of person 1")) << what;
    EXPECT_EQ(count(matcher), 1u) << what << ": nothing is stored";

    CvbResultListHandle results = cvbCreateResultList();
    EXPECT_FALSE(cvbTemplateMatcherIdentify(matcher, corruptProbe, nullptr, results, 0)) << what;
    EXPECT_EQ(lastError(matcher).code, 300) << what << ": " << lastError(matcher).text;
    EXPECT_THAT(lastError(matcher).text, HasSubstr(corrupt + " in the probe record")) << what;

    CvbVerifierHandle verifier = cvbCreateVerifier();
    ASSERT_TRUE(cvbVerifierInit(verifier, entry.pipeline)) << lastError(verifier).text;
    EXPECT_FALSE(cvbVerifierVerify(verifier, corruptProbe, other, results)) << what;
    EXPECT_EQ(lastError(verifier).code, 300) << what << ": " << lastError(verifier).text;
    EXPECT_THAT(lastError(verifier).text, HasSubstr(corrupt + " in the probe record")) << what;
    EXPECT_FALSE(cvbVerifierVerify(verifier, good, corruptGallery, results)) << what;
    EXPECT_EQ(lastError(verifier).code, 300) << what << ": " << lastError(verifier).text;
    EXPECT_THAT(lastError(verifier).text, HasSubstr(corrupt + " in the reference record")) << what;
    // The undamaged records still verify.
    EXPECT_TRUE(cvbVerifierVerify(verifier, good, other, results)) << what << ": " << lastError(verifier).text;

    for (CvbIdRecordHandle* handle : {&good, &corruptGallery, &corruptProbe, &other}) cvbDestroyIdRecord(handle);
    cvbDestroyResultList(&results);
    cvbDestroyVerifier(&verifier);
    cvbDestroyTemplateMatcher(&matcher);
  }
}

// A finger module without the engine's rqm reader stands for a gallery
// written before the blocks were checked: it takes rqm bytes unread.
class UncheckedRqm : public wtfpt::FingerModule {};

TEST_F(WrongCalls, AReopenedGalleryKeepsItsReadableRecordsAndNamesTheCorruptOne) {
  CvbIdRecordHandle mate = recordOf(stationS->fingerGalleryAndProbe.serialized);
  CvbIdRecordHandle other = recordOf(stationS->fingerOther.serialized);
  const Bytes part = blockPart(other, finger, rightIndex, rqm, galleryType);
  CvbIdRecordHandle corrupt = recordOf(withDamagedPart(stationS->fingerOther.serialized, part, ffHead));
  cvbIdRecordSetPersonId(corrupt, 7);
  cvbIdRecordSetTransactionId(corrupt, 77);

  CvbTemplateMatcherHandle matcher = gallery("fingerprint", "rqm");
  ASSERT_TRUE(cvbTemplateMatcherAdd(matcher, mate, nullptr)) << lastError(matcher).text;
  ASSERT_TRUE(cvbTemplateMatcherAdd(matcher, other, nullptr)) << lastError(matcher).text;
  wtfpt::registerFingerModule(std::make_shared<UncheckedRqm>());
  const bool added = cvbTemplateMatcherAdd(matcher, corrupt, nullptr);
  wtfpt::registerFingerModule(nullptr);
  ASSERT_TRUE(added) << lastError(matcher).text;
  EXPECT_EQ(count(matcher), 3u);
  cvbDestroyTemplateMatcher(&matcher);

  matcher = gallery("fingerprint", "rqm", true);
  EXPECT_EQ(count(matcher), 2u) << "the corrupt record is not counted: no search compares it";
  EXPECT_EQ(initError.code, 0);
  EXPECT_THAT(initError.text, HasSubstr("Recovery removed 1 record from the gallery"));
  EXPECT_THAT(initError.text, HasSubstr("person 7, transaction 77"));
  EXPECT_TRUE(errors.contains("the record of person 7, transaction 77")) << "the corrupt record is named";
  EXPECT_TRUE(errors.contains("rqm gallery part")) << "with its algorithm";
  CvbResultListHandle results = cvbCreateResultList();
  ASSERT_TRUE(cvbTemplateMatcherIdentify(matcher, mate, nullptr, results, 0)) << lastError(matcher).text;
  int candidates = 0;
  uint64_t person = 0, transaction = 0;
  EXPECT_TRUE(cvbResultListNumberResults(results, &candidates));
  EXPECT_EQ(candidates, 2);
  EXPECT_TRUE(cvbResultListGetIds(results, 0, &person, &transaction));
  EXPECT_EQ(person, 1u);
  cvbDestroyResultList(&results);
  // Taken out at the reopen, it is gone for good and the next reopen names nothing.
  EXPECT_FALSE(cvbTemplateMatcherDeleteIdRecord(matcher, 77));
  EXPECT_EQ(lastError(matcher).code, 401) << lastError(matcher).text;
  cvbDestroyTemplateMatcher(&matcher);
  errors.clear();
  matcher = gallery("fingerprint", "rqm", true);
  EXPECT_EQ(count(matcher), 2u);
  EXPECT_FALSE(errors.contains("transaction 77"));
  cvbDestroyTemplateMatcher(&matcher);
  for (CvbIdRecordHandle* handle : {&mate, &other, &corrupt}) cvbDestroyIdRecord(handle);
}

// --- wrong calls ---

struct Refusal {
  const char* name;
  std::function<const void*()> call;  // makes the failing call; the handle whose error it leaves
  int code;
  std::string text;  // a fragment of the error text
  bool cause = false;  // the fragment begins the text
};

TEST_F(WrongCalls, EachMistakeFailsWithItsCodeAndCause) {
  CvbIdRecordHandle faceRecord = recordOf(stationS->faceGalleryAndProbe.serialized);
  CvbIdRecordHandle faceProbe = recordOf(stationS->faceProbe.serialized);
  CvbIdRecordHandle fingerRecord = recordOf(stationS->fingerGalleryAndProbe.serialized);
  CvbIdRecordHandle irisGalleryOnly = recordOf(stationS->irisGallery.serialized);
  CvbResultListHandle results = cvbCreateResultList();
  CvbTemplateMatcherHandle uninitialised = cvbCreateTemplateMatcher();
  CvbTemplateMatcherHandle failed = cvbCreateTemplateMatcher(), unknownStorage = cvbCreateTemplateMatcher();
  // Its failure is the case below.
  std::ignore = cvbTemplateMatcherInit(failed, "no-such-storage", folder.c_str(), 0);
  CvbTemplateMatcherHandle faces = gallery("face", "face");
  CvbTemplateMatcherHandle irises = gallery("iris", "iris");
  ASSERT_TRUE(cvbTemplateMatcherAdd(faces, faceRecord, nullptr)) << lastError(faces).text;
  CvbVerifierHandle faceVerifier = cvbCreateVerifier(), rqfiVerifier = cvbCreateVerifier(),
                    irisVerifier = cvbCreateVerifier();
  ASSERT_TRUE(cvbVerifierInit(faceVerifier, "face"));
  ASSERT_TRUE(cvbVerifierInit(rqfiVerifier, "rqfi"));
  ASSERT_TRUE(cvbVerifierInit(irisVerifier, "iris"));
  CvbBlobHandle destroyed = cvbCreateBlob();
  const void* stale = destroyed;
  cvbDestroyBlob(&destroyed);

  const auto identify = [&](CvbTemplateMatcherHandle matcherA, CvbIdRecordHandle probeA, unsigned slotA = 0) {
    EXPECT_FALSE(cvbTemplateMatcherIdentify(matcherA, probeA, nullptr, results, slotA));
    return static_cast<const void*>(matcherA);
  };
  const auto verify = [&](CvbVerifierHandle verifierA, CvbIdRecordHandle probeA, CvbIdRecordHandle referenceA) {
    EXPECT_FALSE(cvbVerifierVerify(verifierA, probeA, referenceA, results));
    return static_cast<const void*>(verifierA);
  };
  const std::vector<Refusal> refusals = {
      {"identify before init", [&] { return identify(uninitialised, faceProbe); }, 200,
       "The template matcher is not initialised: cvbTemplateMatcherInit has not been called.", true},
      {"identify after a failed init", [&] { return identify(failed, faceProbe); }, 200,
       "The template matcher is not initialised: its cvbTemplateMatcherInit failed", true},
      {"the failed init's cause", [&] { return identify(failed, faceProbe); }, 200, "Unknown storage id 'no-such-storage'"},
      {"unknown storage id",
       [&] {
         EXPECT_FALSE(cvbTemplateMatcherInit(unknownStorage, "no-such-storage", folder.c_str(), 0));
         return static_cast<const void*>(unknownStorage);
       },
       1, "Unknown storage id 'no-such-storage'"},
      {"unknown storage id, initialize spelt out",
       [&] {
         EXPECT_FALSE(cvbTemplateMatcherInit(unknownStorage, "no-such-storage", folder.c_str(), 0));
         return static_cast<const void*>(unknownStorage);
       },
       1, "Failed to initialize storage with id = 'no-such-storage'"},
      {"slot too high", [&] { return identify(faces, faceProbe, 4); }, 3,
       "Parameter out of range: probe slot 4 is not below maxNumberOfParallelProbes (4", true},
      {"face verifier, finger records", [&] { return verify(faceVerifier, fingerRecord, fingerRecord); }, 1,
       "The probe holds no templates of the pipeline's modalities: the pipeline compares face, the probe holds "
       "fingerprint."},
      {"rqfi verifier, face records", [&] { return verify(rqfiVerifier, faceProbe, faceRecord); }, 1,
       "The probe holds no templates of the pipeline's modalities: the pipeline compares fingerprint"},
      {"iris verifier, face records", [&] { return verify(irisVerifier, faceProbe, faceRecord); }, 1,
       "The probe holds no templates of the pipeline's modalities: the pipeline compares iris"},
      {"identify across modalities", [&] { return identify(faces, fingerRecord); }, 1,
       "The probe holds no templates of the pipeline's modalities"},
      {"gallery-only record as the verifier's probe", [&] { return verify(irisVerifier, irisGalleryOnly, irisGalleryOnly); },
       14, "The probe holds no probe data the pipeline compares", true},
      {"gallery-only record as identify's probe", [&] { return identify(irises, irisGalleryOnly); }, 14,
       "cldIrisHalvekSdk (irisLeft) with gallery data only"},
  };
  for (const Refusal& refusal : refusals) {
    const void* handle = refusal.call();
    const LastError error = lastError(handle);
    EXPECT_EQ(error.code, refusal.code) << refusal.name << ": " << error.text;
    if (refusal.cause) {
      EXPECT_EQ(error.text.rfind(refusal.text, 0), 0u) << refusal.name << ": " << error.text;
    } else {
      EXPECT_THAT(error.text, HasSubstr(refusal.text)) << refusal.name;
    }
  }

  // Null and destroyed handles, and success, say what they are.
  int code = -1, severity = -1;
  const char* message = nullptr;
  const char* text = nullptr;
  // A call refused for a null or destroyed handle leaves the thread's library
  // outcome, read through that null or dead handle; a stale handle no call
  // was refused for cannot be read.
  cvbGetLastErrorVerbose(stale, &code, &message, &text, &severity);
  EXPECT_THAT(text, HasSubstr("the handle is not a live handle (destroyed"));
  EXPECT_FALSE(cvbBlobLoadFromMemory(static_cast<CvbBlobHandle>(const_cast<void*>(stale)), "x", 1));
  cvbGetLastErrorVerbose(stale, &code, &message, &text, &severity);
  EXPECT_EQ(code, 2);
  EXPECT_STREQ(text, "Invalid Handle: the CvbBlobHandle argument is not a live handle (destroyed, or never made by "
                     "this library).");
  EXPECT_FALSE(cvbTemplateMatcherIdentify(nullptr, faceProbe, nullptr, results, 0));
  cvbGetLastErrorVerbose(nullptr, &code, &message, &text, &severity);
  EXPECT_EQ(code, 2);
  EXPECT_STREQ(message, "Invalid Handle");
  EXPECT_STREQ(text, "Invalid Handle: the CvbTemplateMatcherHandle argument is null.");
  EXPECT_TRUE(cvbSetGlobalConfigurationPath(clientDir().c_str()));
  cvbGetLastErrorVerbose(nullptr, &code, &message, &text, &severity);
  EXPECT_EQ(code, 0);
  EXPECT_STREQ(message, "No Error");
  EXPECT_EQ(severity, 0);
  ASSERT_TRUE(cvbTemplateMatcherIdentify(faces, faceProbe, nullptr, results, 0)) << lastError(faces).text;
  cvbGetLastErrorVerbose(faces, &code, &message, &text, &severity);
  EXPECT_EQ(code, 0);
  EXPECT_STREQ(message, "No Error");
  EXPECT_EQ(severity, 0);

  for (CvbVerifierHandle* verifier : {&faceVerifier, &rqfiVerifier, &irisVerifier}) cvbDestroyVerifier(verifier);
  for (CvbTemplateMatcherHandle* matcher : {&uninitialised, &failed, &unknownStorage, &faces, &irises}) cvbDestroyTemplateMatcher(matcher);
  for (CvbIdRecordHandle* record : {&faceRecord, &faceProbe, &fingerRecord, &irisGalleryOnly}) cvbDestroyIdRecord(record);
  cvbDestroyResultList(&results);
}

// A failed Init leaves each kind as before any Init: its calls are refused,
// naming the failure, also where a working set-up was replaced.
TEST_F(WrongCalls, AFailedInitIsRefusedAsNoInit) {
  CvbIdRecordHandle faceRecord = recordOf(stationS->faceGalleryAndProbe.serialized);
  CvbIdRecordHandle eye = recordOf(stationS->irisGalleryAndProbe.serialized);
  CvbResultListHandle results = cvbCreateResultList();
  for (bool workedBefore : {false, true}) {
    const std::string what = workedBefore ? "after a working init" : "first init";
    CvbVerifierHandle verifier = cvbCreateVerifier();
    if (workedBefore) {
      ASSERT_TRUE(cvbVerifierInit(verifier, "sta")) << lastError(verifier).text;
      ASSERT_TRUE(cvbVerifierVerify(verifier, faceRecord, faceRecord, results)) << lastError(verifier).text;
    }
    EXPECT_FALSE(cvbVerifierInit(verifier, "nosuch")) << what;
    const std::string cause = lastError(verifier).text;
    EXPECT_NE(lastError(verifier).code, 0) << what;
    for (CvbIdRecordHandle record : {faceRecord, eye}) {
      EXPECT_FALSE(cvbVerifierVerify(verifier, record, record, results)) << what;
      EXPECT_EQ(lastError(verifier).code, 200) << what;
      EXPECT_EQ(lastError(verifier).text, "The verifier is not initialised: its cvbVerifierInit failed: " + cause)
          << what;
    }
    cvbDestroyVerifier(&verifier);

    CvbTemplateCreatorHandle creator = cvbCreateTemplateCreator();
    if (workedBefore) {
      ASSERT_TRUE(cvbTemplateCreatorInitString(creator, "face")) << lastError(creator).text;
    }
    EXPECT_FALSE(cvbTemplateCreatorInitString(creator, "nosuchsection")) << what;
    EXPECT_THAT(lastError(creator).text, testing::StartsWith("Unknown template creation section 'nosuchsection': "))
        << what;
    EXPECT_THAT(lastError(creator).text, HasSubstr("has the sections face, ")) << what;
    const std::string photo = dataDir() + "/face/meds_ii/S001-01-t10_01.jpg";
    CvbImageCollectionHandle collection = facePhotoCollection(photo);
    CvbIdRecordHandle record = cvbCreateIdRecord();
    EXPECT_FALSE(cvbTemplateCreatorCreateTemplates(creator, collection, bothTypes, record, 1, 1)) << what;
    EXPECT_EQ(lastError(creator).code, 2) << what;
    EXPECT_THAT(lastError(creator).text,
                HasSubstr("The template creator is not initialised: its initialisation failed: Unknown template "
                          "creation section 'nosuchsection'"))
        << what;
    EXPECT_THAT(lastError(creator).text, testing::Not(HasSubstr("Eye locator"))) << what;
    cvbDestroyIdRecord(&record);
    cvbDestroyImageCollection(&collection);
    cvbDestroyTemplateCreator(&creator);

    CvbStandardImageCreatorHandle standard = cvbCreateStandardImageCreator();
    if (workedBefore) {
      ASSERT_TRUE(cvbStandardImageCreatorInit(standard, face)) << lastError(standard).text;
    }
    EXPECT_FALSE(cvbStandardImageCreatorInit(standard, finger)) << what;
    CvbImageHandle photoImage = cvbCreateImage();
    CvbImageDescriptorHandle photoDescriptor = cvbCreateImageDescriptor();
    ASSERT_TRUE(cvbImageRead(photoImage, photo.c_str()));
    cvbImageDescriptorSetQualityProfile(photoDescriptor, CVB_QUALITY_PROFILE_FULL_FRONTAL_CHECKS);
    float width = 0;
    EXPECT_FALSE(cvbStandardImageCreatorGetParameter(standard, 3, &width)) << what;
    EXPECT_EQ(lastError(standard).code, 11001) << what;
    EXPECT_THAT(lastError(standard).text,
                HasSubstr("The standard image creator is not initialised: its cvbStandardImageCreatorInit failed: "
                          "Standard image creation only implemented for face currently."))
        << what;
    cvbDestroyImage(&photoImage);
    cvbDestroyImageDescriptor(&photoDescriptor);
    cvbDestroyStandardImageCreator(&standard);
  }

  // A matcher's failed Init names its cause once.
  CvbTemplateMatcherHandle matcher = cvbCreateTemplateMatcher();
  EXPECT_FALSE(cvbTemplateMatcherInit(matcher, "no-such-storage", folder.c_str(), 0));
  const std::string text = lastError(matcher).text;
  EXPECT_EQ(text.find("Unknown storage id 'no-such-storage'"), text.rfind("Unknown storage id 'no-such-storage'"))
      << text;
  EXPECT_THAT(text, testing::Not(HasSubstr("is not initialised"))) << "the Init says its own cause: " << text;
  cvbDestroyTemplateMatcher(&matcher);

  // An aligned face image generator makes nothing before an Init.
  CvbAlignedFaceImageGeneratorHandle generator = cvbCreateAlignedFaceImageGenerator();
  CvbImageHandle image = cvbCreateImage(), output = cvbCreateImage();
  CvbImageDescriptorHandle descriptor = cvbCreateImageDescriptor(), outputDescriptor = cvbCreateImageDescriptor();
  ASSERT_TRUE(cvbImageRead(image, (dataDir() + "/face/meds_ii/S001-01-t10_01.jpg").c_str()));
  EXPECT_FALSE(cvbAlignedFaceImageGeneratorCreateAlignedFaceImage(generator, image, descriptor, output,
                                                                  outputDescriptor));
  EXPECT_EQ(lastError(generator).code, 100);
  EXPECT_EQ(lastError(generator).text,
            "The aligned face image generator is not initialised: cvbAlignedFaceImageGeneratorInit has not been "
            "called.");
  cvbDestroyAlignedFaceImageGenerator(&generator);
  for (CvbImageHandle* handle : {&image, &output}) cvbDestroyImage(handle);
  for (CvbImageDescriptorHandle* handle : {&descriptor, &outputDescriptor}) cvbDestroyImageDescriptor(handle);
  for (CvbIdRecordHandle* handle : {&faceRecord, &eye}) cvbDestroyIdRecord(handle);
  cvbDestroyResultList(&results);
}

// Creation and standard image types outside their tables are refused with
// code 3 naming the allowed values, before anything is made.
TEST_F(WrongCalls, TypesOutsideTheirTablesAreRefused) {
  CvbTemplateCreatorHandle creator = cvbCreateTemplateCreator();
  ASSERT_TRUE(cvbTemplateCreatorInitString(creator, "face")) << lastError(creator).text;
  const std::string photo = dataDir() + "/face/meds_ii/S001-01-t10_01.jpg";
  for (int type : {-1, 0, 4, 5, 6, 99}) {
    CvbImageCollectionHandle collection = facePhotoCollection(photo);
    CvbIdRecordHandle record = cvbCreateIdRecord();
    EXPECT_FALSE(cvbTemplateCreatorCreateTemplates(creator, collection, type, record, 1, 1)) << type;
    EXPECT_EQ(lastError(creator).code, 3) << type;
    EXPECT_EQ(lastError(creator).text, "Parameter out of range: creation type " + std::to_string(type) +
                                           "; the creation types are 1 (gallery), 2 (probe) and 3 (gallery and "
                                           "probe).");
    int samples = -1;
    EXPECT_TRUE(cvbIdRecordGetNumberOfSamples(record, face, frontal, &samples));
    EXPECT_EQ(samples, 0) << type;
    cvbDestroyIdRecord(&record);
    cvbDestroyImageCollection(&collection);
  }

  CvbStandardImageCreatorHandle standard = cvbCreateStandardImageCreator();
  ASSERT_TRUE(cvbStandardImageCreatorInit(standard, face)) << lastError(standard).text;
  CvbImageHandle image = cvbCreateImage(), output = cvbCreateImage();
  CvbImageDescriptorHandle descriptor = cvbCreateImageDescriptor(), outputDescriptor = cvbCreateImageDescriptor();
  cvbImageDescriptorSetModality(descriptor, face);
  cvbImageDescriptorSetInstance(descriptor, frontal);
  ASSERT_TRUE(cvbImageRead(image, photo.c_str()));
  ASSERT_TRUE(cvbTemplateCreatorFindLandmarks(creator, image, descriptor)) << lastError(creator).text;
  for (int type : {-1, 0, 3, 7, 99}) {
    EXPECT_FALSE(cvbStandardImageCreatorCreateStandardImage(standard, image, descriptor, output, outputDescriptor, type))
        << type;
    EXPECT_EQ(lastError(standard).code, 3) << type;
    EXPECT_EQ(lastError(standard).text,
              "Parameter out of range: standard image type " + std::to_string(type) +
                  "; the types are 1 (full frontal) and 2 (cvbStandardImageTypeFaceTokenC, face token).");
    CvbRoiHandle roi = cvbCreateRoi();
    EXPECT_FALSE(cvbStandardImageCreatorCalculateCropCoordinates(standard, image, descriptor, roi, type)) << type;
    EXPECT_EQ(lastError(standard).code, 3) << type;
    cvbDestroyRoi(&roi);
  }
  EXPECT_TRUE(cvbStandardImageCreatorCreateStandardImage(standard, image, descriptor, output, outputDescriptor, 1))
      << lastError(standard).text;
  for (CvbImageHandle* handle : {&image, &output}) cvbDestroyImage(handle);
  for (CvbImageDescriptorHandle* handle : {&descriptor, &outputDescriptor}) cvbDestroyImageDescriptor(handle);
  cvbDestroyStandardImageCreator(&standard);
  cvbDestroyTemplateCreator(&creator);
}

// Calls that used to succeed with nothing now find what they should.
TEST_F(WrongCalls, APipelineAddedBeforeInitAndAGalleryAndProbeIrisRecordWork) {
  CvbIdRecordHandle faceRecord = recordOf(stationS->faceGalleryAndProbe.serialized);
  CvbIdRecordHandle faceProbe = recordOf(stationS->faceProbe.serialized);
  CvbResultListHandle results = cvbCreateResultList();
  CvbTemplateMatcherHandle matcher = cvbCreateTemplateMatcher();
  ASSERT_TRUE(cvbTemplateMatcherAddMatchingPipeline(matcher, "face")) << lastError(matcher).text;
  ASSERT_TRUE(cvbTemplateMatcherInit(matcher, "face", (folder / "face").c_str(), 0)) << lastError(matcher).text;
  ASSERT_TRUE(cvbTemplateMatcherAdd(matcher, faceRecord, nullptr)) << lastError(matcher).text;
  ASSERT_TRUE(cvbTemplateMatcherIdentify(matcher, faceProbe, nullptr, results, 0)) << lastError(matcher).text;
  int candidates = 0;
  EXPECT_TRUE(cvbResultListNumberResults(results, &candidates));
  EXPECT_EQ(candidates, 1) << "the pipeline added before init is kept";
  cvbDestroyTemplateMatcher(&matcher);

  // One iris record made for both uses: verified against itself and found in
  // a gallery of such records.
  CvbIdRecordHandle eye = recordOf(stationS->irisGalleryAndProbe.serialized);
  CvbVerifierHandle verifier = cvbCreateVerifier();
  ASSERT_TRUE(cvbVerifierInit(verifier, "iris"));
  ASSERT_TRUE(cvbVerifierVerify(verifier, eye, eye, results)) << lastError(verifier).text;
  float score = 0.0f;
  EXPECT_TRUE(cvbResultListGetScore(results, 0, 0, &score));
  EXPECT_GT(score, 0.0f) << "the record is its own mate";
  matcher = gallery("iris", "iris");
  ASSERT_TRUE(cvbTemplateMatcherAdd(matcher, eye, nullptr)) << lastError(matcher).text;
  ASSERT_TRUE(cvbTemplateMatcherIdentify(matcher, eye, nullptr, results, 0)) << lastError(matcher).text;
  EXPECT_TRUE(cvbResultListNumberResults(results, &candidates));
  EXPECT_EQ(candidates, 1);

  cvbDestroyVerifier(&verifier);
  cvbDestroyTemplateMatcher(&matcher);
  for (CvbIdRecordHandle* record : {&faceRecord, &faceProbe, &eye}) cvbDestroyIdRecord(record);
  cvbDestroyResultList(&results);
}

}  // namespace
