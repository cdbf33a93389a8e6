// Real photos through the multibiometric generator with the station's own
// eye-locator and face template scripts and the process's face detector:
// a MEDS booking photo (hand-marked eyes) and the PIV mannequin (detector
// eyes), hgmRaw, sta and lfa set up by an XML section and by arguments,
// quality profiles 0 to 5.
#include "ConfigFixture.h"
#include "StationFaceConfiguration.h"

#include "framework/BioDescriptorList.h"
#include "framework/EyeLocator.h"
#include "framework/FaceDescriptor.h"
#include "framework/IdRecordImp.h"
#include "framework/MultibiometricTemplateGenerator.h"
#include "framework/Quality.h"
#include "framework/TemplateBlockImp.h"
#include "framework/TemplateImp.h"
#include "framework/TemplateKey.h"

#include "CvaImage/IOImage.h"
#include "core/Exception.h"
#include "CvaImage/Geometry.h"
#include "platform/testsupport.h"
#include "facetest/DetectedPhotos.h"
#include "sta/STAEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace realface {
namespace {

namespace fs = std::filesystem;
using namespace wtidy;
using wtcva::MBTG_InputStruct;
using wtcva::MultibiometricTemplateGenerator;
using Bytes = std::vector<unsigned char>;

const fs::path faceDataC = platform::testsupport::sampleData("face");

struct Photo {
  std::string name;
  std::shared_ptr<wtimg::Image> image;
  bool marked = false;  // hand-marked eyes below
  wtimg::Point2DT<int> left, right;
};

std::vector<Photo> photos() {
  std::vector<Photo> list;
  const auto load = [](const fs::path& fileA) {
    return std::shared_ptr<wtimg::Image>(kqioi::IOImageFactory::createFromFile(fileA.string()));
  };
  list.push_back({"PIV mannequin", load(faceDataC / "nist_an2k_samples" / "piv_mannequin_480x640.jpg"), false, {}, {}});
  // S001-01-t10_01.jpg: marked (169.5, 295.4) and (273.7, 294.9).
  list.push_back({"MEDS S001", load(faceDataC / "meds_ii" / "S001-01-t10_01.jpg"), true, {170, 295}, {274, 295}});
  return list;
}

struct Outputs {
  explicit Outputs(MBTG_InputStruct& inputA) : landmarks(inputA.foundLandmarksPtrM), quality(inputA.qualityResultPtrM) {
    inputA.foundLandmarksPtrM = nullptr;
    inputA.qualityResultPtrM = nullptr;
  }
  std::unique_ptr<wtimg::LandmarkList> landmarks;
  std::unique_ptr<wtcva::QualityResultStruct> quality;
};

std::vector<Algorithm> algorithmsOf(const TemplateImp& templateA) {
  std::vector<Algorithm> algorithms;
  for (const auto& [algorithm, block] : templateA.templateBlockMap()) algorithms.push_back(algorithm);
  return algorithms;
}

// The eyes the generator's own eye locator gives for the photo.
std::pair<wtimg::Point2DT<int>, wtimg::Point2DT<int>> locatorEyes(MultibiometricTemplateGenerator& generatorA,
                                                                  const Photo& photoA, wtcva::QualityProfile profileA) {
  wtcva::BioDescriptorList list;
  if (photoA.marked) {
    wtimg::FacialFeaturePoints eyes;
    eyes.setPoint(wtimg::FacialFeaturePoints::leftEyeCenterC, photoA.left);
    eyes.setPoint(wtimg::FacialFeaturePoints::rightEyeCenterC, photoA.right);
    generatorA.getEyeLocatorPtr()->predefineEyes(*photoA.image, eyes, list, profileA, true, nullptr);
  } else {
    generatorA.getEyeLocatorPtr()->locateEyes(*photoA.image, list, profileA, nullptr, 0);
  }
  const wtcva::FaceDescriptor* face = list.size() > 0 ? list.getFaceDescriptor(0) : nullptr;
  if (face == nullptr || !face->isValid()) return {};
  return {face->facialFeaturePoints()->point(wtimg::FacialFeaturePoints::leftEyeCenterC),
          face->facialFeaturePoints()->point(wtimg::FacialFeaturePoints::rightEyeCenterC)};
}

// Python's struct module reads every metadata block of the file: one line each.
std::string unpackedByPython(const std::string& fileA) {
  const std::string command = "/usr/bin/python3 -c \"import struct,sys\nd=open(sys.argv[1],'rb').read()\n"
                              "for i in range(0,len(d),14): print(*struct.unpack('<2sHHHHf', d[i:i+14]))\" " + fileA;
  std::string printed;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, pipe) != nullptr) printed += line;
    ::pclose(pipe);
  }
  return printed;
}

