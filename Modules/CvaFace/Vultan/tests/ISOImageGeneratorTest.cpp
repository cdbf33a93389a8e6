#include "Vultan/ISOImageGenerator.h"
#include "Vultan/JpegBudget.h"
#include "Vultan/PhotoArea.h"

#include "Command/Command.h"
#include "Command/CommandData.h"
#include "Command/CommandParser.h"
#include "CvaImage/ByteImage.h"
#include "CvaImage/IOImage.h"
#include "EGM/ImageQualityCheckResult.h"

#include "../../EGM/tests/FaceTestSupport.h"
#include "TokenScriptCommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <unistd.h>
#include "platform/testsupport.h"

using facetest::startsWith;
using facetest::thrownText;
namespace fs = std::filesystem;

namespace {

const fs::path faceDataC = platform::testsupport::sampleData("face");
const fs::path replayC = fs::path(__FILE__).parent_path() / "tools" / "jpeg_search_replay.py";

}  // namespace

class ISOImageGeneratorTest : public ::testing::Test {
protected:
  void SetUp() override {
    fs::create_directories(dirM);
    std::ofstream(dirM / "portrait.xml") << facetest::tokenScriptC;
  }
  void TearDown() override {
    fs::remove_all(dirM);
  }
  std::unique_ptr<kqfrc::ISOImageGenerator> generator(kqiso::Standard standardA, kqiso::ImageType typeA) {
    auto made = std::make_unique<kqfrc::ISOImageGenerator>((dirM / "portrait.xml").string(), standardA, typeA);
    made->registry()->addFacialFeaturePoints("ffpInputImage", new wtimg::FacialFeaturePoints);
    made->registry()->addFacialFeaturePoints("ffpOutputImage", new wtimg::FacialFeaturePoints);
    made->registry()->addRoi("cropRoi", new wtimg::Roi);
    return made;
  }
  fs::path dirM = fs::temp_directory_path() / ("iso-generator-" + std::to_string(getpid()));
};

namespace {

// The first MEDS portrait with its marked eye centres.
struct Portrait {
  std::unique_ptr<wtimg::Image> image;
  wtimg::FacialFeaturePoints eyes;
};
const fs::path medsPortraitC = faceDataC / "meds_ii" / "S001-01-t10_01.jpg";
// The image is null when the file does not load.
Portrait medsPortrait() {
  Portrait portrait;
  const fs::path& file = medsPortraitC;
  portrait.image.reset(kqioi::IOImageFactory::createFromFile(file.string()));
  portrait.eyes.setPoint(wtimg::FacialFeaturePoints::leftEyeCenterC, {170, 295});
  portrait.eyes.setPoint(wtimg::FacialFeaturePoints::rightEyeCenterC, {274, 295});
  return portrait;
}

}  // namespace

TEST(JpegBudgetTest, SearchSteps) {
  // A stand-in encoder whose size grows by 300 bytes per quality step.
  auto sizedAt = [](int baseA) {
    return [baseA](int qualityA) { return std::string(std::size_t(baseA + 300 * (qualityA - 70)), 'j'); };
  };
  std::vector<int> tried;
  EXPECT_EQ(kqfrc::jpegWithinBudget(sizedAt(19800), 20000, &tried).size(), 19800u);
  EXPECT_EQ(tried, (std::vector<int>{70}));
  tried.clear();
  std::string jpeg = kqfrc::jpegWithinBudget(sizedAt(20001), 20000, &tried);
  ASSERT_GE(tried.size(), 2u);
  EXPECT_EQ(tried[1], 63);
  EXPECT_EQ(jpeg.size(), std::size_t(20001 + 300 * (69 - 70)));  // quality 69: 19701, the best that fits
  tried.clear();
  jpeg = kqfrc::jpegWithinBudget(sizedAt(12000), 20000, &tried);
  EXPECT_EQ(tried[1], 77);
  EXPECT_LE(jpeg.size(), 20000u);
  EXPECT_TRUE(startsWith(thrownText([&] { kqfrc::jpegWithinBudget(sizedAt(40000), 20000); }),
                         "Reducing jpeg to requested block size exceeds minumum quality settings."));
}

