// The gallery status report over real memory stages and real storages:
// error texts, the memory level with its existence bins and their order,
// the per-storage counts of a damaged storage, and well-formed XML.
#include "DiskGalleryConfig.h"
#include "Failures.h"
#include "GalleryFixture.h"
#include "GalleryStatusReport.h"
#include "IrisCodes.h"
#include "StorageEntries.h"
#include "framework/FIDFile.h"
#include "framework/IdRecordImp.h"
#include "framework/IdentityMetadata.h"
#include "framework/MultipassFileIO.h"
#include "framework/TemplateBlockImp.h"
#include "framework/TemplateBlockIrisDecorator.h"
#include "framework/TemplateMatcherMultipass.h"
#include "framework/TemplateMatcherMultipass_Stage_MemManager.h"
#include "framework/UniqueMetadataContainer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace wtidy;
using namespace wtcva;
using gallerytest::dataEntry;
using gallerytest::failureOf;

// A storage whose data files the test can close, so that it sees what
// another writer changed on disk once it opens them again.
class ReopenableStorage : public MultipassFileIO {
 public:
  using MultipassFileIO::MultipassFileIO;
  // Lets go of the open data files while the object itself lives on. damagedStorage calls it
  // before it alters a file from outside, and the reports that follow run on the same object and
  // open the files afresh.
  void closeDataFiles() { close(); }
};

constexpr BioMetricTriple statusLeftC{iris, irisLeft, cldIrisHalvekSdk};
constexpr BioMetricTriple statusRightC{iris, irisRight, cldIrisHalvekSdk};

// The instance is taken as an int so that a test can go past the named enumerators: 1000 + i
// yields as many distinct triples, and so as many separate stages, as a test needs.
BioMetricTriple faceTriple(Algorithm algorithmA, int instanceA = faceFrontal) {
  return {face, static_cast<Instance>(instanceA), algorithmA};
}

// Gathers the three maps a report is built from. enrol fills the memory stages, storage and store
// fill the disk side, and both get their identities from record, so one transaction number means
// the same person in memory and on disk. write then builds a report over whatever the maps hold at
// that moment, which is why a test may add or erase map entries between two reports.
class GalleryStatusReportTest : public testing::Test {
 protected:
  GalleryStatusReportTest() : config(36, 8, 2, "maxMemoryChunkSize=4096\nloadingCacheSize=1\n"), metadata(face) {}

