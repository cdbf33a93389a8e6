// "createFeatureImage" (an empty Gabor feature image of given size, counts
// and feature type) and "createTransform" (a Gabor-type feature transform
// from the features library's factory), each registered under an id.
#pragma once

#include "Command/CreateObject.h"

#include <string>
#include <vector>

namespace kqcmd {

class CreateFeatureImage : public CreateObject {
public:
  explicit CreateFeatureImage(CommandData* dataA) : CreateObject(dataA) {}
  // Sizes and counts of 0 or below are reported here.
  void init(const char** attributesA) override;
  // Refuses sizes and counts of 0 or below.
  float execute() override;

private:
  std::string featureImageIdM;
  int featureTypeM = 2;
  int widthM = 0;
  int heightM = 0;
  int nOrientationsM = 0;
  int nFrequenciesM = 0;
};

class CreateTransform : public CreateObject {
public:
  explicit CreateTransform(CommandData* dataA) : CreateObject(dataA) {}
  void init(const char** attributesA) override;
  float execute() override;

private:
  int widthM = 0;
  int heightM = 0;
  std::string transformIdM;
  std::string kernelFileM;
  unsigned nFrequenciesM = 0;
  unsigned nOrientationsM = 0;
  float maximumM = 0.0f;
  float factorM = 0.0f;
  float sigmaM = 0.0f;
  unsigned spaceAccuracyM = 0;
  int typeM = 3;
  std::vector<float> sigmasM;
  std::vector<float> ksM;
  std::vector<int> kernelShiftM;
};

}  // namespace kqcmd