TEST_F(ISOImageGeneratorTest, ParametersModesAndBasicImages) {
  auto made = generator(kqiso::iso19794_5C, kqiso::tokenFrontalC);
  kqcmd::CommandData* data = made->registry();
  EXPECT_EQ(data->getExternalParameter("standard"), "StandardISO_19794_5_FDIS");
  EXPECT_EQ(data->getExternalParameter("isChild"), "false");
  EXPECT_EQ(data->getFloatById("tokenImageWidthId"), 240.0f);
  EXPECT_TRUE(startsWith(thrownText([&] { made->setTokenImageEyeDistance(90); }),
                         "EyeDistance must be a muliplicator of 60: 90"));
  made->setTokenImageEyeDistance(120);
  EXPECT_EQ(data->getFloatById("tokenImageWidthId"), 480.0f);
  EXPECT_EQ(data->getFloatById("tokenImageEyeDistance"), 120.0f);
  made->setAgeClass(1);
  EXPECT_EQ(data->getExternalParameter("isChild"), "true");
  EXPECT_TRUE(startsWith(thrownText([&] { made->setCreationMode(kqiso::ansi385_2004C, kqiso::noImageTypeC); }),
                         "ISOImageGenerator::setCreationMode( isoMode ) : no valid mode."));
  EXPECT_EQ(made->standard(), kqiso::iso19794_5C);
  made->setCreationMode(kqiso::ansi385_2004C, kqiso::basicC);
  EXPECT_EQ(data->getExternalParameter("standard"), "StandardANSI_385_2004");
  EXPECT_EQ(made->postChecks()->appliedM->type(), kqegm::basicChecksC);

  wtimg::ByteImage image(20, 10, 0, 0, nullptr, wtimg::unitNone, 0, 0);
  wtimg::FacialFeaturePoints points, output;
  std::unique_ptr<wtimg::Image> copy(made->createImage(image, points, output));
  EXPECT_EQ(copy->width(), 20u);
  wtimg::Roi whole = made->calculateCropCoordinates(image, points, output);
  EXPECT_EQ(whole.width(), 20u);
  EXPECT_EQ(whole.height(), 10u);

  made->setCreationMode(kqiso::iso19794_5C, kqiso::fullFrontalC);  // no full-frontal section in the script
  std::string text = thrownText([&] { made->createImage(image, points, output); });
  EXPECT_TRUE(startsWith(text, "Kqxcp caught: ")) << text;
  EXPECT_THROW(data->getConstImageById("inputImage"), kqxcp::Exception);
  EXPECT_EQ(data->getFullFrontalImageQualityChecksAppliedBitString(), nullptr);
}

TEST_F(ISOImageGeneratorTest, TokenRecordOfARealPortraitAndItsJpegBudget) {
  SKIP_WITHOUT_SAMPLE_DATA(medsPortraitC);
  Portrait portrait = medsPortrait();
  ASSERT_NE(portrait.image, nullptr) << medsPortraitC;
  for (kqiso::Standard standard : {kqiso::iso19794_5C, kqiso::ansi385_2004C}) {
    auto made = generator(standard, kqiso::tokenFrontalC);
    made->setTokenImageEyeDistance(120);
    std::unique_ptr<kqiso::IsoImageFacialData> record(made->createIsoImage(portrait.image.get(), portrait.eyes, 2));
    EXPECT_EQ(record->width(), 480u);
    EXPECT_EQ(record->height(), 640u);
    ASSERT_EQ(record->features().size(), 2u);
    EXPECT_EQ(record->features()[0].minorCode, 1);
    EXPECT_EQ(record->features()[0].x, 299);
    EXPECT_EQ(record->features()[0].y, 288);
    EXPECT_EQ(record->features()[1].minorCode, 2);
    EXPECT_EQ(record->features()[1].x, standard == kqiso::iso19794_5C ? 180 : 179);
    EXPECT_EQ(record->features()[1].y, 288);
    EXPECT_TRUE(made->postChecks()->appliedM->getBit(kqegm::tFnbpScalingC));
    std::unique_ptr<wtimg::Image> back(kqfrc::ISOImageGenerator::isoImageFacialDataToKqimage(record.get()));
    EXPECT_EQ(back->width(), 480u);
    // The reader written from the standard (checked on a record of another maker) reads every field.
    const fs::path file = dirM / "token.iso";
    {
      std::ofstream out(file, std::ios::binary);
      record->write(out);
    }
    const fs::path reader = fs::path(__FILE__).parent_path() / "../../../../platform/CvaImage/tests/tools/read_face_record.py";
    std::string fields = facetest::commandOutput("/usr/bin/python3 " + reader.string() + " " + file.string());
    if (fields.empty()) continue;
    EXPECT_EQ(fields.substr(0, fields.rfind("data ") + 5),
              "images 1\nfeatures 2\ngender 0 eyes 0 hair 0 mask 0 expression 0\npose 0 0 0 uncertainty 0 0 0\n"
              "feature 1 12.1 299 288 0\nfeature 1 12.2 " +
                  std::string(standard == kqiso::iso19794_5C ? "180" : "179") +
                  " 288 0\nimage 2 0 480 640 2 0 0 0\ndata ");
  }

  // The budgeted JPEG equals cjpeg's at the quality a replay of the search over cjpeg's sizes ends at.
  auto made = generator(kqiso::iso19794_5C, kqiso::tokenFrontalC);
  made->setTokenImageEyeDistance(120);
  wtimg::FacialFeaturePoints output;
  std::unique_ptr<wtimg::Image> token(made->createImage(*portrait.image, portrait.eyes, output));
  const fs::path pnm = dirM / "token.ppm";
  {
    std::ofstream out(pnm, std::ios::binary);
    kqioi::IOImage(*token).writePpm(out, nullptr);
  }
  for (const char* fraction : {"0.6", "0.8", "1.2"}) {
    std::string replay =
        facetest::commandOutput("/usr/bin/python3 " + replayC.string() + " " + pnm.string() + " -" + fraction + " 2>/dev/null");
    if (replay.empty()) GTEST_SKIP() << "cjpeg or /usr/bin/python3 not available: the JPEG is not compared";
    std::istringstream fields(replay);
    std::string quality;
    unsigned budget = 0, size70 = 0;
    fields >> quality >> budget >> size70;
    made->setMaxImageSize(budget);
    std::cout << "budget " << fraction << " of the q70 size " << size70 << ": " << budget << " bytes, replay ends at "
              << quality << "\n";
    if (quality == "minimum") {
      EXPECT_NE(thrownText([&] { delete made->createIsoImage(portrait.image.get(), portrait.eyes, 2); })
                    .find("Reducing jpeg to requested block size exceeds minumum quality settings."),
                std::string::npos);
      continue;
    }
    std::unique_ptr<kqiso::IsoImageFacialData> record(made->createIsoImage(portrait.image.get(), portrait.eyes, 2));
    const std::string cjpeg = facetest::commandOutput("cjpeg -quality " + quality + " " + pnm.string());
    const std::string ours(record->imageBytes().begin(), record->imageBytes().end());
    EXPECT_LE(ours.size(), budget);
    EXPECT_TRUE(ours == cjpeg) << "ours " << ours.size() << " bytes, cjpeg " << cjpeg.size();
  }
}

