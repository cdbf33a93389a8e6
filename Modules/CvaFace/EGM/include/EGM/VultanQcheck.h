// Face quality checker: thresholds, the blur and FMF classifiers, an
// optional face classifier and the FMF quality network; each check writes
// what it measured into the owned result record and sets or clears its
// error bit there, and can throw kqxcp::EnrollException on failure. One
// thread at a time (the classifiers keep work arrays).
#pragma once

#include "CvaImage/Geometry.h"
#include "EGM/VultanQcheckResult.h"
#include "core/KQtypes.h"

#include <cstdint>
#include <memory>
#include <string>

class RBFN;

namespace kqutl {
class IniFile;
}

namespace wtimg {
class Image;
class ByteImage;
}

namespace kqegm {

class BlurClassifier;
class ImageQualityCheckBitString;
class ImageQualityCheckLogData;
class SharedBuffer;
class FmfClassifier;
class FaceClassifier;
class Graph;
class MinimalGraph;
class PoseClassifier;

class VultanQcheck {
public:
  enum ErrorBit : unsigned {
    ErrLowImageResolutionC = 0x2,
    ErrHighImageCompressionC = 0x4,
    ErrGrayValuesInvalidC = 0x8,
    ErrNumberOfPixelsInFaceAreaTooSmallC = 0x10,
    ErrFaceAreaInsideRatioTooSmallC = 0x20,
    ErrFaceGrayValuesInvalidC = 0x40,
    ErrMatchGraphSimilarityTooSmallC = 0x80,
    ErrFaceClassifierResidualTooHighC = 0x100,
    ErrPoseClassifierScoreTooHighC = 0x200,
    ErrRollAngleTooHighC = 0x400,
    ErrSharpnessTooSmallC = 0x800,
  };

  // Reads the FMF quality network from networkFileA ("D M K" and the
  // network's parameters); throws kqxcp::Exception "cannot open file: ..."
  // when it cannot be opened, and names the file for a damaged one.
  VultanQcheck(int minImageWidthA, int minImageHeightA, float maxCompressionFactorA, float minStdDevGrayValuesA,
               float maxStdDevGrayValuesA, float minMeanGrayValueA, float maxMeanGrayValueA,
               float minFaceStdDevGrayValuesA, float maxFaceStdDevGrayValuesA, float minFaceMeanGrayValueA,
               float maxFaceMeanGrayValueA, float minFaceAreaInsideRatioA, int minNumberOfPixelsInFaceAreaA,
               float minGraphSimilarityA, float minSharpnessA, float maxBlurrinessStdImgA, float maxFmfDeficiencyA,
               float minFmfEyeDistanceA, float minFmfSharpnessA, float minFmfQualityA, int bestWidthA,
               int bestHeightA, float bestMeanGrayValueA, float bestGrayValueStdDevA, int bestFaceAreaA,
               float bestSharpnessValueA, float bestFmfDeficiencyA, const std::string& networkFileA,
               SharedBuffer* sharedBufferA, bool debugA);
  VultanQcheck(const VultanQcheck&) = delete;
  VultanQcheck& operator=(const VultanQcheck&) = delete;
  ~VultanQcheck();

  // The face classifier from one binary projection-matrix file.
  void initFaceClassifier(const std::string& promatFileA, float maxFaceClassifierResidualA,
                          float bestFaceClassifierResidualA);
  // The face classifier from two folders of projection matrices.
  void initFaceClassifier(KQuint32 nNodesA, KQuint32 nFrequenciesA, KQuint32 nOrientationsA, KQuint32 expansionLengthA,
                          const std::string& folderPromatsPA, const std::string& folderPromatsTA,
                          float maxFaceClassifierResidualA, float bestFaceClassifierResidualA);
  // The pose classifier from its recognizer ini file, example list and
  // example folder, and the pose and roll thresholds (the best values are
  // not compared).
  void initPoseClassifier(const std::string& iniFileA, const std::string& templateListA,
                          const std::string& templatePathA, float maxPoseClassifierScoreA,
                          float bestPoseClassifierScoreA, float maxRollAngleA, float maxRollAngleStdImgA,
                          float bestRollAngleA);
  // Section "VultanQcheck": a key that is present overrides its threshold.
  void readParameters(const kqutl::IniFile& iniA);
  void reset();

  VultanQcheckResult* result() { return resultM.get(); }
  const VultanQcheckResult* result() const { return resultM.get(); }

