// The saving commands: init texts, golden comma-separated files, image files
// in the nine formats read back by our readers and outside tools, repeated
// and generated names, and generated names from several engines at once.
#include "Command/CommandData.h"
#include "Command/SavingCommands.h"
#include "CommandTestSupport.h"

#include "CvaImage/ByteImage.h"
#include "CvaImage/Geometry.h"
#include "CvaImage/IOImage.h"
#include "core/Exception.h"
#include "core/FilePath.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <thread>
#include <unistd.h>

namespace kqcmd::testing {
namespace {

namespace fs = std::filesystem;

// Works on the caller's registry because SaveImage makes its folder during init and needs the
// result path set beforehand. The texts add up in that registry, so the caller clears them between
// two calls.
template <class C>
std::string initErrors(CommandData& dataA, std::initializer_list<std::pair<std::string, std::string>> pairsA) {
  C command(&dataA);
  Attributes attributes(pairsA);
  command.init(attributes.get());
  return dataA.getErrorString();
}

// A registry whose result directory is a fresh folder.
struct SavingSetup {
  SavingSetup() { data.getResultPath()->setBasePath(dir.path().string()); }
  // Registers a 7 x 5 image with id 4711, grey for one channel and colour for another count. The
  // registry takes over the image, and using an id again replaces the earlier entry.
  void addImage(const std::string& idA, const char* nameA, unsigned channelsA = 1) {
    auto image = std::make_unique<wtimg::ByteImage>(7, 5, channelsA == 1 ? 0 : 1, 4711, nullptr, wtimg::unitNone, 0, 0);
    // The product is cut to a byte, so byte 7 becomes 259 - 256 = 3. The uneven pattern makes
    // shifted or swapped bytes visible when a file is read back, which a flat image would not.
    for (std::size_t i = 0; i < image->byteCount(); ++i) image->bytePixelPtr()[i] = std::uint8_t(i * 37);
    data.addImage(idA, image.release(), nameA, "", 0, 0);
  }
  // Makes a command that must pass init without complaint. The attributes end with this function,
  // so execute works from what init has taken out of them. The command points at the registry of
  // this setup and must not outlive it.
  template <class C>
  std::unique_ptr<C> command(std::initializer_list<std::pair<std::string, std::string>> pairsA) {
    auto made = std::make_unique<C>(&data);
    Attributes attributes(pairsA);
    made->init(attributes.get());
    EXPECT_EQ(data.getErrorString(), "");
    return made;
  }

