/*
 * Drives Adaptation from construction to the files a complete run writes. Workspace supplies a
 * configuration, an output and a temp folder and generated record files; a test collects these
 * with addTemplate, sets parameters and calls adaptation. The results are checked as an exact set
 * of file names and then loaded with the classes that read them, PromatSelector, SubspaceTransform
 * and FaceHGM. Other tests cover defaults, reading of the configuration block, numbering and
 * removal of temporary files, and the messages of refused runs.
 */
#include "framework/Adaptation.h"

#include "AdaptFixtures.h"
#include "ConfigFixture.h"
#include "EGM/PromatSelector.h"
#include "EGM/SubspaceTransform.h"
#include "FaceHGM/FaceHGM.h"
#include "core/CorvanaInformation.h"
#include "platform/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace {

namespace fs = std::filesystem;
using adapt_test::adaptationBlock;
using adapt_test::bytesOf;
using adapt_test::messageOf;
using adapt_test::Population;
using adapt_test::startsWith;
using adapt_test::stdoutOf;
using wtcva::Adaptation;
using platform::testsupport::TempDir;

// An adaptation whose folders lie in the test's own folder.
struct Workspace {
  explicit Workspace(const std::string& blocksA = "") : config(blocksA) {
    // Both folders must exist before make is called, since the folder setters throw for a missing
    // one.
    fs::create_directories(dir.path("out"));
    fs::create_directories(dir.path("tmp"));
  }
  std::unique_ptr<Adaptation> make() {
    auto adaptation = std::make_unique<Adaptation>();
    adaptation->setOutputDirectory(dir.path("out"));
    adaptation->setTempDirectory(dir.path("tmp"));
    return adaptation;
  }
  // A set makes the comparison independent of directory order, and comparing the whole set also
  // catches files that should not have been written.
  std::set<std::string> outputs() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path("out"))) names.insert(entry.path().filename().string());
    return names;
  }
  // countA record files; each holds one block per algorithm of algorithmsA.
  // tailA: bytes appended to every hgmPyrRaw block.
  std::vector<std::string> records(unsigned countA, const std::vector<wtidy::Algorithm>& algorithmsA,
                                   unsigned seedA = 1, unsigned tailA = 0) {
    // The seed goes into the population and the file names, so calls with different seeds do not
    // overwrite each other: seed 2 starts with rec2_0.tpl. A second call with the same seed writes
    // to the same paths again.
    Population population(seedA);
    std::vector<std::string> files;
    for (unsigned t = 0; t < countA; ++t) {
      std::vector<std::pair<wtidy::Algorithm, std::vector<unsigned char>>> blocks;
      for (wtidy::Algorithm algorithm : algorithmsA) {
        blocks.push_back({algorithm, bytesOf(population.next())});
        // With tailA 3 the block grows from 169 * 48 * 4 = 32448 to 32451 bytes, which no longer
        // divides by four.
        if (algorithm == wtidy::hgmPyrRaw) blocks.back().second.resize(blocks.back().second.size() + tailA, 0xFF);
      }
      files.push_back(dir.path("rec" + std::to_string(seedA) + "_" + std::to_string(t) + ".tpl"));
      adapt_test::faceRecord(blocks).write(files.back());
    }
    return files;
  }

  // Members are built in this order and destroyed in reverse, so the configuration is in place
  // before the folder is made and outlasts it. An adaptation declared after the workspace goes
  // first, while its temp folder still exists.
  gallerytest::ScopedConfiguration config;
  TempDir dir;
};

// The using declaration makes the inherited writer public, so its file layout can be tested
// without a run.
class PmnWriter : public Adaptation {
public:
  using Adaptation::writePmnMatrix;
};