TEST(RealFaceEnrolment, StationScriptsMakeOneFaceRecordPerPhotoAndProfile) {
  SKIP_WITHOUT_SAMPLE_DATA(faceDataC);
  enroltest::StationFaceConfiguration config;
  platform::testsupport::TempDir dir;
  std::ofstream metaFile(dir.path("meta.bin"), std::ios::binary);
  unsigned blocksWritten = 0;
  std::map<std::string, Bytes> firstBlocks;
  const kqegm::STAEngine staEngine;
  const Algorithm algorithms[] = {hgmRaw, sta, lfa};
  for (const bool byXml : {true, false}) {
    MultibiometricTemplateGenerator generator(0x8401);
    try {
      if (byXml)
        generator.init("faceStation");
      else
        generator.init(face, wtcva::TemplateCreationModeAccurateC, algorithms, 3, 1, 1.0f);
    } catch (const kqxcp::Exception& e) {
      FAIL() << e.getMessage();
    }
    for (const Photo& photo : photos()) {
      ASSERT_TRUE(photo.image) << photo.name;
      for (int profile = 0; profile <= 5; ++profile) {
        const std::string where = photo.name + (byXml ? " by XML" : " by arguments") + ", profile " +
                                  std::to_string(profile);
        const auto eyes = locatorEyes(generator, photo, wtcva::QualityProfile(profile));
        wtimg::LandmarkList given;
        given.push_back(wtimg::Landmark(wtimg::Landmark::leftEyeCenterC, photo.left));
        given.push_back(wtimg::Landmark(wtimg::Landmark::rightEyeCenterC, photo.right));
        MBTG_InputStruct input;
        input.modalityM = face;
        input.instanceM = faceFrontal;
        input.imagePtrM = photo.image.get();
        input.qualityProfileM = wtcva::QualityProfile(profile);
        input.templateCreationTypeM = wtcva::TemplateCreationTypeGalleryAndProbe;
        input.enableLandmarkModificationM = true;
        input.sampleIdM = KQuint128(0, 500 + profile);
        if (photo.marked) input.manualLandmarksPtrM = &given;
        IdRecordImp record;
        ASSERT_EQ(generator.createTemplate(input, record), "") << where;
        Outputs outputs(input);
        ASSERT_NE(outputs.landmarks, nullptr) << where;
        EXPECT_EQ(outputs.landmarks->landmark(wtimg::Landmark::leftEyeCenterC).position(), eyes.first) << where;
        EXPECT_EQ(outputs.landmarks->landmark(wtimg::Landmark::rightEyeCenterC).position(), eyes.second) << where;
        ASSERT_EQ(record.nBioRecords(), 1u) << where;
        const TemplateImp* made = record.getTemplateByKey(TemplateKey(face, faceFrontal, KQuint128(0, 500 + profile)));
        ASSERT_NE(made, nullptr) << where;
        // The record keeps its blocks by algorithm number.
        EXPECT_EQ(algorithmsOf(*made), (std::vector<Algorithm>{sta, lfa, hgmRaw})) << where;
        for (const auto& [algorithm, block] : made->templateBlockMap()) {
          ASSERT_EQ(block->metaDataSize(), 14u) << where;
          metaFile.write(reinterpret_cast<const char*>(block->metaDataPtr()), 14);
          ++blocksWritten;
        }
        // The graph features: 169 nodes of 4 frequency levels of 12 orientations, each level of length 1.
        const TemplateBlockImp* graph = made->getTemplateBlock(hgmRaw);
        ASSERT_EQ(graph->gallerySize(), 169u * 4 * 12 * 4) << where;
        std::vector<float> features(169 * 4 * 12);
        std::memcpy(features.data(), graph->galleryDataPtr(), graph->gallerySize());
        double worst = 0.0;
        for (std::size_t level = 0; level < 169 * 4; ++level) {
          double sum = 0.0;
          for (std::size_t o = 0; o < 12; ++o) sum += double(features[level * 12 + o]) * features[level * 12 + o];
          worst = std::max(worst, std::fabs(std::sqrt(sum) - 1.0));
        }
        EXPECT_LT(worst, 1e-5) << where;
        // sta comes from the photo at the eyes the model-free alignment turns back: the locator's.
        {
          wtimg::FacialFeaturePoints points;
          points.setPoint(wtimg::FacialFeaturePoints::leftEyeCenterC, eyes.first);
          points.setPoint(wtimg::FacialFeaturePoints::rightEyeCenterC, eyes.second);
          unsigned char *probe = nullptr, *gallery = nullptr;
          unsigned probeSize = 0, gallerySize = 0;
          staEngine.createTemplates(photo.image.get(), &points, probe, probeSize, gallery, gallerySize, true, true);
          const std::unique_ptr<unsigned char[]> ownedProbe(probe), ownedGallery(gallery);
          const TemplateBlockImp* block = made->getTemplateBlock(sta);
          EXPECT_EQ(Bytes(block->galleryDataPtr(), block->galleryDataPtr() + block->gallerySize()),
                    Bytes(gallery, gallery + gallerySize)) << where;
        }
        // The same photo and profile give the same bytes whichever way the generator was set up.
        const std::string key = photo.name + std::to_string(profile);
        for (const auto& [algorithm, block] : made->templateBlockMap()) {
          const Bytes bytes(block->galleryDataPtr(), block->galleryDataPtr() + block->gallerySize());
          if (byXml)
            firstBlocks[key + char('a' + algorithm)] = bytes;
          else
            EXPECT_EQ(bytes, firstBlocks[key + char('a' + algorithm)]) << where << " " << algorithm;
        }
        // Profiles 1 to 5 hand out the eye locator's 128 x 128 face as quality image.
        if (profile == 0) {
          EXPECT_EQ(outputs.quality->qualityImageM, nullptr) << where;
        } else {
          ASSERT_NE(outputs.quality->qualityImageM, nullptr) << where;
          EXPECT_EQ(outputs.quality->qualityImageM->width(), 128u) << where;
          EXPECT_EQ(outputs.quality->qualityImageM->height(), 128u) << where;
        }
      }
    }
  }
  // The model image needs background suppression, which no shipped outline
  // allows: the request fails naming the image the section did not leave.
  {
    MultibiometricTemplateGenerator generator(0x8401);
    generator.init(face, wtcva::TemplateCreationModeAccurateC, algorithms, 3, 1, 1.0f);
    MBTG_InputStruct input;
    input.modalityM = face;
    input.instanceM = faceFrontal;
    const std::vector<Photo> list = photos();
    input.imagePtrM = list.front().image.get();
    input.templateCreationTypeM = wtcva::TemplateCreationTypeGalleryAndProbe;
    input.ilmDataCreationM = true;
    IdRecordImp record;
    EXPECT_NE(generator.createTemplate(input, record).find("backgroundSupressedImage"), std::string::npos);
    Outputs outputs(input);
    EXPECT_EQ(record.nBioRecords(), 0u);
  }
  metaFile.close();
  const std::string printed = unpackedByPython(dir.path("meta.bin"));
  if (printed.empty()) GTEST_SKIP() << "/usr/bin/python3 not available";
  std::istringstream lines(printed);
  std::string line;
  unsigned read = 0;
  while (std::getline(lines, line)) {
    ++read;
    EXPECT_EQ(line.rfind("b'MD' 1 1 ", 0), 0u) << line;
  }
  EXPECT_EQ(read, blocksWritten);
}