  // Declared before the registry, so the folder is made first and removed last, after the registry
  // has gone.
  TempDir dir;
  CommandData data;
};

TEST(SavingCommands, InitTexts) {
  CommandData data;
  TempDir dir;
  data.getResultPath()->setBasePath(dir.path().string());
  EXPECT_EQ(initErrors<SaveRoi>(data, {{"colour", "1"}}),
            "SaveRoi::init(...)\n\terror message    :\n\tunknown parameter: colour\n\troiId unspecified.\n"
            "\tfilename unspecified.\n\tbyImageId unspecified.\n");
  data.clearErrorString();
  // The prefix and the two later parts are checked separately, which leaves open what stands
  // between them, such as the rest of the complaint about the unknown point name.
  const std::string pointsText = initErrors<SaveFacialFeaturePoints>(data, {{"pointsToSave", "nose"}});
  EXPECT_EQ(pointsText.rfind("SaveFacialFeaturePoints::init(...)\n\terror message    :\n", 0), 0u) << pointsText;
  EXPECT_NE(data.getErrorString().find("unknown point name: nose"), std::string::npos);
  EXPECT_NE(data.getErrorString().find("\tfacialFeaturePointsId unspecified.\n\tfilename unspecified.\n"
                                       "\tno valid pointsToSave specified.\n\tbyImageId unspecified.\n"),
            std::string::npos);
  data.clearErrorString();
  EXPECT_EQ(initErrors<SaveImage>(data, {{"imageType", "jpeg"}}),
            "SaveImage::init(...)\n\terror message    :\n\tParameter 'imageId' not specified.\n"
            "\tParameter 'path' not specified.\n\tParameter 'imageType' not supported : jpeg\nSupported Types are : \n"
            "bmp, gif, jp2, jpg, pgm, png, pnm, ppn, tif, ");
  data.clearErrorString();
  EXPECT_EQ(initErrors<SaveImage>(data, {{"imageId", "a"}, {"path", "out"}, {"imageType", "png"}}), "");
  EXPECT_TRUE(fs::is_directory(dir.path() / "out")) << "init creates the folder";
  // The accepted name for the PPM format is "ppn"; "ppm" is unknown here and gives -1, the value
  // for an unsupported type.
  EXPECT_EQ(SaveImage::formatCode("ppn"), kqioi::IOImage::uicPpmC);
  EXPECT_EQ(SaveImage::formatCode("ppm"), -1);
}

// Init appends the header line and each execute appends one row, so running the same command setup
// twice must give the whole block twice. A writer that truncated the file, or wrote its header
// once per file, would fail here.
TEST(SavingCommands, RegionAndPointFilesAreGolden) {
  SavingSetup setup;
  setup.addImage("b", "/photos/b.x.png");
  setup.data.addRoi("roi", Owned<wtimg::Roi>(new wtimg::Roi(10, 20, 100, 120)));
  auto points = new wtimg::FacialFeaturePoints;
  points->setPoint(wtimg::FacialFeaturePoints::leftEyeCenterC, {320, 192});
  points->setPoint(wtimg::FacialFeaturePoints::rightEyeCenterC, {-4, 7});
  setup.data.addFacialFeaturePoints("pts", Owned<wtimg::FacialFeaturePoints>(points));
  for (int parse = 0; parse < 2; ++parse) {
    // In the first round "img" is not registered yet when init runs, which shows that the image is
    // looked up by execute.
    auto roi = setup.command<SaveRoi>({{"byImageId", "img"}, {"filename", "rois.csv"}, {"roiId", "roi"}});
    setup.addImage("img", "C:\\data\\a.jpg");
    EXPECT_EQ(roi->execute(), 1.0f);
    // Replaces the image between two runs of one command. The rows read a and b.x: the folder is
    // dropped with either kind of slash, and just the last extension is cut.
    setup.addImage("img", "/photos/b.x.png");
    EXPECT_EQ(roi->execute(), 1.0f);
    // The columns follow the order of pointsToSave, not the order in which the points were set,
    // and the blank after the comma is ignored.
    auto pts = setup.command<SaveFacialFeaturePoints>({{"byImageId", "b"},
                                                       {"filename", "points.csv"},
                                                       {"facialFeaturePointsId", "pts"},
                                                       {"pointsToSave", "rightEyeCenter, leftEyeCenter"}});
    EXPECT_EQ(pts->execute(), 1.0f);
  }
  const std::string rois = "imageId,left,top,width,height\na,10,20,100,120\nb.x,10,20,100,120\n";
  EXPECT_EQ(readFile(setup.dir.file("rois.csv")), rois + rois) << "one header per parse";
  const std::string pointLines = "imageId,rightEyeCenter.x,rightEyeCenter.y,leftEyeCenter.x,leftEyeCenter.y\n"
                                 "b.x,-4,7,320,192\n";
  EXPECT_EQ(readFile(setup.dir.file("points.csv")), pointLines + pointLines);

  // A region with a negative left, and an image without name: its id.
  auto image = std::make_unique<wtimg::ByteImage>(3, 3, 0, 4711, nullptr, wtimg::unitNone, 0, 0);
  setup.data.addImage("c", image.release(), nullptr, nullptr, 0, 0);
  setup.data.addRoi("left", Owned<wtimg::Roi>(new wtimg::Roi(-5, 2, 3, 4)));
  auto roiC = setup.command<SaveRoi>({{"byImageId", "c"}, {"filename", "neg.csv"}, {"roiId", "left"}});
  roiC->execute();
  EXPECT_EQ(readFile(setup.dir.file("neg.csv")), "imageId,left,top,width,height\n4711,-5,2,3,4\n");
}

// Leaves mouthCenter unset while leftEyeCenter is set. The points have to be checked before a row
// is begun, or the file would keep half a row with the first point in it.
TEST(SavingCommands, UndefinedPointFailsBeforeTheFileIsTouched) {
  SavingSetup setup;
  setup.addImage("a", "a.jpg");
  auto points = new wtimg::FacialFeaturePoints;
  points->setPoint(wtimg::FacialFeaturePoints::leftEyeCenterC, {1, 2});
  setup.data.addFacialFeaturePoints("pts", Owned<wtimg::FacialFeaturePoints>(points));
  auto save = setup.command<SaveFacialFeaturePoints>({{"byImageId", "a"},
                                                      {"filename", "points.csv"},
                                                      {"facialFeaturePointsId", "pts"},
                                                      {"pointsToSave", "leftEyeCenter,mouthCenter"}});
  // Read after init and before execute, so it holds the header alone and serves as the state the
  // failed run must leave unchanged.
  const std::string header = readFile(setup.dir.file("points.csv"));
  ChannelRecorder errors(kqntc::error);
  std::string text;
  try {
    save->execute();
  } catch (const kqxcp::Exception& e) {
    text = e.getMessage();
  }
  EXPECT_NE(text.find("facialFeaturePointsId: pts\nAt least one point of selected points to save (" +
                      std::to_string(wtimg::FacialFeaturePoints::mouthCenterC) + ") not defined.\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(readFile(setup.dir.file("points.csv")), header);
  EXPECT_EQ(errors.count("SaveFacialFeaturePoints::execute() : \nkqxcp::Exception caught!\n\n"), 1u);
}

// Covers both ways of naming: with byImageId the file takes the name of that image and a counter
// on repeats, without it the name is generated.
TEST(SavingCommands, RepeatedAndGeneratedImageNames) {
  SavingSetup setup;
  setup.addImage("x", "in/x.bmp");
  setup.addImage("y", "y.bmp");
  auto saveX = setup.command<SaveImage>({{"imageId", "x"}, {"byImageId", "x"}, {"path", "out"}, {"imageType", "png"}});
  auto saveY = setup.command<SaveImage>({{"imageId", "y"}, {"byImageId", "y"}, {"path", "out"}, {"imageType", "png"}});
  // The first save uses the plain name and the repeats add a number, which gives x.png, x_1.png
  // and x_2.png.
  for (int i = 0; i < 3; ++i) saveX->execute();
  for (const char* name : {"x.png", "x_1.png", "x_2.png"}) EXPECT_TRUE(fs::exists(setup.dir.path() / "out" / name)) << name;
  // A save under another name in between ends the run of repeats for x, although a different
  // command makes it. The file x.png is then removed so that its return proves the name started
  // afresh; a counter kept per name would have written x_3.png.
  saveY->execute();
  fs::remove(setup.dir.path() / "out" / "x.png");
  saveX->execute();
  EXPECT_TRUE(fs::exists(setup.dir.path() / "out" / "x.png")) << "the repeat counter follows the last name only";
  EXPECT_FALSE(fs::exists(setup.dir.path() / "out" / "x_3.png"));

  ::setenv("Computername", "HOST", 1);
  auto generated = setup.command<SaveImage>({{"imageId", "x"}, {"path", "gen"}, {"imageType", "png"}});
  generated->execute();
  generated->execute();
  ::unsetenv("Computername");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(setup.dir.path() / "gen")) names.push_back(entry.path().filename());
  // A directory is listed in no fixed order. The numbers are padded to nine digits, so sorting the
  // names as text also sorts them by number.
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), 2u);
  char pid[32];
  // Pads the process id to at least five digits; a longer id is written in full.
  std::snprintf(pid, sizeof pid, "%05d", int(getpid()));
  const std::string head = std::string("HOST_") + pid + "_";
  // HOST_<pid>_<9 digits>.png; returns the number, -1 when the name differs.
  const auto numberOf = [&](const std::string& nameA) -> long {
    // The length is tested first, which keeps the substr calls within the name: the prefix, nine
    // digits and the four characters of ".png".
    if (nameA.size() != head.size() + 9 + 4 || nameA.rfind(head, 0) != 0 || nameA.substr(nameA.size() - 4) != ".png")
      return -1;
    const std::string digits = nameA.substr(head.size(), 9);
    if (digits.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::stol(digits);
  };
  ASSERT_GE(numberOf(names[0]), 0) << names[0];
  // The start of the count is not assumed; what is checked is that two saves in a row differ by
  // one.
  EXPECT_EQ(numberOf(names[1]), numberOf(names[0]) + 1) << names[1];
  EXPECT_EQ(saving::generatedName(0).substr(0, saving::computerName().size() + 1), saving::computerName() + "_");

}

// Every way of writing nothing fails execute, with the error channel's line
// and the cause in the exception: the writer refusing the image, an unknown
// image id, and a folder that cannot be made (a file stands in its way).
TEST(SavingCommands, ImageThatIsNotWrittenFailsExecute) {
  SavingSetup setup;
  setup.addImage("rgb", "rgb.png", 3);
  setup.addImage("grey", "grey.png", 1);
  // A plain file under this name makes it impossible to create the folder blocked/inner.
  setup.dir.write("blocked", "a file, not a folder");
  struct Case {
    const char* name;
    const char* imageId;
    const char* path;
    const char* type;
    const char* cause;
  };
  // The causes are searched for as parts of the message, so the lines around them may change
  // without breaking the test.
  const Case cases[] = {
      {"colour as pgm", "rgb", "out", "pgm", "the image was not written: Error Writing To Specified Image Format"},
      {"unknown image id", "nobody", "out", "png", "nobody"},
      {"folder that cannot be made", "grey", "blocked/inner", "png", "cannot open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The helper expects init to pass, so an unknown image id and a folder that cannot be made
    // both have to surface in execute.
    auto save = setup.command<SaveImage>({{"imageId", c.imageId}, {"byImageId", "grey"}, {"path", c.path}, {"imageType", c.type}});
    ChannelRecorder errors(kqntc::error);
    // A value no message would equal, so that a run without an exception can be told from one with
    // an empty text.
    std::string text = "<no exception>";
    try {
      save->execute();
    } catch (const kqxcp::Exception& e) {
      text = e.getMessage();
    }
    EXPECT_NE(text, "<no exception>");
    EXPECT_NE(text.find(c.cause), std::string::npos) << text;
    EXPECT_EQ(errors.count("SaveImage::execute() :"), 1u);
  }
  // A refused image must not leave a file behind either, not even an empty one.
  EXPECT_FALSE(fs::exists(setup.dir.path() / "out" / "rgb.pgm"));
  EXPECT_FALSE(fs::exists(setup.dir.path() / "out" / "grey.png"));
}

// An absolute folder is taken as it stands, a relative one below the result
// folder, and without a result folder below the working folder; a folder that
// cannot be made fails execute instead of being made somewhere else.
TEST(SavingCommands, AbsoluteAndRelativeFolders) {
  SavingSetup setup;
  setup.addImage("grey", "grey.png", 1);
  TempDir elsewhere;
  const std::string absolute = elsewhere.file("abs/inner") + "/";
  auto saveAbsolute = setup.command<SaveImage>({{"imageId", "grey"}, {"byImageId", "grey"}, {"path", absolute}, {"imageType", "png"}});
  saveAbsolute->execute();
  EXPECT_TRUE(fs::exists(elsewhere.path() / "abs" / "inner" / "grey.png"));
  // With the root stripped, /a/b would become a/b below the result folder; this is where the file
  // would land if the absolute path were merely appended.
  EXPECT_FALSE(fs::exists(setup.dir.path() / elsewhere.path().relative_path()))
      << "an absolute folder is not made below the result folder";

  auto saveRelative = setup.command<SaveImage>({{"imageId", "grey"}, {"byImageId", "grey"}, {"path", "rel/inner"}, {"imageType", "png"}});
  saveRelative->execute();
  EXPECT_TRUE(fs::exists(setup.dir.path() / "rel" / "inner" / "grey.png"));

  // The working folder belongs to the whole process. It has to be restored before the temporary
  // folder is removed at the end of the test, or later code would run in a folder that is gone.
  const fs::path before = fs::current_path();
  TempDir working;
  fs::current_path(working.path());
  {
    // A registry without a result path, which makes the relative path count from the working
    // folder.
    CommandData data;
    auto image = std::make_unique<wtimg::ByteImage>(7, 5, 0, 4711, nullptr, wtimg::unitNone, 0, 0);
    data.addImage("grey", image.release(), "grey.png", "", 0, 0);
    SaveImage save(&data);
    Attributes attributes({{"imageId", "grey"}, {"byImageId", "grey"}, {"path", "work"}, {"imageType", "png"}});
    save.init(attributes.get());
    save.execute();
  }
  fs::current_path(before);
  EXPECT_TRUE(fs::exists(working.path() / "work" / "grey.png"));

  // The proc file system takes no new folders, not even from a privileged user, so these paths
  // fail on whatever account runs the test.
  for (const char* unmakeable : {"/proc/x/", "/proc/self/nofolder/inner"}) {
    SCOPED_TRACE(unmakeable);
    auto save = setup.command<SaveImage>({{"imageId", "grey"}, {"byImageId", "grey"}, {"path", unmakeable}, {"imageType", "png"}});
    ChannelRecorder errors(kqntc::error);
    EXPECT_THROW(save->execute(), kqxcp::Exception);
    EXPECT_FALSE(fs::exists(setup.dir.path() / "proc"));
  }
}

TEST(SavingCommands, NineFormatsReadBackAndPassOutsideTools) {
  SavingSetup setup;
  setup.addImage("grey", "grey.jpg", 1);
  setup.addImage("colour", "colour.jpg", 3);
  const char* types[] = {"jpg", "pgm", "ppn", "pnm", "tif", "png", "bmp", "gif", "jp2"};
  for (const char* id : {"grey", "colour"}) {
    for (const char* type : types) {
      // PGM holds grey values only, and the writer refuses colour for it, as tested above.
      if (std::string(id) == "colour" && std::string(type) == "pgm") continue;
      auto save = setup.command<SaveImage>({{"imageId", id}, {"byImageId", id}, {"path", "nine"}, {"imageType", type}});
      ChannelRecorder errors(kqntc::error);
      save->execute();
      EXPECT_TRUE(errors.messages().empty()) << id << " " << type;
      const std::string file = setup.dir.file(std::string("nine/") + id + "." + type);
      const std::unique_ptr<wtimg::Image> back(kqioi::IOImageFactory::createFromFile(file));
      const wtimg::Image& original = *setup.data.getConstImageById(id);
      ASSERT_EQ(back->width(), original.width()) << file;
      // JPEG and JPEG 2000 files are not expected to match to the byte, and GIF has to reduce
      // colour to a palette. In the other cases the pixels must come back exactly.
      const bool lossless = std::string(type) != "jpg" && std::string(type) != "jp2" &&
                            !(std::string(type) == "gif" && std::string(id) == "colour");
      // A reader may return another channel layout than the one saved. The byte comparison makes
      // sense just for equal layouts, so such files are checked for width alone.
      if (lossless && back->channels() == original.channels()) {
        EXPECT_TRUE(std::equal(original.bytePixelPtr(), original.bytePixelPtr() + original.byteCount(),
                               back->bytePixelPtr()))
            << file;
      }
    }
  }
  // Skipping comes last on purpose of order: the checks with our own readers have already run when
  // an outside tool turns out to be missing.
  if (std::system("command -v pngcheck >/dev/null && command -v djpeg >/dev/null") != 0)
    GTEST_SKIP() << "pngcheck or djpeg (libjpeg-turbo-progs) missing";
  for (const char* id : {"grey", "colour"}) {
    EXPECT_EQ(std::system(("pngcheck -q " + setup.dir.file(std::string("nine/") + id + ".png") + " >/dev/null").c_str()), 0);
    EXPECT_EQ(std::system(("djpeg " + setup.dir.file(std::string("nine/") + id + ".jpg") + " >/dev/null").c_str()), 0);
  }
}

// Eight engines, each with its own registry and command, save at once with
// generated names: every name is distinct and every file is written.
TEST(SavingCommands, EnginesOnThreadsGenerateDistinctNames) {
  TempDir dir;
  constexpr int enginesC = 8;
  constexpr int savesC = 20;
  std::vector<std::thread> threads;
  for (int e = 0; e < enginesC; ++e) {
    // Each thread builds its own registry and commands and shares nothing but the folder path. An
    // exception that left this function would end the whole process, not just the test.
    threads.emplace_back([&dir] {
      CommandData data;
      data.getResultPath()->setBasePath(dir.path().string());
      data.addImage("img", new wtimg::ByteImage(4, 4, 0, 1, nullptr, wtimg::unitNone, 0, 0), "same.png", "", 0, 0);
      SaveImage generated(&data);
      Attributes attributes{{"imageId", "img"}, {"path", "threads"}, {"imageType", "pgm"}};
      generated.init(attributes.get());
      // Uses the same image name on all threads, so all of them compete for same.pgm and its
      // numbered successors in one folder. Two threads settling on one name would overwrite a
      // file.
      SaveImage named(&data);
      Attributes namedAttributes{{"imageId", "img"}, {"byImageId", "img"}, {"path", "threads"}, {"imageType", "pgm"}};
      named.init(namedAttributes.get());
      for (int i = 0; i < savesC; ++i) {
        generated.execute();
        named.execute();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path() / "threads")) names.insert(entry.path().filename());
  // Two commands times 8 threads times 20 saves make 320 files. A name used twice leaves one file
  // where two were saved, so the count falls short.
  EXPECT_EQ(names.size(), std::size_t(2 * enginesC * savesC));
}

}  // namespace
}  // namespace kqcmd::testing