TEST(Adaptation, ConstructorDefaultsAndParameterMap) {
  Workspace space;
  Adaptation adaptation;
  const std::string config = kqutl::CorvanaInformation::corvanaConfigDir();
  // The folder is appended without a separator, so the configuration directory has to end in one.
  EXPECT_EQ(adaptation.outputDirectory(), config + "Face/pm/adapted");
  EXPECT_EQ(adaptation.tempDirectory(), config + "Face/pm/adapted/temp");
  // The constructor has created the folder already; no setter was called.
  EXPECT_TRUE(fs::is_directory(adaptation.tempDirectory()));
  EXPECT_EQ(adaptation.algorithmMap(),
            (wtidy::AlgorithmMap{{wtidy::hgmRaw, wtcva::TemplateCreationTypeGalleryAndProbe},
                                 {wtidy::hgmPyrRaw, wtcva::TemplateCreationTypeGalleryAndProbe}}));
  // Pairs of parameter number and default value. Going by number rather than by name also pins the
  // numbering of the enum.
  const std::pair<int, int> defaults[] = {{1, 0},  {4, 1},   {9, 1},  {16, 0}, {17, 50}, {18, 61}, {23, 30},
                                          {24, 4}, {27, 20}, {29, 0}, {36, -6}, {38, 25}, {41, 3},  {42, 1}};
  for (const auto& [parameter, value] : defaults)
    EXPECT_EQ(adaptation.getAdaptationParameter(Adaptation::AdaptationParameter(parameter)), value) << parameter;
  // These parameters have no default, and reading one throws instead of adding an entry.
  for (int parameter : {10, 11, 12})
    EXPECT_TRUE(startsWith(
        messageOf([&] { adaptation.getAdaptationParameter(Adaptation::AdaptationParameter(parameter)); }),
        "\nkqxcp caught: paramter " + std::to_string(parameter) +
            "' does not exist in internal parameter map.\nin wtcva::Adaptation::getAdaptationParameter[6_0] @ "))
        << parameter;
  // Setting adds the missing entry, and a negative value is stored as given.
  adaptation.setAdaptationParameter(Adaptation::doPsmHgm, -7);
  EXPECT_EQ(adaptation.getAdaptationParameter(Adaptation::doPsmHgm), -7);
}

TEST(Adaptation, InitReadsTheBlockAndAMissingKeyFailsWrapped) {
  // adaptationBlock numbers the keys that are not overridden from 100 in list order. An overridden
  // key uses up no number: doHgmS is set to 0, so doHgmR after it gets 103 and doPsmHgm 108.
  Workspace space(adaptationBlock({{"doHgmS", 0}, {"eigenValueThreshold", -4}}, "fcExpansionLength"));
  Adaptation adaptation;
  const unsigned engine = 7;
  // The exception is caught here and not through messageOf, because the test also needs the error
  // code and the trailing line that names the function.
  try {
    adaptation.init(false, nullptr, nullptr, engine, true);
    FAIL() << "init without fcExpansionLength succeeded";
  } catch (const kqxcp::Exception& error) {
    const std::string message = error.getMessage();
    EXPECT_EQ(message.rfind("\nkqxcp caught: Initialization Exception Key not found: [ADAPTATION, fcExpansionLength]", 0),
              0u) << message;
    // The last such line names the outermost function, here init itself.
    EXPECT_TRUE(startsWith(message.substr(message.rfind("\nin ")), "\nin wtcva::Adaptation::init[] @ ")) << message;
    EXPECT_EQ(error.errorCode(), 11002u);
  }
  // The keys read before the missing one are stored; the one after it is not.
  EXPECT_EQ(adaptation.getAdaptationParameter(Adaptation::doHgmS), 0);
  EXPECT_EQ(adaptation.getAdaptationParameter(Adaptation::eigenValueThreshold), -4);
  EXPECT_EQ(adaptation.getAdaptationParameter(Adaptation::doPsmHgm), 108);
  EXPECT_EQ(adaptation.getAdaptationParameter(Adaptation::fc), 134);
  // The block holds 135 for this key, but it comes after the missing one, so the default 3
  // remains.
  EXPECT_EQ(adaptation.getAdaptationParameter(Adaptation::pmnDataTypeHgm), 3);
}