  // Returns the known metadata of a transaction or registers it under person id transaction + 500,
  // so transaction 2 belongs to person 502. Looking it up first matters: a record enrolled into
  // several stages has to be one shared object, or the existence bins could not show it as present
  // in all of them.
  IdentityMetadata& record(KQuint64 transactionA) {
    IdentityMetadata* known = metadata.getMetaDataByIdRecordKey(IdRecordKey(transactionA + 500, transactionA));
    if (known != nullptr) return *known;
    return *metadata.addIdRecordKey(IdRecordKey(transactionA + 500, transactionA), nullptr, nullptr, 0, false);
  }
  TemplateMatcherMultipass_Stage& stage(const BioMetricTriple& tripleA) {
    // The map access inserts a null pointer for a triple not seen before, and the reference then
    // fills that same slot. A second call with the same triple finds the pointer set and returns
    // the existing stage with its records. The slot stays valid because only the owning vector
    // grows in between.
    auto& slot = stages[tripleA];
    if (slot == nullptr) {
      owned.push_back(std::make_unique<TemplateMatcherMultipass_Stage_MemManager>(tripleA.modality, tripleA.instance,
                                                                                  tripleA.algorithm, 100));
      owned.back()->init(nullptr, 0);
      slot = owned.back().get();
    }
    return *slot;
  }
  // Enrols the records into the stage of the triple.
  void enrol(const BioMetricTriple& tripleA, const std::vector<KQuint64>& transactionsA) {
    TemplateMatcherMultipass_Stage& memory = stage(tripleA);
    for (KQuint64 transaction : transactionsA) {
      std::unique_ptr<TemplateBlockImp> block(TemplateBlockImp::createTemplateBlock(tripleA.algorithm));
      // Only the first byte differs between records and the other 15 are zero. The reports count
      // records and never compare templates, so the content only has to be there.
      const unsigned char bytes[16] = {static_cast<unsigned char>(transaction)};
      block->setData(nullptr, 0, bytes, sizeof bytes, false);
      memory.add(block.get(), &record(transaction), KQuint128(0, transaction));
    }
  }
  // Creates an empty storage and enters it under its id in both maps. The two entries belong
  // together: a storage without its triples makes the report fail, which some tests provoke by
  // removing the second entry afterwards.
  ReopenableStorage& storage(const std::string& idA, const std::vector<BioMetricTriple>& triplesA) {
    // All storages share one parent folder and are told apart by their id. The two sizes are the
    // record sizes of its data files, and they return as the suffixes _128 and _512 of the file
    // names.
    storageObjects.push_back(
        std::make_unique<ReopenableStorage>(config.folder("store"), 10, idA, std::vector<unsigned>{128, 512}));
    storageObjects.back()->create(0, 0);
    storages[idA] = storageObjects.back().get();
    storageTriples[idA] = triplesA;
    return *storageObjects.back();
  }
  // Writes one data entry with a block per triple, all carrying the same text, such as "code-3"
  // for transaction 3. The number of blocks decides the entry's size and with it the data file it
  // lands in. A failed assertion leaves only this helper and marks the test as failed; the caller
  // runs on.
  void store(MultipassFileIO& storageA, KQuint64 transactionA, const std::vector<BioMetricTriple>& triplesA) {
    std::vector<std::pair<BioMetricTriple, std::string>> blocks;
    for (const BioMetricTriple& triple : triplesA) blocks.emplace_back(triple, "code-" + std::to_string(transactionA));
    const std::string entry = dataEntry(blocks, transactionA);
    ASSERT_TRUE(storageA.add(record(transactionA), entry.data(), static_cast<unsigned>(entry.size())));
  }
  // Storage "unit" of both iris triples with records 1 to 6 (those with two
  // blocks land in file _512): file _128 gets an orphan entry that no id
  // record names, and record 2's entry is damaged on disk.
  void damagedStorage(const std::string& idA = "unit") {
    ReopenableStorage& unit = storage(idA, {statusLeftC, statusRightC});
    store(unit, 1, {statusLeftC, statusRightC});
    store(unit, 2, {statusLeftC});
    store(unit, 3, {statusRightC, statusLeftC});
    store(unit, 4, {statusRightC});
    store(unit, 5, {statusLeftC});
    store(unit, 6, {statusLeftC});
    // The entries must be on disk before the files are closed and edited, since the damage below
    // works on the bytes of the file itself.
    ASSERT_TRUE(unit.writeCacheToDisk());
    // Record 2 is found through the storage's own index, while that is still at hand, because its
    // place in file _128 is not something the test should assume. The slot number then gives the
    // position of the byte to damage.
    unsigned slotOfTwo = 0;
    for (const auto& entry : unit.getIdRecKeyToBlobOffsetMap()) {
      if (entry.key.transactionId() == 2) slotOfTwo = entry.dataSlot;
    }
    unit.closeDataFiles();
    const std::string path = dataFile(128, idA);
    {
      // The inner block ends the life of this second writer, so the file is read back as raw bytes
      // only after the orphan has been added and the object is gone. The orphan fills a whole
      // 128-byte record.
      CMultiPartFIDFile data;
      ASSERT_TRUE(data.openParts(path.c_str()));
      ASSERT_GE(data.add(std::string(128, 'o').data(), nullptr), 0);
    }
    std::string bytes = platform::testsupport::readFile(path);
    // The position advances by 136 bytes per slot, 8 more than the record size of 128; slot 1, for
    // example, gives 88 + 136 + 8 + 40 = 272. Flipping one bit with XOR is sure to change the byte
    // whatever it holds, and it leaves the length of the file and all other entries alone.
    bytes[88 + 136 * slotOfTwo + 8 + 40] ^= 0x40;
    platform::testsupport::writeFile(path, bytes);
  }
  // Builds the path a storage uses for one record size: a folder named after the id, holding a
  // file that repeats the id, as in store/unit/unit_128.dat. The expected reports quote these
  // paths.
  std::string dataFile(unsigned sizeA, const std::string& idA = "unit") const {
    return config.folder("store") + "/" + idA + "/" + idA + "_" + std::to_string(sizeA) + ".dat";
  }
  // A new report object is made for each call, so nothing is carried from one report to the next
  // except what the stages, storages and records themselves keep.
  bool write(int intensityA, std::string& reportA) const {
    return GalleryStatusReport(storages, storageTriples, stages).write(intensityA, reportA);
  }
  // Each intensity fails with the error text as the whole report.
  void expectOnlyError(const std::vector<int>& intensitiesA, const std::string& errorA) const {
    for (int intensity : intensitiesA) {
      // The text starts out filled so that the comparison proves replacement: an error merely
      // appended, or a text left alone, would both fail.
      std::string text = "earlier text";
      EXPECT_FALSE(write(intensity, text)) << intensity;
      EXPECT_EQ(text, errorA) << intensity;
    }
  }
  // For intensities that must succeed. A failure is recorded together with the error text, and the
  // text is still returned so that the caller's comparisons can show it too.
  std::string report(int intensityA) const {
    std::string text;
    EXPECT_TRUE(write(intensityA, text)) << text;
    return text;
  }

