#include "RecognitionTestSupport.h"
#include "recognition/FeatureDescription.h"
#include "recognition/FeatureSet.h"
#include "recognition/LFAEngine.h"
#include "recognition/ProbeImage.h"

#include "CvaImage/ByteImage.h"
#include "CvaImage/Geometry.h"
#include "EGM/EngineInput.h"
#include "core/Exception.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

using namespace kqegm;
namespace fs = std::filesystem;

namespace {

using rctest::MapConfig;

MapConfig config(int bits, float blur, const std::string& basis = "") {
  MapConfig c;
  c.values["TEMPLATE_MATCHING_MULTIPASS/lfaNofBits"] = std::to_string(bits);
  c.values["TEMPLATE_MATCHING_MULTIPASS/lfaBlurNorm"] = std::to_string(blur);
  c.values["TEMPLATE_GENERATION/LfaIlmStoredBasisFile"] = basis;
  return c;
}

std::vector<uint8_t> facePixels(uint32_t seed) {
  auto v = rctest::randomBytes(200 * 240, seed, 60);
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>(v[i] + 80 + 50 * std::sin(i % 200 * 0.1));
  return v;
}

struct Blobs {
  std::unique_ptr<unsigned char[]> probe, gallery;
  unsigned probeSize = 0, gallerySize = 0;
};

Blobs create(const LFAEngine& engine, const wtimg::Image& image, bool gallery = true, bool probe = true) {
  wtimg::FacialFeaturePoints points;
  points.setPoint(1, {70, 100});
  points.setPoint(5, {130, 101});
  unsigned char *p = nullptr, *g = nullptr;
  Blobs b;
  engine.createTemplates(&image, &points, p, b.probeSize, g, b.gallerySize, gallery, probe);
  b.probe.reset(p);
  b.gallery.reset(g);
  return b;
}

std::string errorText(const std::function<void()>& f) {
  try {
    f();
  } catch (const kqxcp::Exception& e) {
    const std::string text = e.getMessage() ? e.getMessage() : "";
    return text.substr(0, text.find("\nin "));
  } catch (const std::exception& e) {
    return e.what();
  } catch (const char* text) {
    return text;
  }
  return "(nothing thrown)";
}

}  // namespace

TEST(LFAEngineTest, TemplatesBlobsAndComparison) {
  auto grey = facePixels(1);
  wtimg::ByteImage image(200, 240, 1u, wtimg::channelSequenceGray, 0, grey.data(), wtimg::unitNone, 0, 0);
  for (int algorithm : {7, 8}) {
    const LFAEngine engine(algorithm, config(2, 5.0f));
    Blobs b = create(engine, image);
    if (algorithm == 7) {
      EXPECT_EQ(b.gallerySize, 3752u);
      EXPECT_EQ(b.probeSize, 88988u);
    }
    RD::BVector<float> a, c;
    std::unique_ptr<RD::CFeatureSet> set(engine.readGalleryFromBlob(b.gallery.get(), b.gallerySize, algorithm, a, c));
    std::unique_ptr<RD::CProbeImage> probe(engine.readProbeFromBlob(b.probe.get(), b.probeSize, algorithm, a, c));
    const float score = engine.verify(set.get(), probe.get());
    // The same face: 1 without texture weighting (lfaLowRes); with it the
    // stretched 2-bit scores drop below 1 on low-texture patches.
    if (algorithm == 8) {
      EXPECT_FLOAT_EQ(score, 1.0f);
    } else {
      EXPECT_GT(score, 0.0f);
    }
    std::stringstream stream;
    engine.write(set.get(), stream, a, c);
    RD::CFeatureSet fromStream;
    engine.read(&fromStream, stream, algorithm, a, c);
    EXPECT_FLOAT_EQ(engine.verify(&fromStream, probe.get()), score);
    std::unique_ptr<RD::CFeatureSet> copied(engine.copy(set.get()));
    EXPECT_FLOAT_EQ(engine.verify(copied.get(), probe.get()), score);
    std::vector<ApiBlock> blocks(3);
    engine.ScoreVisualizationGetLFAblocks(set.get(), probe.get(), blocks);
    EXPECT_EQ(static_cast<int>(blocks.size()), engine.description().numPatches());
    std::vector<float> scores;
    engine.getPatchScores(set.get(), probe.get(), scores);
    EXPECT_EQ(blocks.back().score, scores.back());
    EXPECT_EQ(errorText([&] { engine.readGalleryFromBlob(b.gallery.get(), b.gallerySize, algorithm == 7 ? 8 : 7, a, c); }),
              algorithm == 7 ? "Unexpected algorithm: (exp/given)=(lfa / lfaLowRes)"
                             : "Unexpected algorithm: (exp/given)=(lfaLowRes / lfa)");
    EXPECT_NE(errorText([&] { delete engine.readProbeFromBlob(b.probe.get(), b.probeSize / 2, algorithm, a, c); }),
              "(nothing thrown)");
  }

  // Nothing asked for: two null blobs, the image still checked.
  const LFAEngine engine(7, config(8, 0.0f));
  Blobs none = create(engine, image, false, false);
  EXPECT_EQ(none.probe, nullptr);
  EXPECT_EQ(none.gallerySize, 0u);
  wtimg::FacialFeaturePoints points;
  unsigned char *p = nullptr, *g = nullptr;
  unsigned ps = 0, gs = 0;
  EXPECT_EQ(errorText([&] { engine.createTemplates(nullptr, &points, p, ps, g, gs, false, false); }),
            "Cannot create LFA template, image type not supported.");

  // A colour image gives the templates of its grey conversion.
  std::vector<uint8_t> colour(grey.size() * 3);
  for (size_t i = 0; i < grey.size(); ++i) {
    colour[3 * i] = grey[i];
    colour[3 * i + 1] = static_cast<uint8_t>(grey[i] / 2 + 20);
    colour[3 * i + 2] = static_cast<uint8_t>(255 - grey[i]);
  }
  wtimg::ByteImage rgb(200, 240, 3u, wtimg::channelSequenceRgb, 0, colour.data(), wtimg::unitNone, 0, 0);
  const EnginePixels converted = greyPixels(&rgb, "LFA", "test");
  wtimg::ByteImage convertedImage(200, 240, 1u, wtimg::channelSequenceGray, 0,
                                  const_cast<uint8_t*>(converted.bytes.data()), wtimg::unitNone, 0, 0);
  Blobs fromColour = create(engine, rgb), fromGrey = create(engine, convertedImage);
  ASSERT_EQ(fromColour.gallerySize, fromGrey.gallerySize);
  EXPECT_TRUE(std::equal(fromColour.gallery.get(), fromColour.gallery.get() + fromColour.gallerySize,
                         fromGrey.gallery.get()));
}