TEST(Adaptation, TemporaryFilesAreNumberedFromEachReset) {
  Workspace space;
  auto adaptation = space.make();
  // Four bytes are no usable graph; adding a record only writes it to a temporary file and does
  // not look into the block.
  const wtidy::IdRecordImp record = adapt_test::faceRecord({{wtidy::hgmRaw, {1, 2, 3, 4}}});
  for (int i = 0; i < 3; ++i) adaptation->addTemplate(record);
  const std::string tmp = space.dir.path("tmp") + "/tmp_";
  EXPECT_EQ(adaptation->templateFileNames(),
            (std::vector<std::string>{tmp + "0_adaptation.tpl", tmp + "1_adaptation.tpl", tmp + "2_adaptation.tpl"}));
  // With false the list is emptied and the numbering restarts, but the files stay on disk.
  adaptation->reset(false);
  EXPECT_TRUE(adaptation->templateFileNames().empty());
  EXPECT_TRUE(fs::exists(tmp + "2_adaptation.tpl"));
  // Numbering starts at 0 again, so this overwrites the file left from the first round.
  adaptation->addTemplate(record);
  EXPECT_EQ(adaptation->templateFileNames(), std::vector<std::string>{tmp + "0_adaptation.tpl"});
  adaptation->addTemplate(space.dir.path("missing.tpl"));  // not opened here
  // With true the listed temporary files are deleted as well. The entry whose file does not exist
  // does no harm, and files from before the earlier reset are no longer listed, so they stay.
  adaptation->reset(true);
  EXPECT_FALSE(fs::exists(tmp + "0_adaptation.tpl"));
  EXPECT_TRUE(fs::exists(tmp + "1_adaptation.tpl"));  // left by reset(false)
  adaptation->addTemplate(record);
  // This resets the unique_ptr, not the adaptation: the destructor runs and removes the temporary
  // files still listed.
  adaptation.reset();
  EXPECT_FALSE(fs::exists(tmp + "0_adaptation.tpl"));
}

TEST(Adaptation, FolderSettersProbeWithoutTouchingExistingFiles) {
  Workspace space;
  auto adaptation = space.make();
  // The setter tests whether the folder is writable, and a user's file of a likely probe name must
  // survive that unchanged.
  platform::testsupport::writeFile(space.dir.path("out/test.txt"), "keep me");
  adaptation->setOutputDirectory(space.dir.path("out"));
  EXPECT_EQ(platform::testsupport::readFile(space.dir.path("out/test.txt")), "keep me");
  // The probe also leaves no file of its own behind.
  EXPECT_EQ(space.outputs(), std::set<std::string>{"test.txt"});
  const std::string missing = space.dir.path("nowhere");
  EXPECT_TRUE(startsWith(messageOf([&] { adaptation->setOutputDirectory(missing); }),
                         "\nkqxcp caught: Output directory '" + missing + "' does not exist or is not writable."));
  EXPECT_EQ(messageOf([&] { adaptation->setTempDirectory(missing); }).find("\nkqxcp caught: Temp directory '"), 0u);
  // A refused folder changes nothing; the earlier ones stay in use.
  EXPECT_EQ(adaptation->outputDirectory(), space.dir.path("out"));
  EXPECT_EQ(adaptation->tempDirectory(), space.dir.path("tmp"));
  // addImage without engines fails instead of touching them.
  EXPECT_NE(messageOf([&] { adaptation->addImage(space.dir.path("x.png")); }).find("no face engines"),
            std::string::npos);
}

