#include "recognition/Sire.h"

#include "rd/BCanonicalFace.h"
#include "rd/BError.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>

namespace RD {

namespace {

int32_t sireReadInt(std::istream& in, int64_t& left, const char* what) {
  if (left < 4) throwText("SIRE model ends before the %s\n", what);
  int32_t v = 0;
  readExactly(in, &v, 4, what);
  left -= 4;
  return v;
}

// count values of unit bytes each must lie within the bytes left.
void checkBytes(int64_t count, int64_t unit, int64_t left, const char* what) {
  if (count < 0 || count > left / unit)
    throwText("SIRE model: %s of %lld values exceeds the %lld bytes left\n", what, static_cast<long long>(count),
              static_cast<long long>(left));
}

void sireWriteInt(std::ostream& out, int32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); }

int64_t sireFileLength(std::ifstream& in) {
  in.seekg(0, std::ios::end);
  const auto end = static_cast<int64_t>(in.tellg());
  in.seekg(0);
  return end;
}

BVector<float> readFloatVector(std::istream& in, int64_t& left, const char* what) {
  const int32_t n = sireReadInt(in, left, what);
  checkBytes(n, 4, left, what);
  left -= int64_t{n} * 4;
  return readElements<float>(in, n, what);
}

}  // namespace

void SireModel::load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throwText("Can't open SIRE model %s\n", path.c_str());
  read(in, sireFileLength(in));
}

void SireModel::read(std::istream& in, int64_t left) {
  SireModel m = *this;
  m.inputEyeDistance = sireReadInt(in, left, "input eye distance");
  m.outputWidth = sireReadInt(in, left, "output width");
  m.outputHeight = sireReadInt(in, left, "output height");
  m.outputEyeDistance = sireReadInt(in, left, "output eye distance");
  m.outputEyeY = sireReadInt(in, left, "output eye row");
  m.outputEyeLX = sireReadInt(in, left, "output left eye");
  constexpr int32_t limit = 1 << 16;
  for (int32_t v : {m.inputEyeDistance, m.outputWidth, m.outputHeight, m.outputEyeDistance, m.outputEyeY, m.outputEyeLX})
    if (v <= -limit || v >= limit) throwText("SIRE model geometry value %d out of range\n", v);
  if (m.inputEyeDistance < 1 || m.outputEyeDistance < 1 || m.outputWidth < 1 || m.outputHeight < 1)
    throwText("SIRE model geometry: eye distances %d, %d, output %dx%d\n", m.inputEyeDistance, m.outputEyeDistance,
              m.outputWidth, m.outputHeight);
  const int32_t w = sireReadInt(in, left, "matrix width");
  const int32_t h = sireReadInt(in, left, "matrix height");
  // One column per output pixel, one row per input pixel.
  const int64_t inputPixels = int64_t{m.inputWidth()} * m.inputHeight();
  if (m.inputWidth() < 1 || m.inputHeight() < 1 || int64_t{w} != int64_t{m.outputWidth} * m.outputHeight ||
      int64_t{h} != inputPixels)
    throwText("SIRE model matrix %dx%d does not fit output %dx%d and input %dx%d\n", w, h, m.outputWidth,
              m.outputHeight, m.inputWidth(), m.inputHeight());
  checkBytes(int64_t{w} * h, 2, left, "matrix");
  BImage<short> matrix(w, h);
  if (matrix.count() > 0) readExactly(in, matrix.data(), int64_t{w} * h * 2, "SIRE matrix");
  left -= int64_t{w} * h * 2;
  const int32_t n = sireReadInt(in, left, "mean length");
  if (int64_t{n} != int64_t{m.outputWidth} * m.outputHeight)
    throwText("SIRE model mean of %d values for an output of %dx%d\n", n, m.outputWidth, m.outputHeight);
  checkBytes(n, 1, left, "mean");
  std::string bytes(static_cast<size_t>(n), '\0');
  readExactly(in, bytes.data(), n, "SIRE mean");
  m.matrix = matrix;
  m.outputMean = BVector<float>(n);
  for (int i = 0; i < n; ++i) m.outputMean.at(i) = static_cast<unsigned char>(bytes[static_cast<size_t>(i)]);
  m.inputMean = m.reduceVector(m.outputMean);
  *this = m;
}

void SireModel::save(const std::string& path) const {
  std::ofstream out(path, std::ios::binary);
  write(out);
  if (!out) throwText("Can't write SIRE model %s\n", path.c_str());
}

