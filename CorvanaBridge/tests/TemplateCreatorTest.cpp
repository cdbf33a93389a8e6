// Template creators: initialisation, the collection walk with its statuses,
// codes and texts per image, and the single-image functions.
#include "BridgeTestSupport.h"

#include "CorvanaBridge.h"
#include "ImageCollectionStruct.h"
#include "CvaFinger/CldFinger.h"
#include "FmrReference.h"
#include "RqM.h"
#include "wsq/Wsq.h"


#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <functional>
#include <vector>
#include "platform/testsupport.h"

namespace {

using bridgetest::lastError;
using bridgetest::statusOf;
using testing::HasSubstr;
using testing::StartsWith;

// Checks template creators through the C interface: which initialisations are accepted, what a
// call does without a generator, how a walk over a collection ends, and what blocks real prints
// get. Tests usually initialise the creator, put images into the collection under modality,
// instance and sample id, make a call, and then compare its result with the last error, the
// statuses and the record. The order matters, because a creator without a successful
// initialisation refuses its work with code 2. Some tests also look behind a handle at the
// structure it stands for, to read an entry's text or to set up a special state.
class TemplateCreatorTest : public testing::Test {
protected:
  static void SetUpTestSuite() { bridgetest::useImageConfiguration(); }
  // Only the fixture's three handles are released here. Whatever else a test creates or fetches,
  // such as the descriptor copies from add, it has to destroy itself.
  void TearDown() override {
    cvbDestroyTemplateCreator(&creator);
    cvbDestroyImageCollection(&collection);
    cvbDestroyIdRecord(&record);
  }

  CvbImageHandle newImage(int widthA, int heightA) {
    CvbImageHandle image = cvbCreateImage();
    std::vector<unsigned char> pixels(std::size_t(widthA * heightA), 128);
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and so cannot be
    // used in a function that returns a handle.
    EXPECT_TRUE(cvbImageLoadRaw(image, pixels.data(), widthA, heightA, 0, 0));
    return image;
  }
  // Adds an image of modality and instance under sampleIdA; returns a
  // reference copy of its descriptor.
  CvbImageDescriptorHandle add(int modalityA, int instanceA, uint64_t sampleIdA, int widthA = 40) {
    CvbImageHandle image = newImage(widthA, 40);
    CvbImageDescriptorHandle descriptor = cvbCreateImageDescriptor();
    cvbImageDescriptorSetModality(descriptor, modalityA);
    cvbImageDescriptorSetInstance(descriptor, instanceA);
    EXPECT_TRUE(cvbImageCollectionAddImage(collection, sampleIdA, &image, &descriptor));
    // The copy shows the status and error of the entry's descriptor after a walk, without another
    // lookup in the collection.
    CvbImageDescriptorHandle copy = nullptr;
    EXPECT_TRUE(cvbImageCollectionGetImageDescriptor(collection, modalityA, instanceA, sampleIdA, &copy));
    return copy;
  }
  std::string entryText(int modalityA, int instanceA, uint64_t sampleIdA) {
    auto* held = dynamic_cast<cvb::ImageCollectionStruct*>(cvb::findHandle(collection));
    // The key is made of the same three values that add files the image under, so a test passes
    // the same arguments to both.
    const wtidy::TemplateKey key(wtidy::Modality(modalityA), wtidy::Instance(instanceA), KQuint128(0, sampleIdA));
    return held->sampleMapM.at(key)->errorTextM;
  }

