// The image creators: init texts, canvases, derived file names and JPEG
// reading checked against libjpeg's djpeg.
#include "Command/CommandData.h"
#include "Command/ImageCreators.h"
#include "Command/ImageStruct.h"
#include "CommandTestSupport.h"
#include "platform/testsupport.h"

#include "CvaImage/ByteImage.h"
#include "CvaImage/IOImage.h"
#include "core/Exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace kqcmd::testing {
namespace {

// Runs only the init step of command C on a registry of its own and returns the text that init
// left there. Init reports bad attributes by collecting text, not by throwing, so an empty result
// means the attributes were accepted. The fresh registry per call matters because texts add up in
// it, and one case would otherwise show up in the next.
template <class C>
std::string initErrors(std::initializer_list<std::pair<std::string, std::string>> pairsA) {
  CommandData data;
  C command(&data);
  Attributes attributes(pairsA);
  command.init(attributes.get());
  return data.getErrorString();
}

// The whole text is compared, so the order of the complaints counts as well: unknown parameters
// come first, then the missing imageId, then the type. The cases mark the edges of grayValue: -1
// and 255 pass, -2 and 256 do not.
TEST(CreateImage, InitTexts) {
  const std::string head = "CreateImage::init()\n\terr msg:\n";
  const struct {
    // An initializer_list only points at its elements. The braces of the table initialise this
    // member directly, so the elements live as long as the table, and passing the list by value to
    // initErrors copies no strings.
    std::initializer_list<std::pair<std::string, std::string>> attributes;
    std::string errors;
  } cases[] = {
      {{{"imageId", "a"}, {"type", "gray"}, {"width", "4"}, {"height", "3"}, {"grayValue", "255"}}, ""},
      {{{"imageId", "a"}, {"type", "rgb"}, {"width", "4"}, {"height", "3"}, {"grayValue", "-1"}}, ""},
      {{{"imageId", "a"}, {"type", "gray"}, {"width", "4"}, {"height", "3"}, {"grayValue", "256"}},
       head + "\tgrayValue invalid\n"},
      {{{"imageId", "a"}, {"type", "gray"}, {"width", "4"}, {"height", "3"}, {"grayValue", "-2"}},
       head + "\tgrayValue invalid\n"},
      {{{"type", "GRAY"}, {"width", "4"}, {"height", "3"}, {"depth", "8"}},
       head + "\tunknown parameter: depth\n\timageId unspecified.\n\tunknown type: GRAY\nuse 'gray' or 'rgb'"},
      {{{"imageId", "a"}, {"width", "4"}, {"height", "3"}}, head + "\ttype unspecified (gray,rgb).\n"},
      {{{"imageId", "a"}, {"type", "gray"}, {"width", "0"}, {"height", "-3"}},
       head + "\twidth 0 invalid (must be > 0).\n\theight -3 invalid (must be > 0).\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(initErrors<CreateImage>(c.attributes), c.errors);
}

// The image pointers are borrowed from the registry. A canvas made with a grayValue carries id 0,
// one made without it carries the id with all 64 bits set, and for the latter the test makes no
// claim about the pixel values.
TEST(CreateImage, FilledAndUnfilledCanvases) {
  CommandData data;
  CreateImage filled(&data);
  Attributes grey{{"imageId", "a"}, {"type", "gray"}, {"width", "4"}, {"height", "3"}, {"grayValue", "255"}};
  filled.init(grey.get());
  EXPECT_EQ(filled.execute(), 1.0f);
  const wtimg::Image* a = data.getConstImageById("a");
  ASSERT_EQ(a->width(), 4u);
  ASSERT_EQ(a->height(), 3u);
  EXPECT_EQ(a->channelsPerPixel(), 1u);
  EXPECT_EQ(a->id(), 0u);
  // One channel at 4 x 3 gives 12 bytes, read here as one run without gaps between the rows.
  for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(a->bytePixelPtr()[i], 255) << i;
  EXPECT_EQ(data.getImageMapById("a")->imageName(), "");

  CreateImage colour(&data);
  Attributes rgb{{"imageId", "b"}, {"type", "rgb"}, {"width", "2"}, {"height", "2"}};
  colour.init(rgb.get());
  colour.execute();
  const wtimg::Image* b = data.getConstImageById("b");
  EXPECT_EQ(b->channelsPerPixel(), 3u);
  EXPECT_EQ(b->id(), ~std::uint64_t(0));

  // Destroy takes its own attributes and finds the image by the imageId in them. A later lookup
  // then throws instead of returning null.
  Attributes destroy{{"imageId", "a"}};
  filled.destroy(destroy.get());
  EXPECT_THROW(data.getConstImageById("a"), kqxcp::Exception);
}

// A complaint from init does not make the command unusable, so execute has to check the type and
// the size again and throw. The expected texts hold the wrapper line followed by the cause, and
// the size is printed signed, as -4 x 3.
TEST(CreateImage, FailuresAreWrapped) {
  CommandData data;
  CreateImage command(&data);
  Attributes attributes{{"imageId", "a"}, {"type", "grey"}, {"width", "4"}, {"height", "3"}};
  command.init(attributes.get());
  EXPECT_EQ(thrownText([&] { command.execute(); }, true), "kqxcp caught!\nunknown type: grey\nuse 'gray' or 'rgb'\n");
  CreateImage empty(&data);
  Attributes none{{"imageId", "a"}, {"type", "gray"}, {"width", "-4"}, {"height", "3"}};
  empty.init(none.get());
  EXPECT_EQ(thrownText([&] { empty.execute(); }, true), "kqxcp caught!\nimage size -4 x 3 invalid");
}

TEST(CreateImageFromFile, InitTexts) {
  const std::string head = "CreateImageFromFile::init(...)\n\terror message    :\n";
  EXPECT_EQ(initErrors<CreateImageFromFile>({{"imageId", "a"}, {"byFilename", "/x.png"}}), "");
  // Naming both sources gives three complaints, not one: byImageId also asks for path and
  // fileExtension, because the file name is put together from them.
  EXPECT_EQ(initErrors<CreateImageFromFile>({{"imageId", "a"}, {"byFilename", "/x.png"}, {"byImageId", "b"}}),
            head + "\tOnly one of the attributes 'byImageId','byFileNameM' allowed.\n"
                   "\tfileExtension unspecified.\n\tpath unspecified.\n");
  EXPECT_EQ(initErrors<CreateImageFromFile>({{"colour", "red"}}),
            head + "\tunknown parameter: colour\n\timageId unspecified.\n"
                   "\tOne of the attributes 'byImageId','byFileNameM' needed.\n");
}

// The file to read is path, base name and fileExtension joined. For "src" the base name comes from
// the registered name, so D:/in/face01.jpg leads to face01.png in the folder; "bare" has no name,
// so its id 7 leads to 7.png.
TEST(CreateImageFromFile, NameDerivedFromARegisteredImage) {
  TempDir dir;
  std::unique_ptr<wtimg::Image> face(
      new wtimg::ByteImage(3, 2, 0, 7, nullptr, wtimg::unitNone, 0, 0));
  ASSERT_TRUE(kqioi::IOImage(*face).writeToFileUIC(dir.file("face01.png"), kqioi::IOImage::uicPngC, nullptr));
  ASSERT_TRUE(kqioi::IOImage(*face).writeToFileUIC(dir.file("7.png"), kqioi::IOImage::uicPngC, nullptr));
  CommandData data;
  // The registry takes over the image it is given, so each entry gets a copy while the unique_ptr
  // keeps the original.
  data.addImage("src", face->deepCopy(), "D:/in/face01.jpg", "set", 0, 0);
  data.addImage("bare", face->deepCopy(), nullptr, nullptr, 0, 0);
  for (const std::string source : {"src", "bare"}) {
    CreateImageFromFile command(&data);
    Attributes attributes{{"imageId", "mask"}, {"byImageId", source}, {"path", dir.path().string()},
                          {"fileExtension", ".png"}};
    command.init(attributes.get());
    ASSERT_EQ(data.nErrors(), 0u);
    EXPECT_EQ(command.execute(), 1.0f) << source;
    EXPECT_EQ(data.getConstImageById("mask")->width(), 3u);
    EXPECT_EQ(data.getImageMapById("mask")->imageName(), "");
    // Removed so that the second round starts without a mask; otherwise the checks on "mask" could
    // be met by the image from the first round.
    data.destroyImage("mask");
  }
}

TEST(CreateImageFromFile, UnreadableFileIsAnIoFailureOnTheErrorChannel) {
  TempDir dir;
  const std::string broken = dir.write("broken.jpg", "not an image");
  CommandData data;
  CreateImageFromFile command(&data);
  Attributes attributes{{"imageId", "a"}, {"byFilename", broken}};
  command.init(attributes.get());
  // Set up after init, so it records what execute reports and nothing from before.
  ChannelRecorder errors(kqntc::error);
  // Proves that the handler ran. Without the flag the test would also pass if execute threw
  // nothing, while an exception of another type leaves the test body and fails it by itself.
  bool io = false;
  try {
    command.execute();
  } catch (const kqxcp::IOException& e) {
    io = true;
    const std::string text = e.getMessage();
    // A search with rfind from position 0 can match only at the start, so this is a prefix test;
    // the text that follows, with the reader's own cause, is left open.
    EXPECT_EQ(text.rfind("\nCreateImageFromFile::execute() : \nimageId  : a\nfileName : " + broken +
                             "\n\nkqxcp::IOException caught!\n\n",
                         0),
              0u)
        << text;
  }
  EXPECT_TRUE(io);
  EXPECT_EQ(errors.count("kqxcp::IOException caught!"), 1u);
  EXPECT_THROW(data.getConstImageById("a"), kqxcp::Exception);
}

// Every sample JPEG read through the command equals djpeg's decode (PPM or PGM).
TEST(CreateImageFromFile, SampleJpegsEqualDjpeg) {
  const std::filesystem::path folder = platform::testsupport::sampleData("face");
  SKIP_WITHOUT_SAMPLE_DATA(folder);
  if (std::system("command -v djpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "djpeg is not installed";
  TempDir dir;
  CommandData data;
  int compared = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".jpg" && ext != ".JPG" && ext != ".jpeg") continue;
    // The same name is used for each sample, so a decode overwrites the one before it and the
    // folder holds a single file at a time.
    const std::string decoded = dir.file("djpeg.pnm");
    // The integer transform is asked for by name because the comparison below is exact to the
    // byte, and another transform may round differently. The quotes keep paths with blanks in one
    // piece.
    const std::string command = "djpeg -dct int -outfile '" + decoded + "' '" + entry.path().string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::unique_ptr<wtimg::Image> reference(kqioi::IOImageFactory::createFromFile(decoded));
    CreateImageFromFile create(&data);
    Attributes attributes{{"imageId", "img"}, {"byFilename", entry.path().string()}};
    create.init(attributes.get());
    create.execute();
    // Each round registers its image under the same id and replaces the previous one, so this
    // pointer must not be kept beyond the round.
    const wtimg::Image* ours = data.getConstImageById("img");
    // These three must stop the test rather than just record a failure: the memcmp below takes its
    // length from our image alone, and with a smaller reference it would read past the end.
    ASSERT_EQ(ours->width(), reference->width()) << entry.path();
    ASSERT_EQ(ours->height(), reference->height()) << entry.path();
    ASSERT_EQ(ours->channelsPerPixel(), reference->channelsPerPixel()) << entry.path();
    EXPECT_EQ(0, std::memcmp(ours->bytePixelPtr(), reference->bytePixelPtr(), ours->byteCount())) << entry.path();
    ++compared;
  }
  // Keeps a folder with few or no JPEGs from passing unnoticed, since the loop would then compare
  // little or nothing; at least 101 samples are needed.
  EXPECT_GT(compared, 100);
  std::printf("compared %d sample JPEGs with djpeg\n", compared);
}

}  // namespace
}  // namespace kqcmd::testing

#include "Command/CreateFeatureArray.h"

namespace kqcmd::testing {
namespace {

// Init accepts digits with text behind them, so "12abc" brings no complaint, while 0 and negative
// sizes do.
TEST(CreateFeatureArray, SizesAndZeroedValues) {
  const std::string head = "CreateFeatureArray::init(...)\n\terror message    :\n";
  EXPECT_EQ(initErrors<CreateFeatureArray>({{"featureArrayId", "f"}, {"size", "12abc"}}), "");
  EXPECT_EQ(initErrors<CreateFeatureArray>({{"featureArrayId", "f"}, {"size", "0"}}),
            head + "\tsize 0 invalid (must be > 0).\n");
  EXPECT_EQ(initErrors<CreateFeatureArray>({{"featureArrayId", "f"}, {"size", "-3"}, {"kind", "x"}}),
            head + "\tunknown parameter: kind\n\tsize -3 invalid (must be > 0).\n");

  CommandData data;
  CreateFeatureArray create(&data);
  Attributes attributes{{"featureArrayId", "f"}, {"size", "1000"}};
  create.init(attributes.get());
  EXPECT_EQ(create.execute(), 1.0f);
  const CommandData::FeatureArray* array = data.getFeatureArrayById("f");
  ASSERT_EQ(array->size, 1000u);
  EXPECT_EQ(std::count(array->values, array->values + array->size, 0.0f), 1000);
  // The first run may have left the array pointer above pointing at something replaced, so it is
  // not used after this line.
  EXPECT_EQ(create.execute(), 1.0f) << "a second run replaces the array";

  CreateFeatureArray empty(&data);
  Attributes none{{"featureArrayId", "g"}, {"size", "0"}};
  empty.init(none.get());
  // Execute checks the size again after init has complained. The message lists the attributes
  // first and then the cause, and no array is registered under the id.
  EXPECT_EQ(thrownText([&] { empty.execute(); }, true),
            "\nfeatureArrayId  : g\nsize            : 0\nkqxcp::Exception caught!\nsize 0 invalid (must be > 0)");
  EXPECT_THROW(data.getFeatureArrayById("g"), kqxcp::Exception);
}

}  // namespace
}  // namespace kqcmd::testing