void SireModel::write(std::ostream& out) const {
  for (int32_t v : {inputEyeDistance, outputWidth, outputHeight, outputEyeDistance, outputEyeY, outputEyeLX})
    sireWriteInt(out, v);
  sireWriteInt(out, matrix.width());
  sireWriteInt(out, matrix.height());
  out.write(reinterpret_cast<const char*>(matrix.data()), static_cast<std::streamsize>(int64_t{matrix.count()} * 2));
  const int n = outputMean.length();
  sireWriteInt(out, n);
  float lo = 0.0f, hi = 0.0f;
  if (n > 0) {
    lo = *std::min_element(outputMean.data(), outputMean.data() + n);
    hi = *std::max_element(outputMean.data(), outputMean.data() + n);
  }
  BImage<float> stretched(n, 1);
  for (int i = 0; i < n; ++i)
    stretched.data()[i] = hi > lo ? (outputMean[i] - lo) * 255.0f / (hi - lo) : 0.0f;
  const BImage<unsigned char> bytes = BImage<unsigned char>::fromFloat(stretched);
  out.write(reinterpret_cast<const char*>(bytes.data()), n);
}

void SireModel::loadFloatForm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throwText("Can't open SIRE model %s\n", path.c_str());
  readFloatForm(in, sireFileLength(in));
}

void SireModel::readFloatForm(std::istream& in, int64_t left) {
  SireModel m = *this;
  readFloatVector(in, left, "skipped vector");
  m.outputMean = readFloatVector(in, left, "output mean");
  const int32_t w = sireReadInt(in, left, "basis width");
  const int32_t h = sireReadInt(in, left, "basis height");
  if (w < 0 || h < 0) throwText("SIRE basis %dx%d\n", w, h);
  checkBytes(int64_t{w} * h, 4, left, "basis");
  BMatrix<float> basisRead(w, h);
  if (basisRead.size() > 0) readExactly(in, basisRead.data(), int64_t{w} * h * 4, "SIRE basis");
  left -= int64_t{w} * h * 4;
  m.basis = basisRead;
  m.outputWidth = sireReadInt(in, left, "output width");
  m.outputHeight = sireReadInt(in, left, "output height");
  m.outputEyeDistance = sireReadInt(in, left, "output eye distance");
  m.outputEyeY = sireReadInt(in, left, "output eye row");
  m.outputEyeLX = sireReadInt(in, left, "output left eye");
  *this = m;
}

void SireModel::setMatrix(const BMatrix<float>& m) {
  BImage<short> out(m.width(), m.height());
  for (int64_t i = 0; i < int64_t{m.width()} * m.height(); ++i)
    out.data()[i] = static_cast<short>(std::trunc(std::clamp(m.data()[i] * 15000.0f, -32000.0f, 32000.0f)));
  matrix = out;
}

BMatrix<float> SireModel::matrixAsFloat() const {
  BMatrix<float> out(matrix.width(), matrix.height());
  for (int64_t i = 0; i < int64_t{matrix.count()}; ++i) out.data()[i] = matrix.data()[i] / 15000.0f;
  return out;
}

BImage<unsigned char> SireModel::transform(const BImage<unsigned char>& input) const {
  BVector<float> x(input.count());
  for (int i = 0; i < input.count(); ++i) x.at(i) = input.data()[i];
  const BVector<float> d = x - inputMean;
  const int w = matrix.width(), h = matrix.height();
  if (d.length() != h) throwText("Try to multiply matrix %dx%d with vector %d\n", w, h, d.length());
  BVector<float> p(w);
  p.fill(0.0f);
  for (int i = 0; i < h; ++i) {
    const short* row = matrix.data() + int64_t{i} * w;
    const float di = d[i];
    for (int j = 0; j < w; ++j) p.at(j) += row[j] / 15000.0f * di;
  }
  const BVector<float> y = p + outputMean;
  if (int64_t{y.length()} != int64_t{outputWidth} * outputHeight)
    throwText("Try combine vectors of dimensions %d and %d in %s\n", y.length(), outputWidth * outputHeight,
              "SireModel::transform");
  BImage<float> out(outputWidth, outputHeight);
  const int n = y.length();
  const float lo = n ? *std::min_element(y.data(), y.data() + n) : 0.0f;
  const float hi = n ? *std::max_element(y.data(), y.data() + n) : 0.0f;
  bool nan = false;
  for (int i = 0; i < n; ++i) nan = nan || std::isnan(y[i]);
  if (nan) {
    std::cerr << "Warning : Can't normalize nan (min: " << ' ' << lo << ";max: " << hi << ")\n";
    out.fill(0.0f);
  } else if (!(hi - lo > 0.0f)) {
    out.fill(0.0f);
  } else {
    for (int i = 0; i < n; ++i) out.data()[i] = (y[i] - lo) * 255.0f / (hi - lo);
  }
  return BImage<unsigned char>::fromFloat(out);
}