// The photo mask against the generator's token of a plain photo: every pixel
// the mask calls photo holds the photo's grey, every pixel of the fill is
// left out, and of the photo's pixels only a seam along the fill is left out.
// The cases pad the token above and beside the photo and turn it, so that
// corners of the token lie past the canvas the turn works on.
TEST_F(ISOImageGeneratorTest, ThePhotoMaskMarksWhereTheTokenShowsThePhoto) {
  struct Case {
    const char* name;
    unsigned width, height;
    wtimg::Point2DT<int> left, right;
  };
  const Case cases[] = {
      {"padded above and on both sides", 300, 300, {20, 40}, {140, 40}},
      {"turned 15 degrees near the top", 400, 500, {150, 60}, {208, 76}},
      {"turned -10 degrees, enlarged", 200, 260, {70, 90}, {110, 83}},
      {"inside the photo", 400, 500, {100, 200}, {160, 200}},
  };
  auto made = generator(kqiso::iso19794_5C, kqiso::tokenFrontalC);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wtimg::ByteImage photo(c.width, c.height, 1u, 0, 0, nullptr, wtimg::unitNone, 0u, 0u);
    std::fill(photo.bytePixelPtr(), photo.bytePixelPtr() + photo.byteCount(), std::uint8_t(220));
    wtimg::FacialFeaturePoints eyes;
    eyes.setPoint(wtimg::FacialFeaturePoints::leftEyeCenterC, c.left);
    eyes.setPoint(wtimg::FacialFeaturePoints::rightEyeCenterC, c.right);
    const std::unique_ptr<wtimg::Image> mask = kqfrc::photoAreaMask(*made, photo, eyes);
    wtimg::FacialFeaturePoints moved;
    const std::unique_ptr<wtimg::Image> token(made->createImage(photo, eyes, moved));
    ASSERT_TRUE(mask && token);
    ASSERT_EQ(mask->width(), token->width());
    ASSERT_EQ(mask->height(), token->height());
    int marked = 0, fill = 0, seam = 0;
    for (unsigned y = 0; y < token->height(); ++y)
      for (unsigned x = 0; x < token->width(); ++x) {
        const std::uint8_t value = *token->data(x, y, 0);
        if (*mask->data(x, y, 0) == 255) {
          ++marked;
          EXPECT_EQ(value, 220) << "(" << x << ", " << y << ") is marked photo";
        } else {
          fill += value == 128 ? 1 : 0;
          seam += value == 220 ? 1 : 0;
        }
      }
    const bool padded = std::string(c.name) != "inside the photo";
    EXPECT_GT(marked, 0);
    EXPECT_EQ(fill > 0, padded);
    EXPECT_LE(seam, padded ? 3 * int(token->width() + token->height()) : 2 * int(token->width() + token->height()));
  }
}
