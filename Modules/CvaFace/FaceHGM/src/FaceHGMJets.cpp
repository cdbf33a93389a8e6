/*
 * Prepares the face image, samples Gabor responses at the pyramid's nodes, and defines how
 * template values are ordered. getTemplate calls preprocess, then writes one jet per node.
 * buildLayout fixes the order that rearrange applies: per level, a block sorted by node followed
 * by a block sorted by direction. The extract methods undo that order using levelCount and
 * levelOffset, so a change to the layout has to reach them and getNodeInformation too.
 */
#include "FaceHGM/FaceHGM.h"

#include "FaceCommands/ModifyImage.h"
#include "CvaImage/ByteImage.h"
#include "CvaImage/Geometry.h"
#include "CvaImage/IppImage.h"
#include "rd/BError.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <iostream>

namespace RD {

namespace {

// The correction region of the normalised face.
constexpr int regionXC = 83, regionYC = 94, regionWidthC = 89, regionHeightC = 96;

// The points run round the face in order and mirror each other about x = 128, for example 169 and
// 87 at y = 50.
const std::vector<wtimg::Point2DT<int>>& faceOutline() {
  static const std::vector<wtimg::Point2DT<int>> outline{{169, 50},  {187, 80},  {189, 122}, {184, 166},
                                                         {167, 201}, {128, 220}, {89, 201},  {72, 166},
                                                         {67, 122},  {69, 80},   {87, 50},   {128, 36}};
  return outline;
}

}  // namespace

// Entry i names the adapted value that goes to place i, and each index occurs once. Take 2 nodes,
// 2 directions and levels of 1 and 2 points: a jet has 6 values and half is 12. Level 0 takes 0,
// 1, 6, 7 and then 12 to 15; level 1 takes 2 to 5, 8 to 11 and then 16 to 23.
void FaceHGM::buildLayout() {
  const int n = nodePyramid.size(), jet = getJetSize();
  const int half = n * jet;
  rearrangeIndex.clear();
  int before = 0;
  for (int l = 0; l < levelsC; ++l) {
    const int points = pointsPerLevel[size_t(l)];
    for (int node = 0; node < n; ++node)
      for (int k = 0; k < points; ++k)
        for (int d = 0; d < directionsC; ++d)
          rearrangeIndex.push_back(node * jet + directionsC * (before + k) + d);
    for (int d = 0; d < directionsC; ++d)
      for (int node = 0; node < n; ++node)
        for (int k = 0; k < points; ++k)
          rearrangeIndex.push_back(half + n * directionsC * before + d * n * points + node * points + k);
    before += points;
  }
}

// Counts one of the level's two blocks, so a level fills twice this in a template. In the example
// of buildLayout level 1 has 2 * 2 * 2 = 8.
int FaceHGM::levelCount(int level) const { return nodePyramid.size() * pointsPerLevel[size_t(level)] * directionsC; }

// Offset within one half. In the full template the level starts at twice this value; passing
// levelsC gives the length of a half.
int FaceHGM::levelOffset(int level) const {
  int offset = 0;
  for (int l = 0; l < level; ++l) offset += levelCount(l);
  return offset;
}

// Entry i describes value i of a rearranged template, so the loops must nest exactly as in
// buildLayout. The last field is 0 for the block sorted by node and 1 for the block sorted by
// direction.
std::vector<FaceHGHNodeInformation> FaceHGM::getNodeInformation() const {
  std::vector<FaceHGHNodeInformation> info;
  const int n = nodePyramid.size();
  for (int l = 0; l < levelsC; ++l) {
    for (int node = 0; node < n; ++node)
      for (const BPoint& p : nodePyramid.entry(node, l))
        for (int d = 0; d < directionsC; ++d) info.emplace_back(p, node, d, l, 0);
    for (int d = 0; d < directionsC; ++d)
      for (int node = 0; node < n; ++node)
        for (const BPoint& p : nodePyramid.entry(node, l)) info.emplace_back(p, node, d, l, 1);
  }
  return info;
}

BImage<unsigned char> FaceHGM::backgroundSupression(const BImage<unsigned char>& image) const {
  wtimg::ByteImage wrapped(unsigned(image.width()), unsigned(image.height()), 0, 0, image.data(), wtimg::unitNone, 0,
                           0);
  kqipp::IppImage(wrapped).backgroundSuppression(faceOutline(), 7, 158, 15);
  return BImage<unsigned char>(wrapped.bytePixelPtr(), image.width(), image.height());
}

// Exceptions from either step are logged and not passed on, so getTemplate carries on with
// whatever image then holds. If the background step throws, that is the illumination-corrected
// image.
void FaceHGM::preprocess(BImage<unsigned char>& image) {
  // Named as callers and logs know it.
  const char* where = "FaceHGM::getPreprocessed";
  // Threads sharing this engine also share its one preprocessor, so they take turns here.
  std::lock_guard<std::mutex> guard(*preprocessLock);
  try {
    wtimg::ByteImage wrapped(unsigned(image.width()), unsigned(image.height()), 0, 0, image.data(), wtimg::unitNone,
                             0, 0);
    const wtimg::Roi region(regionXC, regionYC, regionWidthC, regionHeightC);
    preprocessor->functionIlluCorrENT(&wrapped, &region);
    image = BImage<unsigned char>(wrapped.bytePixelPtr(), image.width(), image.height());
    image = backgroundSupression(image);
  } catch (const std::exception& e) {
    std::cerr << "STD Exception in " << where << " : " << e.what() << "\n";
  } catch (int number) {
    std::cerr << "Integer Exception in " << where << " : " << number << "\n";
  } catch (const char* text) {
    std::cerr << "Exception in " << where << " : " << text << "\n";
  } catch (...) {
    std::cerr << ":\nunknown exception caught!";
  }
}

// The face location is ignored; the image must already be normalised.
FaceHGMTemplate FaceHGM::getTemplate(const BImage<unsigned char>& image, const BFaceLocation&) {
  return getTemplate(image);
}

FaceHGMTemplate FaceHGM::getTemplate(const BImage<unsigned char>& image) {
  if (image.width() != imageSizeC || image.height() != imageSizeC)
    throwText("Wrong image size %dx%d in FaceHGM::getTemplate (%dx%d needed)\n", image.width(), image.height(),
              imageSizeC, imageSizeC);
  // The caller's image is const, so preprocessing gets an image of its own to replace.
  BImage<unsigned char> work(image.data(), image.width(), image.height());
  preprocess(work);
  const std::vector<BImage<float>> magnitudes = gabor.transform(work, 1);
  const int kernels = static_cast<int>(magnitudes.size());
  FaceHGMTemplate t;
  t.rawFeatures = BVector<float>(nodePyramid.size() * getJetSize());
  float* out = t.rawFeatures.data();
  for (int node = 0; node < nodePyramid.size(); ++node)
    for (int l = 0; l < levelsC; ++l)
      for (const BPoint& p : nodePyramid.entry(node, l)) {
        // Without this test x equal to imageSizeC would silently read the first pixel of the next
        // row.
        if (p.x < 0 || p.y < 0 || p.x >= imageSizeC || p.y >= imageSizeC)
          throwText("Sample point %d,%d outside the image in FaceHGM::getTemplate\n", p.x, p.y);
        const int index = p.y * imageSizeC + p.x;
        float squares = 0.0f;
        for (int k = 0; k < kernels; ++k) {
          const float m = magnitudes[size_t(k)].data()[index];
          squares += m * m;
        }
        // The length covers the kernels of all levels at this pixel, not just level l. With two
        // kernels answering 3 and 4 it is 5, and the stored values are 0.6 and 0.8.
        const float s = std::sqrt(squares);
        for (int d = 0; d < directionsC; ++d) {
          // Relies on the Gabor output being ordered by level first and direction second. Values
          // are written as node, level, point, direction, the order of the first half that
          // buildLayout indexes.
          const float m = magnitudes[size_t(l * directionsC + d)].data()[index];
          // A point without any response gives 0 rather than 0 / 0.
          *out++ = s > 0.0f ? m / s : 0.0f;
        }
      }
  return t;
}

BVector<float> FaceHGM::extractStandardPart(const BVector<float>& t) const {
  const int total = 2 * levelOffset(levelsC);
  if (t.length() < total) throwText("Template of %d values, %d needed, in FaceHGM::extractStandardPart\n", t.length(), total);
  BVector<float> out(t.length() / 2);
  int pos = 0;
  for (int l = 0; l < levelsC; ++l) {
    // Takes the first block of the level. In the example of buildLayout level 1 is read from place
    // 8 and written to place 4.
    std::copy_n(t.data() + 2 * pos, levelCount(l), out.data() + pos);
    pos += levelCount(l);
  }
  return out;
}

BVector<float> FaceHGM::extractRearragedPart(const BVector<float>& t) const {
  const int total = 2 * levelOffset(levelsC);
  if (t.length() < total) throwText("Template of %d values, %d needed, in FaceHGM::extractRearragedPart\n", t.length(), total);
  BVector<float> out(t.length() / 2);
  int pos = 0;
  for (int l = 0; l < levelsC; ++l) {
    // Skips the block sorted by node: level 1 of the example is read from 8 + 8 = 16.
    std::copy_n(t.data() + 2 * pos + levelCount(l), levelCount(l), out.data() + pos);
    pos += levelCount(l);
  }
  return out;
}

BVector<float> FaceHGM::extractJet(int node, const BVector<float>& t) const {
  if (node < 0 || node >= nodePyramid.size()) throwText("Wrong node %d in FaceHGM::extractJet\n", node);
  const BVector<float> s = extractStandardPart(t);
  BVector<float> jet(getJetSize());
  int pos = 0;
  for (int l = 0; l < levelsC; ++l) {
    const int n = pointsPerLevel[size_t(l)] * directionsC;
    // A node's values are contiguous within a level but not across levels. For node 1 of the
    // example the pieces start at 2 and 4 + 1 * 4 = 8, giving 2 + 4 = 6 values.
    std::copy_n(s.data() + levelOffset(l) + node * n, n, jet.data() + pos);
    pos += n;
  }
  return jet;
}

BVector<float> FaceHGM::extractGrid(int level, int direction, const BVector<float>& t) const {
  if (level < 0 || level >= levelsC || direction < 0 || direction >= directionsC)
    throwText("Wrong level %d or direction %d in FaceHGM::extractGrid\n", level, direction);
  const BVector<float> r = extractRearragedPart(t);
  const int n = nodePyramid.size() * pointsPerLevel[size_t(level)];
  // Inside a level the values of one direction are contiguous, n per direction: level 1, direction
  // 1 of the example starts at 4 + 4 = 8.
  return BVector<float>(r.data() + levelOffset(level) + direction * n, n);
}

// Scales consecutive blocks of step values to length 1 in place. A shorter rest is left alone: of
// 10 values with step 4, the last two do not change. Zero blocks stay zero.
void FaceHGM::pieceWiseNorm(BVector<float>& v, int step, int) const {
  if (step <= 0) return;
  float* d = v.data();
  for (int start = 0; start + step <= v.length(); start += step) {
    float squares = 0.0f;
    for (int i = 0; i < step; ++i) squares += d[start + i] * d[start + i];
    const float length = std::sqrt(squares);
    if (length > 0.0f)
      for (int i = 0; i < step; ++i) d[start + i] /= length;
  }
}

}  // namespace RD
