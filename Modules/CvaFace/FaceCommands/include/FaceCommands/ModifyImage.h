// Changes a registered 8-bit image in place (or into a second registered
// image): logarithmic mapping, copy, median, conversion to grey, recursive
// smoothing and three illumination corrections. Exported: the framework
// builds one without a registry, initialises it with literal values and
// calls functionIlluCorrENT on its own images. One object serves one thread
// at a time (its work arrays are members); separate objects are independent.
#pragma once

#include "FaceCommands/AttributeTable.h"
#include "FaceCommands/ProcessingCommand.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace wtimg {
class Image;
class Roi;
}  // namespace wtimg

namespace kqcmd {

class ModifyImage : public TableCommand<ModifyImage> {
public:
  static std::span<const Attribute<ModifyImage>> attributes();
  static const char* const versionS;

  // Without a registry: init reads literal values only and throws its report.
  ModifyImage();
  explicit ModifyImage(CommandData* dataA);
  ~ModifyImage() override;
  ModifyImage(const ModifyImage&) = delete;
  ModifyImage& operator=(const ModifyImage&) = delete;

  float execute() override;

  // Evens out the illumination of a packed grey image in place; the face
  // region (clipped to the image) or, when null, the whole image sets the
  // target mean and spread. Throws kqxcp::Exception naming the step reached.
  void functionIlluCorrENT(wtimg::Image* imageA, const wtimg::Roi* faceRoiA);

protected:
  void checkAttributes() override;
  std::string initHeader() const override;

private:
  void readSmoothingRange(const char* valueA);
  enum Function : int {
    noneC,
    logC,
    copyC,
    illuCorrC,
    medianC,
    illuCorrXpC,
    illuCorrENTC,
    convertToGrayC,
    recursiveFilterC
  };

  // A float array that keeps its allocation from call to call and only grows.
  class WorkArray {
  public:
    // At least countA floats; the contents are not kept when it grows.
    float* reserve(std::size_t countA);

  private:
    std::unique_ptr<float[]> dataM;
    std::size_t capacityM = 0;
  };

  float run();
  void functionLog(wtimg::Image& imageA);
  void functionMedian(wtimg::Image& imageA);
  void functionConvertToGray(wtimg::Image* imageA);
  void functionConvertToGray(const wtimg::Image* sourceA, wtimg::Image* destinationA);
  void functionIlluCorr(wtimg::Image* imageA, float eyeDistanceA);
  void functionIlluCorrXp(wtimg::Image* imageA, const wtimg::Roi* faceRoiA);
  void illuCorrENT(wtimg::Image* imageA, const wtimg::Roi* faceRoiA, std::string& stepA);
  // Refuses a missing, colour or padded image and an empty smoothing range.
  void checkIlluCorrInput(const wtimg::Image* imageA, const char* functionA) const;
  static void recursiveFilter(wtimg::Image& imageA, double coefficientA);
  // In place on packed floats; the running value keeps double precision, or
  // is rounded to single precision after each element when roundedA is set.
  static void recursiveFilter(float* dataA, unsigned widthA, unsigned heightA, double coefficientA,
                              bool roundedA = false);

  std::string imageIdM, destImageIdM, functionNameM, facialFeaturePointsIdM, faceRoiIdM;
  Function functionM = noneC;
  bool debugM = false;
  float scaleM = 0.0f, sigmaM = 0.0f, muM = 0.0f, aM = 0.00001f;
  float maskSizeFactorFstM = 0.0f, maskSizeFactorSndM = 0.0f;
  std::vector<float> smoothingRangeM;
  WorkArray workM[6];
  float redM = 0.212671f, greenM = 0.715160f, blueM = 0.072169f;
};

}  // namespace kqcmd
