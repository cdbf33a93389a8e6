// One description shared by 8 threads that build templates and compare their
// own probes with shared gallery sets: bytes and scores as with one thread.
// Run under ThreadSanitizer in the thread build.
#include "RecognitionTestSupport.h"
#include "recognition/FeatureDescription.h"
#include "recognition/FeatureSet.h"
#include "recognition/ProbeImage.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

using namespace RD;
using rctest::bytesOf;

namespace {

BImage<uchar> face(uint32_t seed) {
  const auto noise = rctest::randomBytes(160 * 160, seed, 60);
  BImage<uchar> img(160, 160);
  // The sine runs along the columns and the seed shifts its phase. Without noise a pixel lies
  // between 50 and 130, which leaves room for 125 more before the cast to a byte would overflow.
  for (int i = 0; i < img.count(); ++i)
    img.data()[i] = static_cast<uchar>(90 + noise[i] + 40 * std::sin(i % 160 * 0.1 + seed));
  return img;
}

}  // namespace

TEST(RecognitionThreadTest, SharedDescriptionAndGalleries) {
  CFeatureDescription d;
  d.initLfa(2, true, 5.0f);
  // Set after initLfa and before any template is built, since the threads later share the
  // description without a lock. The count has to be odd.
  d.numScales = 3;
  BFaceLocation eyes;
  eyes.left = BPoint(55, 70);
  eyes.right = BPoint(105, 71);
  const std::vector<BImage<uchar>> faces = {face(1), face(2), face(3)};
  std::vector<CFeatureSet> galleries;
  for (const auto& f : faces) galleries.emplace_back(f, eyes, &d, false, false);

  struct Result {
    std::string gallery, probe;
    std::vector<float> scores;
  };
  auto work = [&](int t) {
    Result r;
    const BImage<uchar>& f = faces[t % faces.size()];
    r.gallery = bytesOf(CFeatureSet(f, eyes, &d, false, false));
    // The probe belongs to the call because comparing writes scores into it. The galleries are
    // shared and only read.
    CProbeImage probe(f, eyes, &d, false);
    r.probe = bytesOf(probe);
    for (const CFeatureSet& g : galleries) r.scores.push_back(probe.compare(g));
    return r;
  };
  // The parallel vector has its full size up front, so each thread assigns its own element and
  // nothing is reallocated meanwhile.
  std::vector<Result> single, parallel(8);
  for (int t = 0; t < 8; ++t) single.push_back(work(t));
  std::vector<std::thread> threads;
  // t is captured by value, as the loop goes on changing it while the threads run.
  for (int t = 0; t < 8; ++t) threads.emplace_back([&, t] { parallel[t] = work(t); });
  for (auto& th : threads) th.join();
  for (int t = 0; t < 8; ++t) {
    EXPECT_EQ(parallel[t].gallery, single[t].gallery) << t;
    EXPECT_EQ(parallel[t].probe, single[t].probe) << t;
    EXPECT_EQ(parallel[t].scores, single[t].scores) << t;
  }
}