  gallerytest::GalleryConfiguration config;
  UniqueMetadataContainer metadata;
  // Owns the stages, while the map below holds plain pointers to them. Members are destroyed in
  // reverse order, so the maps go first, then the storages and stages, and last the metadata and
  // configuration they were created with.
  std::vector<std::unique_ptr<TemplateMatcherMultipass_Stage>> owned;
  std::vector<std::unique_ptr<ReopenableStorage>> storageObjects;
  GalleryStatusReport::MemoryStages stages;
  GalleryStatusReport::Storages storages;
  GalleryStatusReport::StorageTriples storageTriples;
};

// Cuts out the part from the first opening marker to the first closing marker after it, both
// included. If either is missing it returns a text naming both, so a comparison fails with a
// readable message instead of substr throwing.
std::string between(const std::string& textA, const std::string& fromA, const std::string& toA) {
  const auto from = textA.find(fromA);
  const auto to = textA.find(toA, from);
  if (from == std::string::npos || to == std::string::npos) return "(missing " + fromA + " ... " + toA + ")";
  return textA.substr(from, to + toA.size() - from);
}

TEST_F(GalleryStatusReportTest, AnIntensityOutsideOneToFiveReplacesTheReportWithTheError) {
  // A filled stage makes sure there would be something to report, so the error can only come from
  // the intensity. The values 0 and 6 lie right next to the valid range.
  enrol(faceTriple(hgmByte), {1});
  expectOnlyError({0, 6, -1, 100},
                  "<error     reason=\"invalid intensity\">\n"
                  "     <intensity     validValues=\"1,2,3,4,5\"/>\n"
                  "</error>\n");
}

TEST_F(GalleryStatusReportTest, AStorageWithoutTriplesGivesOnlyTheMissingIdError) {
  storage("unit", {statusLeftC});
  storage("zeta", {statusRightC});
  // Storage "zeta" stays registered but loses its triples. The complete storage "unit" comes first
  // in id order, yet nothing of it may appear, and the failure has to come at each intensity, also
  // at those that print no counts per triple.
  storageTriples.erase("zeta");
  expectOnlyError({1, 2, 3, 4, 5},
                  "<error     reason=\"fid file id missing in an internal map\">\n"
                  "     <missingFidFile     id=\"zeta\"/>\n"
                  "</error>\n");
}

TEST_F(GalleryStatusReportTest, MemoryStagesInTripleOrderWithBinsPerPresenceMask) {
  // Added out of triple order; records 1 and 3 are in the first and third stage only.
  enrol(faceTriple(hgmPyrBitSmwSb), {1, 2, 3});
  // Each digit of a bin stands for one stage in the order of bitOrder. Records 1 and 3 are in
  // hgmByte and hgmPyrBitSmwSb and share bin 101, record 2 is in all three stages and gives 111,
  // and record 4 is only in hgmPyrByte and gives 010. Masks that no record has, such as 100, are
  // not listed.
  enrol(faceTriple(hgmPyrByte), {2, 4});
  enrol(faceTriple(hgmByte), {3, 2, 1});
  EXPECT_EQ(report(2),
            "<validation>\n"
            "<level1 target=\"disk\">\n"
            "</level1>\n"
            "<level2 target=\"memory\">\n"
            "<stage\n\t modality=\"face\"\n     instance=\"faceFrontal\"\n     algorithm=\"hgmByte\"\n"
            "     recordCount=\"3\"\n/>\n"
            "<stage\n\t modality=\"face\"\n     instance=\"faceFrontal\"\n     algorithm=\"hgmPyrByte\"\n"
            "     recordCount=\"2\"\n/>\n"
            "<stage\n\t modality=\"face\"\n     instance=\"faceFrontal\"\n     algorithm=\"hgmPyrBitSmwSb\"\n"
            "     recordCount=\"3\"\n/>\n"
            "<existenceBins\n"
            "     bitOrder=\"hgmByte_faceFrontal hgmPyrByte_faceFrontal hgmPyrBitSmwSb_faceFrontal\">\n"
            "     <bin010\n          recordCount=\"1\"\n/>\n"
            "     <bin101\n          recordCount=\"2\"\n/>\n"
            "     <bin111\n          recordCount=\"1\"\n/>\n"
            "</existenceBins>\n"
            "</level2>\n"
            "</validation>\n");
}