TEST(Adaptation, NormalisationMatrixFileLayout) {
  Workspace space;
  PmnWriter writer;
  const float values[2] = {1.5f, -2.0f};
  writer.writePmnMatrix(space.dir.path("m.pmn"), values, 2);
  const std::string bytes = platform::testsupport::readFile(space.dir.path("m.pmn"));
  // 3 bytes of tag, 4 of version, 4 of count and 2 * 4 of values give 19, with no padding after
  // the tag.
  ASSERT_EQ(bytes.size(), 19u);
  EXPECT_EQ(bytes.substr(0, 3), "PMN");
  // The length is passed because the literal contains zero bytes. E8 03 00 00 is 1000 and 02 00 00
  // 00 is 2, low byte first.
  EXPECT_EQ(bytes.substr(3, 8), std::string("\xE8\x03\0\0\x02\0\0\0", 8));
  // 1.5f is 3FC00000 and -2.0f is C0000000 in hexadecimal, stored low byte first.
  EXPECT_EQ(bytes.substr(11), std::string("\0\0\xC0\x3F\0\0\0\xC0", 8));
  // A second reading by Python, left out where the interpreter or its modules are absent. The < in
  // the format turns off alignment, so the count and values are expected directly after the tag.
  if (adapt_test::havePython()) {
    const std::string check = adapt_test::pythonCommand() +
                              " -c \"import struct,sys; d=open(sys.argv[1],'rb').read(); "
                              "assert struct.unpack('<3sII2f', d) == (b'PMN', 1000, 2, 1.5, -2.0)\" " +
                              space.dir.path("m.pmn");
    EXPECT_EQ(std::system(check.c_str()), 0);
  }
  EXPECT_NE(messageOf([&] { writer.writePmnMatrix(space.dir.path("no/m.pmn"), values, 2); }).find("Cannot open file: '"),
            std::string::npos);
}

// Constructor defaults: 120 files with hgmRaw, fHgmRaw and hgmPyrRaw blocks
// give exactly the five promat files, and the face module loads each. The
// pyramid blocks end in 3 bytes that are not a whole float (left out).
TEST(AdaptationRun, DefaultsWriteTheFivePromatFilesThatLoad) {
  Workspace space;
  auto adaptation = space.make();
  for (const std::string& file : space.records(120, {wtidy::hgmRaw, wtidy::fHgmRaw, wtidy::hgmPyrRaw}, 1, 3))
    adaptation->addTemplate(file);
  // messageOf stands outside, so an exception has to pass through stdoutOf to be seen here.
  EXPECT_EQ(messageOf([&] { stdoutOf([&] { adaptation->adaptation(); }); }), "<no exception>");
  EXPECT_EQ(space.outputs(), (std::set<std::string>{"pm_hgms.pmt", "pm_hgmr.pmt", "pm_fastHgms.pmt",
                                                    "pm_fastHgmr.pmt", "pm_hgmPyr.pmt"}));
  for (const char* name : {"pm_hgms.pmt", "pm_hgmr.pmt", "pm_fastHgms.pmt", "pm_fastHgmr.pmt"}) {
    kqegm::SubspaceTransform transform;
    transform.readProjMat(space.dir.path("out/") + name);
    EXPECT_EQ(transform.nTemplatesAtCalcTime(), 120u) << name;
  }
  // The engine reads the pyramid promats back as its one matrix set.
  try {
    RD::FaceHGM engine("", "none", "none", "none", false, "float");
    engine.readWhiteningMatrix(space.dir.path("out/pm_hgmPyr.pmt"));
    // The file must be taken as one whole set; unlike the four files above it is read by the
    // engine and not by SubspaceTransform.
    EXPECT_EQ(engine.adaptation.setCount(), 1);
  } catch (const char* text) {
    // messageOf catches only framework exceptions, so a thrown C string is caught here and its
    // text becomes the failure message.
    FAIL() << text;
  }
  // The selector parameters were absent; the run added them as 0.
  EXPECT_EQ(adaptation->getAdaptationParameter(Adaptation::doPsmHgm), 0);
}