  CvbTemplateCreatorHandle creator = cvbCreateTemplateCreator();
  CvbImageCollectionHandle collection = cvbCreateImageCollection();
  CvbIdRecordHandle record = cvbCreateIdRecord();
};

TEST_F(TemplateCreatorTest, BeforeItsFirstInitialisationTheCreatorHasNoGenerator) {
  EXPECT_FALSE(cvbTemplateCreatorValidateIdRecord(creator, record));
  EXPECT_EQ(2, lastError(creator).first);
  EXPECT_THAT(lastError(creator).second,
              StartsWith("Internal template creator pointer is null. The template creator is not initialised: call "
                         "cvbTemplateCreatorInit or cvbTemplateCreatorInitString first."));
}

// An initialisation refused before a generator was made: later calls say why
// the creator has none.
TEST_F(TemplateCreatorTest, ARefusedInitialisationIsNamedByTheCallsThatFollow) {
  const int algorithms[] = {152};
  EXPECT_FALSE(cvbTemplateCreatorInit(creator, 2, 1, algorithms, -1, 1));
  // The reason for the refusal is kept in the creator: a caller who overlooked the false from the
  // initialisation still finds it in the text of the next call.
  EXPECT_FALSE(cvbTemplateCreatorCreateTemplates(creator, collection, 3, record, 1, 1));
  EXPECT_EQ(2, lastError(creator).first);
  EXPECT_THAT(lastError(creator).second,
              StartsWith("Internal template creator pointer is null. The template creator is not initialised: its "
                         "initialisation failed: Invalid input parameter: the number of algorithms is negative."));
}

// Algorithms of another modality would make no template of the creator's own.
TEST_F(TemplateCreatorTest, AlgorithmsOfAnotherModalityAreRefused) {
  struct Case {
    int modality;
    int algorithm;
    const char* text;
  };
  const Case cases[] = {
      {2, 7, "Invalid input parameter: algorithm lfa (7) is not an algorithm of modality fingerprint."},
      {1, 151, "Invalid input parameter: algorithm rqf (151) is not an algorithm of modality face."},
      {3, 5, "Invalid input parameter: algorithm sta (5) is not an algorithm of modality iris."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The address of the single field with a count of 1 serves as an array of one algorithm.
    EXPECT_FALSE(cvbTemplateCreatorInit(creator, c.modality, 1, &c.algorithm, 1, 1));
    // The whole text is compared here, not just its beginning, so the algorithm's name, its number
    // and the modality must all be right.
    EXPECT_EQ(lastError(creator), std::make_pair(1, std::string(c.text)));
  }
  const int own[] = {150, 152};  // rpb, rqm
  // The same creator has just been refused three times; a refusal does not keep it from being
  // initialised properly later.
  EXPECT_TRUE(cvbTemplateCreatorInit(creator, 2, 1, own, 2, 1)) << lastError(creator).second;
}

// A failed initialisation leaves the creator as before any: every call is
// refused, naming the failure, and changes nothing it was given.
TEST_F(TemplateCreatorTest, AFailedInitialisationLeavesNoGenerator) {
  const int own[] = {150, 152};  // rpb, rqm
  // The first initialisation has to succeed, so that the failing one after it has a generator to
  // take away.
  ASSERT_TRUE(cvbTemplateCreatorInit(creator, 2, 1, own, 2, 1)) << lastError(creator).second;
  // Modality 1 is face, and two threads are accepted for fingerprint only.
  EXPECT_FALSE(cvbTemplateCreatorInit(creator, 1, 1, nullptr, 0, 2));
  EXPECT_THAT(lastError(creator).second,
              StartsWith("exception caught\nkqxcp caught: unsupported numberOfThreads: 2. Multiple threads supported "
                         "for only fingerprint."));
  const std::string refused =
      "Internal template creator pointer is null. The template creator is not initialised: its initialisation "
      "failed: exception caught\nkqxcp caught: unsupported numberOfThreads: 2.";
  CvbImageDescriptorHandle face = add(1, 11, 3);
  CvbImageHandle image = newImage(40, 40);
  CvbImageDescriptorListHandle list = cvbCreateImageDescriptorList();
  CvbBlobHandle blob = cvbCreateBlob(), empty = cvbCreateBlob();
  // Person id 5 is a marker: the create calls below pass 11 instead, so a changed id would show
  // that a refused call had touched the record.
  cvbIdRecordSetPersonId(record, 5);
  // Wrapping the calls as functions lets one loop put the same three checks to all of them. The
  // lambdas capture by reference, so the handles may be destroyed only after the loop.
  const std::vector<std::pair<const char*, std::function<bool()>>> calls = {
      {"validate", [&] { return cvbTemplateCreatorValidateIdRecord(creator, record); }},
      {"create", [&] { return cvbTemplateCreatorCreateTemplates(creator, collection, 3, record, 11, 12); }},
      {"best shot", [&] { return cvbTemplateCreatorCreateTemplatesBestShot(creator, collection, 3, record, 11, 12); }},
      {"landmarks", [&] { return cvbTemplateCreatorFindLandmarks(creator, image, face); }},
      {"faces", [&] { return cvbTemplateCreatorFindMultipleFaces(creator, image, list); }},
      {"convert", [&] { return cvbTemplateCreatorConvertFingerPalmTemplate(creator, record, 102, 7, 0, 9, &blob); }},
      {"export", [&] { return cvbTemplateCreatorExportToVersion(creator, empty, 1, &blob); }},
  };
  for (const auto& [name, call] : calls) {
    EXPECT_FALSE(call()) << name;
    EXPECT_EQ(2, lastError(creator).first) << name;
    // Only the beginning is compared, since the stored reason goes on after the thread count.
    EXPECT_THAT(lastError(creator).second, StartsWith(refused)) << name;
  }
  uint64_t person = 0;
  cvbIdRecordGetPersonId(record, &person);
  EXPECT_EQ(5u, person);
  EXPECT_EQ(1, statusOf(face)) << "the descriptor was not worked on";
  cvbDestroyBlob(&blob);
  cvbDestroyBlob(&empty);
  cvbDestroyImage(&image);
  cvbDestroyImageDescriptorList(&list);
  cvbDestroyImageDescriptor(&face);
}

TEST_F(TemplateCreatorTest, CountsAreRefusedBeforeAnythingChanges) {
  const int algorithms[] = {152};
  EXPECT_FALSE(cvbTemplateCreatorInit(creator, 2, 1, algorithms, -1, 1));
  EXPECT_EQ(1, lastError(creator).first);
  // A count of 1 without an array is refused as well, and so is the negative number of threads in
  // the call after it.
  EXPECT_FALSE(cvbTemplateCreatorInit(creator, 2, 1, nullptr, 1, 1));
  EXPECT_FALSE(cvbTemplateCreatorInit(creator, 2, 1, algorithms, 1, -4));
  EXPECT_FALSE(cvbTemplateCreatorValidateIdRecord(creator, record));  // still no generator
}

TEST_F(TemplateCreatorTest, AReferenceCopyCannotBeInitialised) {
  cvbTemplateCreatorInit(creator, 1, 1, nullptr, 0, 1);
  auto* copy = static_cast<CvbTemplateCreatorHandle>(cvbGetReferenceCountedCopy(creator));
  auto* held = cvb::findHandle(creator);
  // Set through the creator's structure and felt through the copy: both handles lead to the same
  // object. The flag is taken back before either handle is destroyed.
  held->referenceCopyM = true;  // as a getter hands it out
  EXPECT_FALSE(cvbTemplateCreatorInit(copy, 3, 1, nullptr, 0, 1));
  EXPECT_EQ(5, lastError(copy).first);
  EXPECT_FALSE(cvbTemplateCreatorInitString(copy, "irisSection"));
  EXPECT_EQ(5, lastError(copy).first);
  held->referenceCopyM = false;
  cvbDestroyTemplateCreator(&copy);
}

TEST_F(TemplateCreatorTest, AnEmptyCollectionFailsAndLeavesTheRecordsIds) {
  const int own[] = {150, 152};  // rpb, rqm
  ASSERT_TRUE(cvbTemplateCreatorInit(creator, 2, 1, own, 2, 1)) << lastError(creator).second;
  cvbIdRecordSetPersonId(record, 5);
  EXPECT_FALSE(cvbTemplateCreatorCreateTemplates(creator, collection, 3, record, 11, 12));
  EXPECT_EQ(std::make_pair(1, std::string("Imagecollection is empty.")), lastError(creator));
  // The same code and text are left on the collection, so the cause can be read from either
  // handle.
  EXPECT_EQ(std::make_pair(1, std::string("Imagecollection is empty.")), lastError(collection));
  EXPECT_EQ(2, statusOf(collection));
  uint64_t person = 0;
  cvbIdRecordGetPersonId(record, &person);
  // The ids passed were 11 and 12, so the 5 shows that the call ended before it wrote them.
  EXPECT_EQ(5u, person);
}

TEST_F(TemplateCreatorTest, ACallEndedByARefusedEntryLeavesTheCollectionFailed) {
  const int own[] = {150, 152};  // rpb, rqm
  ASSERT_TRUE(cvbTemplateCreatorInit(creator, 2, 1, own, 2, 1)) << lastError(creator).second;
  CvbImageDescriptorHandle first = add(2, 102, 1);
  // Same finger as the first image; only the sample id, 1 or 2, keeps the two entries apart.
  CvbImageDescriptorHandle second = add(2, 102, 2);
  // The second entry loses its descriptor: the walk refuses it after the first was taken.
  auto* held = dynamic_cast<cvb::ImageCollectionStruct*>(cvb::findHandle(collection));
  held->sampleMapM.at(wtidy::TemplateKey(wtidy::fingerprint, wtidy::Instance(102), KQuint128(0, 2)))
      ->descStructM.reset(nullptr);
  EXPECT_FALSE(cvbTemplateCreatorCreateTemplates(creator, collection, 3, record, 11, 12));
  EXPECT_EQ(2, lastError(creator).first);
  EXPECT_THAT(lastError(creator).second, HasSubstr("holds no image descriptor"));
  // The first entry was in order, but a refused entry ends the whole call and marks the collection
  // as failed.
  EXPECT_EQ(2, statusOf(collection));
  uint64_t person = 0;
  cvbIdRecordGetPersonId(record, &person);
  // A walk that is broken off does not write the ids: the person id is 0 and not the 11 that was
  // passed.
  EXPECT_EQ(0u, person);
  cvbDestroyImageDescriptor(&first);
  // This handle is separate from the one the entry lost, so it still has to be destroyed.
  cvbDestroyImageDescriptor(&second);
}

TEST_F(TemplateCreatorTest, FindLandmarksRefusesFingerprints) {
  const int own[] = {150, 152};  // rpb, rqm
  ASSERT_TRUE(cvbTemplateCreatorInit(creator, 2, 1, own, 2, 1)) << lastError(creator).second;
  CvbImageHandle image = newImage(40, 40);
  CvbImageDescriptorHandle descriptor = cvbCreateImageDescriptor();
  cvbImageDescriptorSetModality(descriptor, 2);
  EXPECT_FALSE(cvbTemplateCreatorFindLandmarks(creator, image, descriptor));
  EXPECT_EQ(std::make_pair(1, std::string("FindLandmarks error.\nError Msg: Not supported for modality fingerprint.")),
            lastError(creator));
  // The creator has a generator here, so the refusal is also marked on the descriptor as status 2.
  // Without a generator the descriptor would keep status 1.
  EXPECT_EQ(2, statusOf(descriptor));
  cvbDestroyImage(&image);
  cvbDestroyImageDescriptor(&descriptor);
}

// Real card prints with no finger module registered: the default module over
// the finger engine gives each print an rqm and an rpb block, gallery and probe.
TEST_F(TemplateCreatorTest, RealCardPrintsGetRqmAndRpbBlocksFromTheDefaultFingerModule) {
  const std::filesystem::path card =
      platform::testsupport::sampleData("fingerprint/nist_an2k_samples/tpcard_extracted");
  SKIP_WITHOUT_SAMPLE_DATA(card);
  struct Print {
    const char* file;
    int instance;
  };
  // The instance is 100 plus the number of the finger, not of the print: fgp12 is the plain print
  // of the left thumb, finger 6, and so goes in as 106.
  const Print prints[] = {{"fgp01_R_thumb_rolled.wsq", 101},
                          {"fgp07_L_index_rolled.wsq", 107},
                          {"fgp12_L_thumb_plain.wsq", 106}};
  wtfpt::registerFingerModule(nullptr);
  const int algorithms[] = {150, 152};  // rpb, rqm
  ASSERT_TRUE(cvbTemplateCreatorInit(creator, 2, 1, algorithms, 2, 1)) << lastError(creator).second;

  uint64_t sampleId = 1;
  for (const Print& print : prints) {
    CvbImageHandle image = cvbCreateImage();
    ASSERT_TRUE(cvbImageRead(image, (card / print.file).c_str())) << print.file;
    CvbImageDescriptorHandle descriptor = cvbCreateImageDescriptor();
    cvbImageDescriptorSetModality(descriptor, 2);
    cvbImageDescriptorSetInstance(descriptor, print.instance);
    cvbImageDescriptorSetDPI(descriptor, 500);
    ASSERT_TRUE(cvbImageCollectionAddImage(collection, sampleId++, &image, &descriptor)) << print.file;
  }
  EXPECT_TRUE(cvbTemplateCreatorCreateTemplates(creator, collection, 3, record, 7, 8)) << lastError(creator).second;

  // The ids start again at 1 and follow the same array, so each print meets the id it was added
  // with; the left index, second in the list, has id 2 in both loops.
  sampleId = 1;
  for (const Print& print : prints) {
    SCOPED_TRACE(print.file);
    const uint64_t id = sampleId++;
    CvbImageDescriptorHandle descriptor = nullptr;
    ASSERT_TRUE(cvbImageCollectionGetImageDescriptor(collection, 2, print.instance, id, &descriptor));
    const auto said = lastError(descriptor);
    // 4 made, 3 made without a passed quality result (none here), 2 failed.
    EXPECT_THAT(statusOf(descriptor), testing::AnyOf(3, 4)) << entryText(2, print.instance, id);
    // Made without a passed quality result: the entry and the descriptor say so.
    if (statusOf(descriptor) == 3) {
      EXPECT_THAT(entryText(2, print.instance, id), StartsWith("Templates made, but "));
      // Code 0 together with a text: the descriptor carries a remark about the quality, not an
      // error.
      EXPECT_EQ(said, std::make_pair(0, entryText(2, print.instance, id)));
    }
    cvbDestroyImageDescriptor(&descriptor);
    for (int type : {1, 2}) {  // gallery, probe
      CvbBlobHandle rqm = cvbCreateBlob(), rpb = cvbCreateBlob();
      // The pointer leads into the blob it was asked from, so the bytes are looked at before the
      // blobs are destroyed at the end of the round.
      const unsigned char* data = nullptr;
      int size = 0;
      ASSERT_TRUE(cvbIdRecordGetRawTemplateBlock(record, 2, print.instance, id, 152, type, &rqm))
          << lastError(record).second;
      ASSERT_TRUE(cvbBlobGetDataPointer(rqm, &data, &size));
      // The size of an rqm block is not fixed in advance here, so the test only asks for more than
      // 100 bytes.
      EXPECT_GT(size, 100) << "rqm type " << type;
      ASSERT_TRUE(cvbIdRecordGetRawTemplateBlock(record, 2, print.instance, id, 150, type, &rpb))
          << lastError(record).second;
      ASSERT_TRUE(cvbBlobGetDataPointer(rpb, &data, &size));
      // This has to be an ASSERT, because the next checks read data[0] and data[1].
      ASSERT_EQ(size, 2) << "rpb type " << type;
      // The first byte must be one of eight class letters. A zero byte fails too, since find does
      // not match the string's terminator.
      EXPECT_NE(std::string("ARLWUXST").find(char(data[0])), std::string::npos) << "class " << int(data[0]);
      // The byte is unsigned, so the upper bound alone confines it to 0 to 100.
      EXPECT_LE(data[1], 100);
      cvbDestroyBlob(&rqm);
      cvbDestroyBlob(&rpb);
    }
  }
}

// The C interface's ANSI conversion (type 0) of a print's rqm block and the
// finger engine's own ANSI record of the same image have the same minutiae,
// angles included, as the outside reader reads them.
TEST_F(TemplateCreatorTest, AnsiConversionOfAnRqmBlockHasTheEngineOwnAngles) {
  const std::filesystem::path print =
      platform::testsupport::sampleData("fingerprint/nist_an2k_samples/tpcard_extracted/fgp02_R_index_rolled.wsq");
  SKIP_WITHOUT_SAMPLE_DATA(print);
  // Both records are read by a Python reader, so without the interpreter there is nothing to
  // compare with.
  if (!finger7::fmrtest::ReaderAvailable()) GTEST_SKIP() << "/usr/bin/python3 is missing";
  wtfpt::registerFingerModule(nullptr);
  const int algorithms[] = {152};  // rqm
  ASSERT_TRUE(cvbTemplateCreatorInit(creator, 2, 1, algorithms, 1, 1)) << lastError(creator).second;
  CvbImageHandle image = cvbCreateImage();
  ASSERT_TRUE(cvbImageRead(image, print.c_str()));
  CvbImageDescriptorHandle descriptor = cvbCreateImageDescriptor();
  cvbImageDescriptorSetModality(descriptor, 2);
  cvbImageDescriptorSetInstance(descriptor, 102);
  cvbImageDescriptorSetDPI(descriptor, 500);
  ASSERT_TRUE(cvbImageCollectionAddImage(collection, 1, &image, &descriptor));
  ASSERT_TRUE(cvbTemplateCreatorCreateTemplates(creator, collection, 3, record, 7, 8)) << lastError(creator).second;
  CvbBlobHandle blob = nullptr;
  // 102 and 1 are the instance and sample id the print was added under above.
  ASSERT_TRUE(cvbTemplateCreatorConvertFingerPalmTemplate(creator, record, 102, 1, 0, 0, &blob))
      << lastError(creator).second;
  const unsigned char* data = nullptr;
  int size = 0;
  ASSERT_TRUE(cvbBlobGetDataPointer(blob, &data, &size));
  // Copied out first, because data must not be used once the blob is destroyed.
  const std::vector<std::uint8_t> converted(data, data + size);
  cvbDestroyBlob(&blob);

  std::ifstream in(print, std::ios::binary);
  // The file is decoded a second time, directly, so the engine's own record owes nothing to the
  // images and templates of the C interface.
  const wsq::DecodedImage grey = wsq::decode(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}));
  RqMContext* engine = nullptr;
  ASSERT_EQ(RqMinitSDK(&engine), 0);
  // Called without places for its output, the function is used only for its return value, which
  // becomes the size of the buffer.
  std::vector<std::uint8_t> own(std::size_t(RqMallocateTemplateFmt(nullptr, nullptr, 2)));
  int length = 0;
  std::uint8_t quality = 0;
  // The resolution of 500 matches the DPI set on the descriptor above; otherwise the two records
  // would not describe the print on the same scale.
  const int made = RqMprocess(engine, grey.pixels.data(), grey.width, grey.height, 500, 2, 1, 2, own.data(), &length,
                              &quality);
  RqMcloseSDK(&engine);
  // Checked only after the engine is closed, because a failing ASSERT leaves the test at once and
  // would skip the closing.
  ASSERT_EQ(made, 0);
  // Cuts the buffer down to the length the engine reported, so the reader gets the record without
  // unused bytes behind it.
  own.resize(std::size_t(length));

  const finger7::fmrtest::ReaderRun a = finger7::fmrtest::ReadMinutiae("ansi", converted);
  const finger7::fmrtest::ReaderRun b = finger7::fmrtest::ReadMinutiae("ansi", own);
  ASSERT_EQ(a.status, 0) << a.text;
  ASSERT_EQ(b.status, 0) << b.text;
  // Two empty lists would also be equal; asking for more than 20 minutiae gives the comparison
  // below something to prove.
  EXPECT_GT(b.minutiae.size(), 20u);
  EXPECT_EQ(a.minutiae, b.minutiae);
}

}  // namespace