TEST_F(GalleryStatusReportTest, WithoutMemoryStagesTheMemoryLevelIsEmpty) {
  storage("unit", {statusLeftC});
  // The disk storage shows that the memory level depends on memory stages alone. From intensity 2
  // its element is present even when empty; at intensity 1 it is left out altogether.
  for (int intensity : {2, 5}) {
    EXPECT_EQ(between(report(intensity), "<level2", "</level2>\n"), "<level2 target=\"memory\">\n</level2>\n");
  }
  EXPECT_EQ(report(1).find("<level2"), std::string::npos);
}

TEST_F(GalleryStatusReportTest, IntensityThreeIsIntensityTwo) {
  damagedStorage();
  enrol(faceTriple(hgmByte), {1, 2});
  EXPECT_EQ(report(3), report(2));
  // The damaged storage gives the higher levels something to say, so intensity 4 must differ from
  // 2. The next check pins down that level 4 is missing at 2, and by the equality above also at 3.
  EXPECT_NE(report(4), report(2));
  EXPECT_EQ(report(2).find("<level4"), std::string::npos);
}

// Bits 64 to 127 are the first half of a mask and order it before bits 0 to 63.
TEST_F(GalleryStatusReportTest, BinsAreOrderedByTheHighHalfThenTheLowHalf) {
  // Each pass enrols the same record into another stage, as the instance number changes with i.
  // The instances ascend, so stage i gets bit i of the mask.
  for (int i = 0; i < 64; ++i) enrol(faceTriple(hgmByte, 1000 + i), {7});  // record 7: bits 0 to 63
  enrol(faceTriple(hgmByte, 1064), {8});                                       // record 8: bit 64
  enrol(faceTriple(hgmByte, 1065), {9});                                       // record 9: bit 65
  const std::string text = report(2);
  // The bits are enclosed by the element's start and by its count, so the search matches only a
  // bin with exactly these 66 digits and one record.
  const auto binOf = [&](const std::string& bitsA) {
    return text.find("     <bin" + bitsA + "\n          recordCount=\"1\"\n/>\n");
  };
  const auto seven = binOf(std::string(64, '1') + "00");
  const auto eight = binOf(std::string(64, '0') + "10");
  const auto nine = binOf(std::string(64, '0') + "01");
  ASSERT_NE(seven, std::string::npos) << text;
  ASSERT_NE(eight, std::string::npos) << text;
  ASSERT_NE(nine, std::string::npos) << text;
  // Bit 64 counts 1 and bit 65 counts 2 in the high half, so the halves are 0, 1 and 2 for records
  // 7, 8 and 9. Sorting the digits as text would give the reverse order, as record 7's digits
  // start with ones and record 9's with zeros and end in 01.
  EXPECT_LT(seven, eight);
  EXPECT_LT(eight, nine);
}

TEST_F(GalleryStatusReportTest, MoreStagesThanMaskBitsAreRefused) {
  // The stages are created without a single record, which shows that the limit concerns the number
  // of stages and not of records: 129 is the first count beyond the 128 mask bits.
  for (int i = 0; i < 129; ++i) stage(faceTriple(hgmByte, 1000 + i));
  std::string text = "earlier text";
  EXPECT_EQ(failureOf([&] { write(2, text); }), "galleryStatus - at most 128 memory stages can be reported, not 129");
  // This refusal is an exception and leaves the caller's text as it was, unlike an invalid
  // intensity, which returns false and replaces the text.
  EXPECT_EQ(text, "earlier text");
  EXPECT_TRUE(write(1, text));  // the disk level needs no mask
}

