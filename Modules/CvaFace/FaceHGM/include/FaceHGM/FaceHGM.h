// The HGM face engine: Gabor jet magnitudes at the 56 nodes of a four-level
// node pyramid of a normalised 256 x 256 face, projected through the
// HgmPyrAdaptation matrices and stored as float, signed-byte, sign-bit and
// LDA templates; matching with the matcher of the engine's data type, score
// maps and fusion.
//
// Errors are thrown as C strings ending in a line feed, except the image type
// refusal of createTemplate (kqxcp::Exception).
// Concurrency: one engine serves several threads. Only the preprocessing of
// an image is serialised; everything else reads data fixed at construction.
// readWhiteningMatrix, readWhiteningMatrixAll, initLDAFactory and assignment
// need sole use.
#pragma once

#include "FaceHGM/FaceHGMTemplate.h"
#include "FaceHGM/HgmPyrAdaptation.h"
#include "rd/BGabor.h"
#include "rd/BImage.h"
#include "rd/BPoint.h"
#include "rd/BlockTable.h"
#include "recognition/VfaDescription.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ScoreMapper;

namespace wtimg {
class Image;
class FacialFeaturePoints;
}  // namespace wtimg

namespace kqcmd {
class ModifyImage;
}  // namespace kqcmd

namespace RD {

// One element of the float template: its sample point, node, direction,
// level and half (0 standard, 1 rearranged).
struct FaceHGHNodeInformation {
  FaceHGHNodeInformation() = default;
  FaceHGHNodeInformation(const BPoint& p, int nodeA, int directionA, int levelA, int partA)
      : x(p.x), y(p.y), node(nodeA), direction(directionA), level(levelA), part(partA) {}
  int32_t x = 0;
  int32_t y = 0;
  int32_t node = 0;
  int32_t direction = 0;
  int32_t level = 0;
  int32_t part = 0;
};

class FaceHGM {
 public:
  // Algorithm codes of the blobs (the framework's numbers).
  enum Code : int {
    hgmPyrC = 16,
    hgmPyrRawC = 18,
    hgmPyrByteC = 19,
    hgmPyrFloatC = 20,
    hgmPyrBitC = 21,
    l3NembC = 22,
    l1NembC = 23,
    l2NembC = 24,
  };

  // dataType "bit", "byte" or anything else for float. Reads the LDA data
  // (with useLda), the four score maps (when dataFolder is not empty) and
  // the selector folder (unless "none"). A missing or damaged file throws.
  FaceHGM(const std::string& dataFolder, const std::string& selectorFolder, const std::string& ldaFile,
          const std::string& selectorReject, bool useLda, const std::string& dataType);
  FaceHGM(const FaceHGM& other);
  FaceHGM& operator=(const FaceHGM& other);
  ~FaceHGM();

  // The blob of one face image for an algorithm code (caller frees it with
  // delete[]); other codes leave blob and size unchanged.
  void createTemplate(const wtimg::Image* image, const wtimg::FacialFeaturePoints* points, int algorithm,
                      unsigned char*& blob, unsigned& size);
  // Raw jets of a 256 x 256 image (other sizes throw).
  FaceHGMTemplate getTemplate(const BImage<unsigned char>& image);
  FaceHGMTemplate getTemplate(const BImage<unsigned char>& image, const BFaceLocation& unused);

  void adapt(FaceHGMTemplate& t);
  void adapt(const float* features, int count, int algorithm, unsigned char*& blob, unsigned& size);
  void adaptPreAllocated(const float* features, int count, int algorithm, unsigned char* buffer, unsigned& size);
  void createNembTemplate(const BVector<float>& adapted, int algorithm, unsigned char*& blob, unsigned& size) const;

  float match(const FaceHGMTemplate& a, const FaceHGMTemplate& b) const;
  float matchXORBit(const FaceHGMTemplate& a, const FaceHGMTemplate& b) const;
  float matchXORFloat(const FaceHGMTemplate& a, const FaceHGMTemplate& b) const;
  float matchDotProductFloat(const FaceHGMTemplate& a, const FaceHGMTemplate& b) const;
  float matchLda(const FaceHGMTemplate& a, const FaceHGMTemplate& b) const;

  BImage<unsigned char> backgroundSupression(const BImage<unsigned char>& image) const;
  std::vector<FaceHGHNodeInformation> getNodeInformation() const;
  BVector<float> extractJet(int node, const BVector<float>& t) const;
  BVector<float> extractGrid(int level, int direction, const BVector<float>& t) const;
  BVector<float> extractStandardPart(const BVector<float>& t) const;
  BVector<float> extractRearragedPart(const BVector<float>& t) const;
  void pieceWiseNorm(BVector<float>& v, int step, int unused) const;

  void readWhiteningMatrix(const std::string& file);
  void readWhiteningMatrixAll(const std::string& folder);
  void initLDAFactory(const std::string& file, int unused);

  int getFloatTemplateSize() const;
  int getByteTemplateSize() const;
  int getBitTemplateSize() const;
  int getLDATemplateSize() const;
  int getNofJets() const { return nodePyramid.size(); }
  int getJetSize() const;
  int getNofGaborDirections() const { return directionsC; }
  int getNofGaborScales() const { return levelsC; }

  bool ldaEnabled() const { return useLda; }
  bool isBitMode() const { return bitMode; }
  bool isByteMode() const { return byteMode; }

  static constexpr int imageSizeC = 256;
  static constexpr int levelsC = 4;
  static constexpr int directionsC = 10;

  // Reached from outside by the adaptation trainer.
  HgmPyrAdaptation adaptation;

 private:
  void buildLayout();
  void readScoreMaps(const std::string& dataFolder);
  void preprocess(BImage<unsigned char>& image);
  BVector<float> rearrange(const BVector<float>& adapted) const;
  BVector<unsigned char> bitForm(const BVector<float>& adapted) const;
  BVector<signed char> ldaPart(const BVector<float>& adapted, float x, bool pack, int sizeLimit) const;
  int levelCount(int level) const;  // N x P(level) x D values
  int levelOffset(int level) const; // sum of levelCount over lower levels

  BlockTable nodePyramid;
  BGabor gabor;
  // Copies share the loaded LDA subspace; initLDAFactory replaces it.
  std::shared_ptr<const CVfaDescription> ldaProjector;
  std::shared_ptr<const ScoreMapper> scoreMapLda;
  std::shared_ptr<const ScoreMapper> scoreMapHgm;
  std::shared_ptr<const ScoreMapper> scoreMapHgmFloat;
  std::shared_ptr<const ScoreMapper> scoreMapHgmFloatRea;
  bool useLda = false;
  bool bitMode = false;
  bool byteMode = false;
  // Float-template position i holds adapted value rearrangeIndex[i].
  std::vector<int> rearrangeIndex;
  std::vector<int> pointsPerLevel;
  // The illumination correction ("illuCorrENT" with the engine's settings);
  // each engine has its own, used under its preprocessLock.
  std::shared_ptr<kqcmd::ModifyImage> preprocessor;
  std::unique_ptr<std::mutex> preprocessLock;
};

// Clamps every value into [-0.1, 0.1] and scales the vector to unit length
// (a zero vector stays zero).
BVector<float> clampAndNormalize(const BVector<float>& v);
// floor(x * q + 0.5) in single precision, saturated to -128 .. 127.
BVector<signed char> quantizeBytes(const BVector<float>& v, float q);
// Set bits of a 16-bit value.
unsigned char popcount16(unsigned value);

}  // namespace RD