// Every hgm output at once: selector, sfm, both promats, face classifier;
// the normalisation stage loads them into the face module's selector.
TEST(AdaptationRun, AllHgmOutputsAndTheirSelectorLoad) {
  Workspace space;
  auto adaptation = space.make();
  for (const std::string& file : space.records(110, {wtidy::hgmRaw})) adaptation->addTemplate(file);
  for (auto [parameter, value] : std::vector<std::pair<Adaptation::AdaptationParameter, int>>{
           {Adaptation::doPsmHgm, 1}, {Adaptation::doSfmHgm, 1}, {Adaptation::fc, 1}, {Adaptation::doPmnHgm, 1},
           {Adaptation::nHgmPsmEigenVecs, 20}})
    adaptation->setAdaptationParameter(parameter, value);
  stdoutOf([&] { adaptation->adaptation(); });
  // The fast and pyramid promats are on by default but do not appear, because these records hold
  // no such blocks.
  EXPECT_EQ(space.outputs(),
            (std::set<std::string>{"pm_hgm.psm", "pm_hgmsfm.pmt", "pm_hgmsfm.pmt_new.txt", "pm_hgms.pmt", "pm_hgmr.pmt",
                                   "pm_hgmfc.pmt", "RS_hgm_bit"}));
  kqegm::PromatSelector selector;
  const std::string out = space.dir.path("out/");
  selector.addPromat(out + "pm_hgm.psm", out + "pm_hgms.pmt", out + "pm_hgmr.pmt", out + "pm_hgmsfm.pmt", "");
  EXPECT_EQ(selector.nStdPromats(), 1u);
  EXPECT_TRUE(selector.useSfm());
  // 2 * 4 * 48 * 25 * 169 is 1622400, so the file has 1622420 bytes; 169 and 48 are the nodes and
  // the values per node.
  EXPECT_EQ(platform::testsupport::readFile(out + "pm_hgmfc.pmt").size(), 20u + 2u * 4 * 48 * 25 * 169);
}

// An sfm-only run needs no 100 hgm blocks and no covariance stage.
TEST(AdaptationRun, SfmOnlyRunFromFewHgmBlocks) {
  Workspace space;
  auto adaptation = space.make();
  // 60 hgm records and 40 of another algorithm make the 100 files a run demands, while only 60 hgm
  // blocks exist. The differing seeds keep the file names apart.
  std::vector<std::string> files = space.records(60, {wtidy::hgmRaw}, 1);
  for (const std::string& file : space.records(40, {wtidy::sta}, 2)) files.push_back(file);
  for (const std::string& file : files) adaptation->addTemplate(file);
  // The standard hgm promats are on by default and need 100 blocks, so both have to be switched
  // off for this run to pass.
  for (auto [parameter, value] : std::vector<std::pair<Adaptation::AdaptationParameter, int>>{
           {Adaptation::doSfmHgm, 1}, {Adaptation::doHgmS, 0}, {Adaptation::doHgmR, 0}})
    adaptation->setAdaptationParameter(parameter, value);
  stdoutOf([&] { adaptation->adaptation(); });
  EXPECT_EQ(space.outputs(), (std::set<std::string>{"pm_hgmsfm.pmt", "pm_hgmsfm.pmt_new.txt"}));
  kqegm::SubspaceTransform transform;
  transform.readSfmMat(space.dir.path("out/pm_hgmsfm.pmt"));
  // The count is that of the hgm blocks used, not of the 100 files.
  EXPECT_EQ(transform.nTemplatesSfm(), 60u);
  // With the standard promats asked for, 60 blocks are too few.
  adaptation->setAdaptationParameter(Adaptation::doHgmS, 1);
  EXPECT_TRUE(startsWith(messageOf([&] { stdoutOf([&] { adaptation->adaptation(); }); }),
                         "\nkqxcp caught: Too few valid hgm templates found for hgm projection matrix calculation (60). "
                         "At least 100 templates required."));
}

// 1500 collected files: the selector reads only the first 1000 (the rest
// are not records at all) and keeps 1000 rows.
TEST(AdaptationRun, SelectorUsesTheFirstThousandFiles) {
  Workspace space;
  auto adaptation = space.make();
  std::vector<std::string> files = space.records(1000, {wtidy::hgmRaw});
  platform::testsupport::writeFile(space.dir.path("junk.tpl"), "junk");
  // resize fills places 1000 to 1499 with the same junk path. Reading any of them would make the
  // run fail, so success shows that the selector stops in time.
  files.resize(1500, space.dir.path("junk.tpl"));
  for (const std::string& file : files) adaptation->addTemplate(file);
  for (auto [parameter, value] : std::vector<std::pair<Adaptation::AdaptationParameter, int>>{
           {Adaptation::doPsmHgm, 1}, {Adaptation::doHgmS, 0}, {Adaptation::doHgmR, 0},
           {Adaptation::nHgmPsmEigenVecs, 20}})
    adaptation->setAdaptationParameter(parameter, value);
  const std::string said = stdoutOf([&] { adaptation->adaptation(); });
  EXPECT_NE(said.find("\n1000 valid templates found.\n"), std::string::npos);
  EXPECT_EQ(space.outputs(), std::set<std::string>{"pm_hgm.psm"});
  kqegm::PromatSelector selector;
  selector.addPromat(space.dir.path("out/pm_hgm.psm"), "", "", "", "");
  EXPECT_EQ(selector.selectorMatrix(0)->nTemplates, 1000u);
  // 61 selected nodes of 48 values each give 2928 features, not the 8112 of all 169 nodes.
  EXPECT_EQ(selector.selectorMatrix(0)->nFeatures, 61u * 48);
}