TEST(LFAEngineTest, IlmSbCohortVectorsAndBasisFile) {
  // A basis of three gallery sets of the basis description (eye-normalised input).
  RD::CFeatureDescription basisDescription;
  basisDescription.initLfaParametric(2, true, 4, 1, 2, 1.05f, 0.0f);
  RD::BFaceLocation eyes;
  eyes.left = RD::BPoint(70, 100);
  eyes.right = RD::BPoint(98, 100);
  const fs::path file = fs::temp_directory_path() / ("lfa_basis_" + std::to_string(::getpid()) + ".dat");
  {
    std::ofstream out(file, std::ios::binary);
    const int32_t n = 3;
    out.write(reinterpret_cast<const char*>(&n), 4);
    for (uint32_t s = 0; s < 3; ++s) {
      auto pixels = facePixels(10 + s);
      RD::CFeatureSet(RD::BImage<uchar>(pixels.data(), 200, 240), eyes, &basisDescription, false, true).write(out);
    }
  }
  const LFAEngine engine(9, config(2, 0.0f, file.string()));
  auto grey = facePixels(1);
  wtimg::ByteImage image(200, 240, 1u, wtimg::channelSequenceGray, 0, grey.data(), wtimg::unitNone, 0, 0);
  Blobs b = create(engine, image);
  RD::BVector<float> mean, deviation;
  std::unique_ptr<RD::CFeatureSet> set(engine.readGalleryFromBlob(b.gallery.get(), b.gallerySize, 9, mean, deviation));
  EXPECT_EQ(mean.size(), 26);
  EXPECT_EQ(deviation.size(), 26);
  std::unique_ptr<RD::CProbeImage> probe(engine.readProbeFromBlob(b.probe.get(), b.probeSize, 9, mean, deviation));
  EXPECT_EQ(probe->featureSets.size(), 3u);
  EXPECT_GT(engine.verify(set.get(), probe.get()), 0.0f);
  // A basis file cut short is refused at construction.
  fs::resize_file(file, fs::file_size(file) / 2);
  EXPECT_NE(errorText([&] { LFAEngine(9, config(2, 0.0f, file.string())); }), "(nothing thrown)");
  fs::remove(file);
  EXPECT_EQ(errorText([&] { LFAEngine(9, config(2, 0.0f, file.string())); }), "Can not open file: " + file.string() + "!");
}

// Run under ThreadSanitizer in the thread build.
TEST(LFAEngineTest, EightThreadsShareOneEngine) {
  const LFAEngine engine(7, config(2, 5.0f));
  std::vector<std::vector<uint8_t>> pixels;
  std::vector<std::unique_ptr<wtimg::ByteImage>> images;
  for (uint32_t s = 0; s < 4; ++s) {
    pixels.push_back(facePixels(20 + s));
    images.push_back(std::make_unique<wtimg::ByteImage>(200, 240, 1u, wtimg::channelSequenceGray, 0,
                                                        pixels.back().data(), wtimg::unitNone, 0, 0));
  }
  // Shared gallery sets, read once.
  std::vector<std::unique_ptr<RD::CFeatureSet>> galleries;
  for (const auto& image : images) {
    Blobs b = create(engine, *image, true, false);
    RD::BVector<float> a, c;
    galleries.emplace_back(engine.readGalleryFromBlob(b.gallery.get(), b.gallerySize, 7, a, c));
  }
  struct Result {
    std::string probe;
    std::vector<float> scores;
  };
  auto work = [&](int t) {
    Result r;
    Blobs b = create(engine, *images[t % images.size()], false, true);
    r.probe.assign(reinterpret_cast<const char*>(b.probe.get()), b.probeSize);
    RD::BVector<float> a, c;
    std::unique_ptr<RD::CProbeImage> probe(engine.readProbeFromBlob(b.probe.get(), b.probeSize, 7, a, c));
    for (const auto& g : galleries) r.scores.push_back(engine.verify(g.get(), probe.get()));
    return r;
  };
  std::vector<Result> single, parallel(8);
  for (int t = 0; t < 8; ++t) single.push_back(work(t));
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) threads.emplace_back([&, t] { parallel[t] = work(t); });
  for (auto& th : threads) th.join();
  for (int t = 0; t < 8; ++t) {
    EXPECT_EQ(parallel[t].probe, single[t].probe) << t;
    EXPECT_EQ(parallel[t].scores, single[t].scores) << t;
  }
}