// A measurement, not run in the normal suite (--gtest_also_run_disabled_tests):
// every MEDS photo through createTemplate (detector eyes, hgmRaw alone), the
// genuine and seeded impostor pairs scored by the mean over nodes of the
// normalised jets' dot product, and the ROC area printed.
TEST(RealFaceEnrolment, DISABLED_HgmRawScoresMedsPairs) {
  const fs::path folder = faceDataC / "meds_ii";
  SKIP_WITHOUT_SAMPLE_DATA(folder);
  enroltest::StationFaceConfiguration config;
  MultibiometricTemplateGenerator generator(0x8404);
  const Algorithm only[] = {hgmRaw};
  generator.init(face, wtcva::TemplateCreationModeAccurateC, only, 1, 1, 1.0f);
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == ".jpg") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::vector<std::string> subjects;
  std::vector<std::vector<float>> features;
  for (const fs::path& file : files) {
    const std::unique_ptr<wtimg::Image> image(kqioi::IOImageFactory::createFromFile(file.string()));
    MBTG_InputStruct input;
    input.modalityM = face;
    input.instanceM = faceFrontal;
    input.imagePtrM = image.get();
    input.templateCreationTypeM = wtcva::TemplateCreationTypeGalleryAndProbe;
    input.sampleIdM = KQuint128(0, 1);
    IdRecordImp record;
    const std::string failure = generator.createTemplate(input, record);
    Outputs outputs(input);
    if (!failure.empty()) continue;
    const TemplateBlockImp* block =
        record.getTemplateByKey(TemplateKey(face, faceFrontal, KQuint128(0, 1)))->getTemplateBlock(hgmRaw);
    std::vector<float> values(block->gallerySize() / 4);
    std::memcpy(values.data(), block->galleryDataPtr(), block->gallerySize());
    features.push_back(std::move(values));
    subjects.push_back(file.filename().string().substr(0, 4));
  }
  const auto score = [&](std::size_t iA, std::size_t jA) {
    double sum = 0.0;
    for (std::size_t k = 0; k < features[iA].size(); ++k) sum += double(features[iA][k]) * features[jA][k];
    return float(sum / (169.0 * 4.0));
  };
  std::size_t genuine = 0;
  const double area = facetest::rocAreaOf(subjects, score, &genuine);
  std::printf("hgmRaw through the station scripts: %zu of %zu MEDS photos, %zu genuine pairs, ROC area %.4f\n",
              features.size(), files.size(), genuine, area);
  EXPECT_GT(area, 0.5);
}

}  // namespace
}  // namespace realface