BImage<float> SireModel::reduce(const BImage<float>& image) const {
  BImage<float> out(inputWidth(), inputHeight());
  if (out.count() == 0) return out;
  BFaceLocation eyes;
  eyes.left = BPoint(outputEyeLX, outputEyeY);
  eyes.right = BPoint(outputEyeLX + outputEyeDistance, outputEyeY);
  const int target[2] = {inputEyeLX(), inputEyeY()};
  makeCanonicalImageT(image.data(), image.width(), image.height(), out.data(), out.width(), out.height(), target,
                      inputEyeDistance, eyes, 0.0f);
  return out;
}

BVector<float> SireModel::reduceVector(const BVector<float>& v) const {
  if (int64_t{v.length()} != int64_t{outputWidth} * outputHeight)
    throwText("SIRE: a vector of %d values is not an output image of %dx%d\n", v.length(), outputWidth, outputHeight);
  BImage<float> image(outputWidth, outputHeight);
  std::copy(v.data(), v.data() + v.length(), image.data());
  const BImage<float> r = reduce(image);
  return BVector<float>(r.data(), r.count());
}

void SireModel::setInputResolution(int first, int count, int eyeDistance) {
  SireModel m = *this;
  m.inputEyeDistance = eyeDistance;
  if (eyeDistance < 1 || int64_t{m.inputWidth()} * m.inputHeight() > (int64_t{1} << 26))
    throwText("SIRE input eye distance %d gives an input of %dx%d\n", eyeDistance, m.inputWidth(), m.inputHeight());
  m.componentCount = std::min(count, basis.height() - first);
  m.inputEyeDistance = eyeDistance;
  m.firstComponent = first;
  m.inputMean = m.reduceVector(m.outputMean);
  *this = m;
}

SIRE::SIRE(const char* modelPath) : model(std::make_shared<SireModel>()) { model->load(modelPath); }

void SIRE::transform(const unsigned char* input, unsigned char** output) const {
  if (!output || !*output) return;
  const BImage<unsigned char> in(input, model->inputWidth(), model->inputHeight());
  const BImage<unsigned char> out = model->transform(in);
  std::memcpy(*output, out.data(), static_cast<size_t>(out.count()));
}

void SIRE::normalizeInputImage(const unsigned char* pixels, int w, int h, unsigned char** output) const {
  if (!output || !*output) return;
  const SireModel& m = *model;
  const BImage<unsigned char> image(pixels, w, h);
  BImage<float> reduced;
  if (w == 256 && h == 256 && m.outputEyeDistance == 56) {
    BImage<float> face(w, h);
    for (int i = 0; i < w * h; ++i) face.data()[i] = pixels[i];
    const BImage<float> crop = face.cropExtended(100 - m.outputEyeLX, 125 - m.outputEyeY,
                                                 m.outputWidth - m.outputEyeLX + 100,
                                                 m.outputHeight - m.outputEyeY + 125, 1);
    reduced = m.reduce(crop);
  } else {
    const float g = static_cast<float>(w) * 0.00390625f;
    BFaceLocation eyes;
    eyes.left = BPoint(static_cast<int>(100.0f * g), static_cast<int>(125.0f * g));
    eyes.right = BPoint(static_cast<int>(100.0f * g) + static_cast<int>(56.0f * g), static_cast<int>(125.0f * g));
    reduced = BImage<float>(m.inputWidth(), m.inputHeight());
    const int target[2] = {m.inputEyeLX(), m.inputEyeY()};
    makeCanonicalImageT(image.data(), w, h, reduced.data(), reduced.width(), reduced.height(), target,
                        m.inputEyeDistance, eyes, 0.0f);
  }
  const BImage<unsigned char> bytes = BImage<unsigned char>::fromFloat(reduced);
  std::memcpy(*output, bytes.data(), static_cast<size_t>(bytes.count()));
}

}  // namespace RD
