// Score pictures of two MEDS photos of one subject: sta and lfa templates of
// the photos, HGM bit data made up, through createScoreVisualizationData.
#include "ConfigFixture.h"

#include "framework/IdRecordImp.h"
#include "framework/ScoreVisualization.h"
#include "framework/TemplateBlockImp.h"

#include "CvaImage/ByteImage.h"
#include "CvaImage/Geometry.h"
#include "core/Exception.h"
#include "facetest/DetectedPhotos.h"
#include "recognition/LFAEngine.h"
#include "sta/STAEngine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <vector>
#include "platform/testsupport.h"

namespace scorevisreal {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

const fs::path medsC = platform::testsupport::sampleData("face/meds_ii");

// The engine returns two arrays through the raw pointers, and ownedProbe and ownedGallery take
// them over at once, so they are freed with delete[] on return, also when a later step throws.
// Both calls per photo file their block under sample id 1, so a record's sta and lfa blocks share
// one key.
template <class Engine>
void addBlock(const Engine& engineA, wtidy::Algorithm algorithmA, const wtimg::Image& imageA,
              const wtimg::FacialFeaturePoints& pointsA, wtidy::IdRecordImp& recordA) {
  unsigned char *probe = nullptr, *gallery = nullptr;
  unsigned probeSize = 0, gallerySize = 0;
  engineA.createTemplates(&imageA, &pointsA, probe, probeSize, gallery, gallerySize, true, true);
  const std::unique_ptr<unsigned char[]> ownedProbe(probe), ownedGallery(gallery);
  wtidy::TemplateBlockImp* block = wtidy::TemplateBlockImp::createTemplateBlock(algorithmA);
  block->setData(probe, probeSize, gallery, gallerySize, false);
  recordA.addTemplateBlock(block, wtidy::face, wtidy::faceFrontal, KQuint128{0, 1});
}

// Copies width times height bytes from the first pixel, which presumes one byte a pixel and rows
// without padding: 120 by 160 gives 19200 bytes.
Bytes pixels(const wtimg::Image& imageA) {
  return Bytes(imageA.bytePixelPtr(), imageA.bytePixelPtr() + std::size_t(imageA.width()) * imageA.height());
}

TEST(ScoreVisualizationReal, MedsSubjectPicturesPerAlgorithm) {
  SKIP_WITHOUT_SAMPLE_DATA(medsC);
  // Declared before the engines, so the keys are in place while they are constructed and stay
  // until after they are destroyed.
  gallerytest::ScopedConfiguration config("[TEMPLATE_MATCHING_MULTIPASS]\nlfaNofBits=8\nlfaBlurNorm=0\n");
  const kqegm::STAEngine sta;
  const kqegm::LFAEngine lfa(wtidy::lfa);
  // The fixed seed makes the made-up bits the same on each run; each byte keeps the low 8 bits of
  // one draw.
  std::mt19937 random(87);
  Bytes bits(169 * 6);
  for (auto& b : bits) b = static_cast<unsigned char>(random());
  std::vector<std::unique_ptr<wtidy::IdRecordImp>> records;
  for (const char* name : {"S001-01-t10_01.jpg", "S001-02-t10_01.jpg"}) {
    const std::unique_ptr<wtimg::Image> photo = facetest::loadPhoto(medsC / name);
    ASSERT_TRUE(photo) << name;
    wtimg::Point2DT<int> left, right;
    ASSERT_TRUE(facetest::detectEyes(*photo, left, right)) << name;
    wtimg::FacialFeaturePoints points;
    points.setPoint(wtimg::FacialFeaturePoints::leftEyeCenterC, left);
    points.setPoint(wtimg::FacialFeaturePoints::rightEyeCenterC, right);
    auto record = std::make_unique<wtidy::IdRecordImp>();
    addBlock(sta, wtidy::sta, *photo, points, *record);
    addBlock(lfa, wtidy::lfa, *photo, points, *record);
    wtidy::TemplateBlockImp* hgm = wtidy::TemplateBlockImp::createTemplateBlock(wtidy::hgm);
    // One buffer serves as probe and gallery part in both records, so the hgm comparison is of
    // identical data.
    hgm->setData(bits.data(), unsigned(bits.size()), bits.data(), unsigned(bits.size()), false);
    record->addTemplateBlock(hgm, wtidy::face, wtidy::faceFrontal, KQuint128{0, 1});
    records.push_back(std::move(record));
  }
  // 169 landmarks on a grid with the eyes (76, 130) 60 pixels apart.
  std::vector<wtimg::Point2DT<int>> grid;
  // 13 points a row, 12 pixels apart: index 14 lands on (112, 92), the last one, 168, on (244,
  // 224).
  for (int i = 0; i < 169; ++i) grid.push_back({100 + 12 * (i % 13), 80 + 12 * (i / 13)});
  // The eyes leave their grid places, (232, 140) for 76 and (100, 200) for 130, to lie level with
  // each other.
  grid[76] = {130, 150};
  grid[130] = {190, 150};
  const wtimg::LandmarkList landmarks(grid);

  // Four entries go in but three pictures are expected back, so a result's index need not be its
  // algorithm's index here.
  const wtidy::Algorithm algorithms[] = {wtidy::hgm, wtidy::Algorithm(3), wtidy::sta, wtidy::lfa};
  std::vector<wtimg::Image*> images;
  wtcva::createScoreVisualizationData(records[0].get(), records[1].get(), algorithms, 4, &landmarks, 30, images);
  // Takes ownership before the first assertion, since a failing ASSERT returns at once and would
  // leak the raw pointers.
  std::vector<std::unique_ptr<wtimg::Image>> owned(images.begin(), images.end());
  ASSERT_EQ(owned.size(), 3u);
  for (const auto& image : owned) {
    EXPECT_EQ(image->width(), 120u);
    EXPECT_EQ(image->height(), 160u);
  }
  // Identical HGM bits: every node inside the canvas is bright.
  const Bytes hgmBytes = pixels(*owned[0]);
  // Asks for just one pixel above 0, not for a given brightness.
  EXPECT_GT(*std::max_element(hgmBytes.begin(), hgmBytes.end()), 0);
  // Scores of real photos have no fixed expected value, so one lit pixel is enough; the printed
  // counts are for reading by eye.
  for (std::size_t k : {std::size_t(1), std::size_t(2)}) {
    const Bytes bytes = pixels(*owned[k]);
    const auto lit = std::count_if(bytes.begin(), bytes.end(), [](unsigned char v) { return v > 0; });
    EXPECT_GT(lit, 0) << "image " << k;
    std::printf("picture %zu: %ld of %zu pixels lit, brightest %d\n", k, long(lit), bytes.size(),
                int(*std::max_element(bytes.begin(), bytes.end())));
  }
}

}  // namespace
}  // namespace scorevisreal