  // Needs a ByteImage (else kqxcp::Exception); keeps its grey copy for
  // checkFaceRoi.
  void checkImage(const wtimg::Image& imageA, unsigned fileSizeA, bool throwOnFailureA);
  // Needs a checkImage before (else kqxcp::Exception). A region wholly
  // outside the image has inside ratio 0; its grey values are not measured.
  void checkFaceRoi(wtimg::Roi faceRoiA, bool throwOnFailureA);
  // Match graphs only (2D or 3D; else kqxcp::Exception): their similarity
  // against minGraphSimilarity.
  void checkGraphSimilarity(const Graph& graphA, bool throwOnFailureA);
  // 2000 without a face classifier.
  float checkGraph(const MinimalGraph& graphA, bool throwOnFailureA, bool logResultsA);
  // The signed pose score (2048 without a pose classifier; the roll part
  // runs either way) and the roll angle of the graph's display graph; logs
  // both with their limits and marks the pose (bit 0) and roll (bit 2)
  // checks in each of the records given (any may be null).
  float checkPose(const Graph& graphA, bool throwOnFailureA, bool logResultsA,
                  ImageQualityCheckBitString* ffAppliedA = nullptr, ImageQualityCheckBitString* ffPassedA = nullptr,
                  ImageQualityCheckBitString* tokenAppliedA = nullptr,
                  ImageQualityCheckBitString* tokenPassedA = nullptr, ImageQualityCheckLogData* ffLogA = nullptr,
                  ImageQualityCheckLogData* tokenLogA = nullptr);
  // Logs the blur value (position 15) and its limit (16) and marks the blur
  // check (bit 8) as applied, and as not passed above the limit, in each of
  // the records given (any may be null).
  float checkSharpness(const wtimg::Image& imageA, const wtimg::Image& maskA, bool throwOnFailureA,
                       bool logResultsA, ImageQualityCheckBitString* ffAppliedA = nullptr,
                       ImageQualityCheckBitString* ffPassedA = nullptr,
                       ImageQualityCheckBitString* tokenAppliedA = nullptr,
                       ImageQualityCheckBitString* tokenPassedA = nullptr, ImageQualityCheckLogData* ffLogA = nullptr,
                       ImageQualityCheckLogData* tokenLogA = nullptr);
  // 1 when the FMF quality, eye distance and deficiency all pass, else 0.
  // Needs a sharpness in the result (checkSharpness with logResults).
  float checkFmfQuality(const wtimg::Image& imageA, wtimg::Point2DT<int> eye1A, wtimg::Point2DT<int> eye2A,
                        bool throwOnFailureA, bool logResultsA);

  float compressionFactor() const { return compressionFactorM; }

private:
  void setBit(unsigned bitA, bool failedA);
  // The bit strings and log data a pose check writes to; each may be null.
  struct PoseRecords {
    ImageQualityCheckBitString* ffApplied;
    ImageQualityCheckBitString* ffPassed;
    ImageQualityCheckBitString* tokenApplied;
    ImageQualityCheckBitString* tokenPassed;
    ImageQualityCheckLogData* ffLog;
    ImageQualityCheckLogData* tokenLog;
  };

  // The sub-checks of checkPose: the pose classifier's score (2048 without
  // a classifier) and the roll angle.
  float checkPoseScore(const Graph& graphA, bool throwOnFailureA, bool logResultsA, const PoseRecords& recordsA);
  void checkRoll(const Graph& graphA, bool throwOnFailureA, bool logResultsA, const PoseRecords& recordsA);
  // The grey values of the face region clipped to (xA, yA, wA, hA), none
  // when insideA is false.
  void checkFaceGrayValues(bool insideA, std::int64_t xA, std::int64_t yA, std::int64_t wA, std::int64_t hA,
                           bool throwOnFailureA);
  // The sub-checks of checkImage: size, compression (when the file size is
  // known) and the grey values of the grey copy.
  void checkImageSize(int widthA, int heightA, bool throwOnFailureA);
  void checkCompression(const wtimg::Image& imageA, unsigned fileSizeA, bool throwOnFailureA);
  void checkGrayValues(bool throwOnFailureA);
  [[noreturn]] void fail(const std::string& checkA, const std::string& textA, unsigned lineA) const;

  // The registry's scratch buffer, not owned. The blur and FMF classifiers
  // keep their own work arrays and do not use it.
  SharedBuffer* sharedBufferM;
  std::unique_ptr<VultanQcheckResult> resultM;
  unsigned fileSizeM = 0;
  unsigned uncompressedSizeM = 0;
  float compressionFactorM = 0;
  std::unique_ptr<wtimg::ByteImage> grayImageM;
  int minImageWidthM, minImageHeightM;
  float maxCompressionFactorM;
  float minStdDevGrayValuesM, maxStdDevGrayValuesM, minMeanGrayValueM, maxMeanGrayValueM;
  float minFaceStdDevGrayValuesM, maxFaceStdDevGrayValuesM, minFaceMeanGrayValueM, maxFaceMeanGrayValueM;
  float minFaceAreaInsideRatioM;
  int minNumberOfPixelsInFaceAreaM;
  float minGraphSimilarityM;
  float maxFaceClassifierResidualM = 0;
  float maxPoseClassifierScoreM = 0, maxRollAngleM = 0, maxRollAngleStdImgM = 0;
  float minSharpnessM, maxBlurrinessStdImgM;
  float maxFmfDeficiencyM, minFmfEyeDistanceM, minFmfSharpnessM, minFmfQualityM;
  bool debugM;
  std::unique_ptr<FaceClassifier> faceClassifierM;
  std::unique_ptr<PoseClassifier> poseClassifierM;
  std::unique_ptr<BlurClassifier> blurClassifierM;
  std::unique_ptr<FmfClassifier> fmfClassifierM;
  std::unique_ptr<RBFN> fmfClassNetM;
};

}  // namespace kqegm