TEST_F(GalleryStatusReportTest, LevelFiveCountsWhatTheStorageChecksFound) {
  // Of the six records, 2 is corrupt and five are good; the orphan adds to neither number but,
  // like the damage, belongs to file _128. Left blocks are those of 1, 3, 5 and 6, right blocks
  // those of 1, 3 and 4, hence 4 + 3 = 7 for iris. The bins are 10 for records 5 and 6, 01 for
  // record 4 and 11 for records 1 and 3.
  damagedStorage();
  const std::string text = report(5);
  EXPECT_EQ(between(text, "<level5", "</level5>\n"),
            "<level5 target=\"disk\">\n"
            "<storage id=\"unit\">\n"
            "     <inconsistentFidFiles count=\"1\">\n"
            "          <file0\n"
            "               path=\"" + dataFile(128) + "\"/>\n"
            "     </inconsistentFidFiles>\n"
            "     <corruptDataFidRecords count=\"1\"/>\n"
            "     <consistentFidFiles count=\"1\">\n"
            "          <file0\n"
            "               path=\"" + dataFile(512) + "\"/>\n"
            "     </consistentFidFiles>\n"
            "     <goodDataFidRecords count=\"5\"/>\n"
            "     <recordCountPerModality>\n"
            "          <iris\n"
            "               recordCount=\"7\"/>\n"
            "     </recordCountPerModality>\n"
            "     <recordCountPerInstance>\n"
            "          <iris>\n"
            "               <irisLeft\n"
            "                    recordCount=\"4\"/>\n"
            "               <irisRight\n"
            "                    recordCount=\"3\"/>\n"
            "          </iris>\n"
            "     </recordCountPerInstance>\n"
            "     <recordCountPerAlgorithm>\n"
            "          <iris>\n"
            "               <irisLeft>\n"
            "                    <cldIrisHalvekSdk\n"
            "                         recordCount=\"4\"/>\n"
            "               </irisLeft>\n"
            "               <irisRight>\n"
            "                    <cldIrisHalvekSdk\n"
            "                         recordCount=\"3\"/>\n"
            "               </irisRight>\n"
            "          </iris>\n"
            "     </recordCountPerAlgorithm>\n"
            "<existenceBins\n"
            "     bitOrder=\"cldIrisHalvekSdk_irisLeft cldIrisHalvekSdk_irisRight\">\n"
            "     <bin10\n          recordCount=\"2\"\n/>\n"
            "     <bin01\n          recordCount=\"1\"\n/>\n"
            "     <bin11\n          recordCount=\"2\"\n/>\n"
            "</existenceBins>\n"
            "</storage>\n"
            "</level5>\n");
  // The disk levels wrap each storage's own check.
  EXPECT_EQ(text.rfind("<validation>\n<level1 target=\"disk\">\n<storage id=\"unit\">\n<idFile path=", 0), 0u) << text;
  // File _128 holds the records with a single block: 4, 5 and 6 are the three valid ones, and 2 is
  // the invalid one.
  EXPECT_NE(between(text, "<level4", "</level4>")
                .find("     <status validCount=\"3\"\n             invalidCount=\"1\"/>\n</dataFile0>\n"),
            std::string::npos)
      << text;
  // Counting twice gives the same counts: each report starts from cleared records.
  EXPECT_EQ(report(5), text);
}

TEST_F(GalleryStatusReportTest, StoragesAreReportedInIdOrder) {
  // Created against the alphabet, so that the order in the report cannot come from the order of
  // creation.
  storage("zeta", {statusRightC});
  storage("alpha", {statusLeftC});
  const std::string text = report(5);
  for (const char* level : {"<level1", "<level4", "<level5"}) {
    const std::string part = between(text, level, "</level");
    EXPECT_LT(part.find("<storage id=\"alpha\">"), part.find("<storage id=\"zeta\">")) << level;
  }
}

