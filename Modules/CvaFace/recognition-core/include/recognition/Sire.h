// Face image reconstruction: a learned linear map from an eye-normalised face
// of one geometry (the input) to a face of another (the output).
#pragma once

#include "rd/BImage.h"
#include "rd/BMatrix.h"
#include "rd/BVector.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

namespace RD {

class SireModel {
 public:
  // Model file: six int32 of geometry, int32 W, int32 H, W x H int16
  // coefficients x 15000, int32 n, n mean bytes. Readers take the byte
  // length; damaged or inconsistent input throws and leaves the model as it was.
  void load(const std::string& path);
  void read(std::istream& in, int64_t bytesLeft);
  void save(const std::string& path) const;
  void write(std::ostream& out) const;
  // Float form: a skipped float vector, the output mean, the basis matrix and
  // five int32 of output geometry.
  void loadFloatForm(const std::string& path);
  void readFloatForm(std::istream& in, int64_t bytesLeft);

  void setMatrix(const BMatrix<float>& m);
  BMatrix<float> matrixAsFloat() const;
  BImage<unsigned char> transform(const BImage<unsigned char>& input) const;
  // Output geometry to input geometry (the getters' sizes and eyes).
  BImage<float> reduce(const BImage<float>& image) const;
  BVector<float> reduceVector(const BVector<float>& v) const;
  void setInputResolution(int first, int count, int eyeDistance);

  int inputWidth() const { return derived(outputWidth); }
  int inputHeight() const { return derived(outputHeight); }
  int inputEyeLX() const { return derived(outputEyeLX); }
  int inputEyeY() const { return derived(outputEyeY); }

  BImage<short> matrix;
  BMatrix<float> basis;
  BVector<float> outputMean;
  BVector<float> inputMean;
  int32_t inputEyeDistance = -1;
  int32_t outputWidth = -1;
  int32_t outputHeight = -1;
  int32_t outputEyeDistance = -1;
  int32_t outputEyeY = -1;
  int32_t outputEyeLX = -1;
  int32_t firstComponent = -1;
  int32_t componentCount = -1;

 private:
  int derived(int v) const {
    return outputEyeDistance > 0 ? static_cast<int>(int64_t{v} * inputEyeDistance / outputEyeDistance) : -1;
  }
};

class SIRE {
 public:
  explicit SIRE(const char* modelPath);
  // Both objects then share one model.
  SIRE& operator=(const SIRE& other) = default;
  SIRE(const SIRE& other) = default;

  int getOutputWidth() const { return model->outputWidth; }
  int getOutputHeight() const { return model->outputHeight; }
  int getOutputInterEyeDistance() const { return model->outputEyeDistance; }
  int getOutputEyeY() const { return model->outputEyeY; }
  int getOutputEyeLX() const { return model->outputEyeLX; }
  int getInputWidth() const { return model->inputWidth(); }
  int getInputHeight() const { return model->inputHeight(); }
  int getInputEyeY() const { return model->inputEyeY(); }
  int getInputEyeLX() const { return model->inputEyeLX(); }
  int getInputInterEyeDistance() const { return model->inputEyeDistance; }

  // input: inputWidth x inputHeight bytes; *output receives outputWidth x
  // outputHeight bytes. A null *output does nothing.
  void transform(const unsigned char* input, unsigned char** output) const;
  // A canonical face of w x h bytes into inputWidth x inputHeight bytes.
  void normalizeInputImage(const unsigned char* pixels, int w, int h, unsigned char** output) const;

  std::shared_ptr<SireModel> model;
};

}  // namespace RD