TEST(AdaptationRun, RefusalsAndUnreadableInputs) {
  Workspace space;
  auto adaptation = space.make();
  // None of these files exists, yet the message is about their number: the count is checked before
  // a file is opened.
  for (int i = 0; i < 99; ++i) adaptation->addTemplate(space.dir.path("absent.tpl"));
  EXPECT_TRUE(startsWith(messageOf([&] { adaptation->adaptation(); }),
                         "\nkqxcp caught: Too few templates found for adaptation (99). At least 100 templates required."));
  std::vector<std::string> files = space.records(100, {wtidy::hgmRaw, wtidy::dicar});
  // Replaces the collected files, runs and returns the message. messageOf is the inner call here,
  // so the exception ends inside it and the text is handed out through the captured string.
  const auto runWith = [&](const std::vector<std::string>& filesA) {
    adaptation->reset(false);
    for (const std::string& file : filesA) adaptation->addTemplate(file);
    std::string message;
    stdoutOf([&] { message = messageOf([&] { adaptation->adaptation(); }); });
    return message;
  };
  // dicar in the first file: its count is checked whatever its flags.
  adaptation->setAdaptationParameter(Adaptation::doDicarS, 0);
  adaptation->setAdaptationParameter(Adaptation::doDicarR, 0);
  std::vector<std::string> fewDicar = files;
  // The last ten files lose their dicar block but keep an hgm block, so hgm still reaches 100 and
  // only dicar falls to 90. Seeds 190 to 199 give names that do not overwrite the original files.
  for (int i = 90; i < 100; ++i) fewDicar[i] = space.records(1, {wtidy::hgmRaw}, 100 + i)[0];
  EXPECT_NE(runWith(fewDicar).find("Too few valid dicar templates found for dicar projection matrix calculation (90)"),
            std::string::npos);

  std::vector<std::string> broken = files;
  // The bad file stands in the middle, so the first file, which decides what is checked, stays
  // intact.
  broken[50] = space.dir.path("absent.tpl");
  EXPECT_NE(runWith(broken).find("Cannot open file: '" + broken[50] + "'."), std::string::npos);
  platform::testsupport::writeFile(space.dir.path("foreign.tpl"), "not a record at all");
  broken[50] = space.dir.path("foreign.tpl");
  EXPECT_NE(runWith(broken).find("\nkqxcp caught: "), std::string::npos);
  // An empty list gives a record without a face block; the fingerprint added next makes it a
  // readable record that lacks only the face part.
  wtidy::IdRecordImp fingerOnly = adapt_test::faceRecord({});
  fingerOnly.addTemplateBlock(adapt_test::block(wtidy::rqf, {1, 2}).release(), wtidy::fingerprint,
                              wtidy::fingerRightThumb, {0, 1});
  fingerOnly.write(space.dir.path("finger.tpl"));
  broken[50] = space.dir.path("finger.tpl");
  EXPECT_NE(runWith(broken).find("BioRecord not found"), std::string::npos);

  // An output folder that went away: the first writer names its file.
  adaptation->setOutputDirectory(space.dir.path("out"));
  fs::remove_all(space.dir.path("out"));
  adaptation->setAdaptationParameter(Adaptation::doDicarS, 1);
  // dicar output is now asked for too, but the hgm promats are written first, so their file is the
  // one named.
  EXPECT_NE(runWith(files).find("Opening file " + space.dir.path("out") + "/pm_hgms.pmt failed! "),
            std::string::npos);
}

}  // namespace