// Every report is well-formed XML, also with a damaged entry listed and
// markup characters in the storage's name and paths.
TEST_F(GalleryStatusReportTest, EveryReportIsWellFormedXml) {
  // The shell's lookup returns 0 only if the tool is found; without it the test is skipped rather
  // than failed.
  if (std::system("command -v xmllint >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint missing";
  const auto wellFormed = [&](const std::string& textA, const std::string& nameA) {
    const std::string file = config.folder(nameA + ".xml");
    platform::testsupport::writeFile(file, textA);
    return std::system(("xmllint --noout '" + file + "' 2>/dev/null").c_str()) == 0;
  };
  enrol(faceTriple(hgmByte), {1, 2});
  enrol(faceTriple(hgmPyrByte), {2});
  ReopenableStorage& healthy = storage("healthy", {statusLeftC, statusRightC});
  store(healthy, 1, {statusLeftC, statusRightC});
  store(healthy, 2, {statusRightC});
  std::string text;
  // The range goes one past both ends of the valid intensities, because the error texts for 0 and
  // 6 have to be well-formed as well.
  for (int intensity = 0; intensity <= 6; ++intensity) {
    write(intensity, text);
    EXPECT_TRUE(wellFormed(text, "healthy" + std::to_string(intensity))) << text;
  }
  // The id holds an ampersand, a less-than sign and quotes, each of which would break an attribute
  // value if written unescaped. It also names the folder and data files, so the reported paths
  // carry the same characters.
  damagedStorage("a&b <\"c\">");
  for (int intensity = 1; intensity <= 5; ++intensity) {
    write(intensity, text);
    const auto open = text.find("     <entry");
    EXPECT_EQ(open != std::string::npos, intensity >= 4) << intensity;
    if (open != std::string::npos) {
      // Skipping 6 characters passes the five spaces and the opening bracket, so the name starts
      // at "entry" and runs up to the closing bracket. The same name must then occur in an end tag
      // further on.
      const std::string name = text.substr(open + 6, text.find('>', open) - open - 6);
      EXPECT_NE(text.find("</" + name + ">\n", open), std::string::npos) << text;
    }
    EXPECT_TRUE(wellFormed(text, "damaged" + std::to_string(intensity))) << text;
  }
  storageTriples.clear();
  EXPECT_FALSE(write(1, text));
  EXPECT_TRUE(wellFormed(text, "missing")) << text;
}

// Storage ids, and so the paths of their files, with C0 control bytes,
// Latin-1 bytes and a cut-off UTF-8 sequence: each such byte is reported as
// U+FFFD, and every report stays well-formed XML.
TEST_F(GalleryStatusReportTest, ControlAndLatinOneBytesInIdsAndPathsAreReplaced) {
  if (std::system("command -v xmllint >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint missing";
  // The id breaks down into three control bytes, two Latin-1 bytes and a lone first byte of a
  // two-byte UTF-8 sequence. A hex escape swallows all hex digits that follow it, so the
  // characters after each one have to be something else, as the dashes and letters here are.
  const std::string id = "c\x01\x1b\x1f-l\xe9\xff-u\xc3";
  damagedStorage(id);
  std::string text;
  for (int intensity = 1; intensity <= 5; ++intensity) {
    write(intensity, text);
    const std::string file = config.folder("hostile" + std::to_string(intensity) + ".xml");
    platform::testsupport::writeFile(file, text);
    EXPECT_EQ(std::system(("xmllint --noout '" + file + "'").c_str()), 0) << intensity;
    // One replacement character per bad byte makes 3 + 2 + 1 = 6 in the id. In a path the last
    // byte is followed by a slash or an underscore, which does not complete the sequence, so it is
    // replaced there too.
    const std::string shown = "c\uFFFD\uFFFD\uFFFD-l\uFFFD\uFFFD-u\uFFFD";
    EXPECT_NE(text.find("<storage id=\"" + shown + "\">"), std::string::npos) << intensity;
    if (intensity >= 2) {
      EXPECT_NE(text.find("/" + shown + "/" + shown + "_128.dat\""), std::string::npos) << intensity << text;
    }
  }
  storageTriples.clear();
  EXPECT_FALSE(write(1, text));
  const std::string file = config.folder("hostile-missing.xml");
  platform::testsupport::writeFile(file, text);
  EXPECT_EQ(std::system(("xmllint --noout '" + file + "'").c_str()), 0) << text;
}

// A matcher whose left-eye templates live in a memory stage and in storage
// "irisStore" on disk.
class MatcherGalleryStatusTest : public testing::Test {
 protected:
  // The storage description has to be written before the configuration that refers to it by path,
  // which is why the configuration sits behind a pointer and is made in the body rather than in
  // the initialiser list.
  MatcherGalleryStatusTest() {
    const std::string storage = files.path("storage.xml");
    platform::testsupport::writeFile(storage, gallerytest::leftEyeMemoryAndDiskStorage(50, files.path("gallery")));
    gallery = std::make_unique<gallerytest::GalleryConfiguration>(
        60, 16, 8, "TemplateStorageXml=" + storage + "\n" + gallerytest::diskGalleryLines());
  }
  // Each matcher opened in a test works on the same gallery folder, and the flag decides whether
  // it recovers what an earlier one left there.
  std::unique_ptr<wtcva::TemplateMatcherMultipass> open(bool recoverA) const {
    auto matcher = std::make_unique<wtcva::TemplateMatcherMultipass>();
    matcher->init(nullptr, "irisGallery", 0, recoverA);
    return matcher;
  }
  static void enrol(wtcva::TemplateMatcherMultipass& matcherA, KQuint64 personA) {
    // Seeding with the person's number gives each person a code of their own that is the same on
    // every run.
    std::mt19937_64 random(personA);
    const gallerytest::IrisCode code = gallerytest::randomIrisCode(random);
    std::unique_ptr<TemplateBlockImp> plain(TemplateBlockImp::createTemplateBlock(cldIrisHalvekSdk));
    plain->setData(code.data(), gallerytest::irisCodeSizeC, code.data(), gallerytest::irisCodeSizeC, false);
    IdRecordImp record;
    // The transaction id is the person's number plus 100, so person 2 is stored, and later
    // deleted, under the key (2, 102).
    record.setIdRecordKey(IdRecordKey(personA, personA + 100));
    record.addTemplateBlock(TemplateBlockIrisDecorator(plain.get(), false).transformIrisCode(), iris, irisLeft,
                            KQuint128(0, personA));
    matcherA.addIdRecord(&record, nullptr, false);
  }
  static std::string report(wtcva::TemplateMatcherMultipass& matcherA, int intensityA) {
    std::string text;
    EXPECT_TRUE(matcherA.galleryStatus(intensityA, text)) << text;
    return text;
  }

  platform::testsupport::TempDir files;
  std::unique_ptr<gallerytest::GalleryConfiguration> gallery;
};

TEST_F(MatcherGalleryStatusTest, ReportsTheEnrolledGalleryInMemoryAndOnDiskAndAgainAfterRecovery) {
  std::string before;
  {
    // The block destroys the first matcher before the recovering one is opened, so the second
    // report can rest only on what was left on disk.
    auto matcher = open(false);
    for (KQuint64 person : {1, 2, 3}) enrol(*matcher, person);
    // Deleting one of three leaves two, a count that both the memory stage and the disk storage
    // must show; a record removed from only one of them would be noticed below.
    ASSERT_TRUE(matcher->destroyIdRecord(IdRecordKey(2, 102)));
    before = report(*matcher, 5);
    EXPECT_EQ(between(before, "<stage", "/>\n"),
              "<stage\n\t modality=\"iris\"\n     instance=\"irisLeft\"\n     algorithm=\"cldIrisHalvekSdk\"\n"
              "     recordCount=\"2\"\n/>\n");
    EXPECT_EQ(between(before, "<existenceBins", "</level2>"),
              "<existenceBins\n     bitOrder=\"cldIrisHalvekSdk_irisLeft\">\n     <bin1\n          recordCount=\"2\"\n/>\n"
              "</existenceBins>\n</level2>");
    const std::string disk = between(before, "<level5", "</level5>");
    EXPECT_NE(disk.find("<storage id=\"irisStore\">\n     <inconsistentFidFiles count=\"0\">\n"), std::string::npos)
        << disk;
    EXPECT_NE(disk.find("     <goodDataFidRecords count=\"2\"/>\n"), std::string::npos) << disk;
    EXPECT_NE(disk.find("     <bin1\n          recordCount=\"2\"\n/>\n"), std::string::npos) << disk;
    // The closing quote in the search string is needed: it finds an attribute value that ends in
    // "invalid" and does not trip over the attribute name invalidCount.
    EXPECT_EQ(before.find("invalid\""), std::string::npos) << before;
  }
  auto recovered = open(true);
  // The whole text must be identical, paths and counts included, so recovery may neither lose a
  // record nor bring back the deleted one.
  EXPECT_EQ(report(*recovered, 5), before);
  std::string text = "earlier text";
  EXPECT_FALSE(recovered->galleryStatus(0, text));
  EXPECT_NE(text.find("invalid intensity"), std::string::npos);

  // Before init the call throws instead of returning false with an error text.
  wtcva::TemplateMatcherMultipass uninitialised;
  EXPECT_EQ(failureOf([&] { uninitialised.galleryStatus(1, text); }),
            "failed to report the gallery status, not initialized");
}

}  // namespace
