/*
 * Finds how far a face is turned in the image plane from the mirror symmetry of its spectrum or
 * cepstrum, and can turn the image by that angle. init() has to succeed first, because it checks
 * the constructor's values and creates the transform. The region is then clipped, made grey,
 * optionally eroded, fitted into a square and transformed. Rings of the resulting plane are
 * sampled by angle, and the axis about which they mirror best gives the turn. derotateImage() runs
 * the same search and rotates a copy of the image.
 */
#include "CvaImage/CepstrumSymmetryDerotation.h"

#include "CvaImage/Image.h"
#include "CvaImage/IppImage.h"

#include "platform/ipp/fft.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kqipp {
namespace {

constexpr int polarStepsC = 720;            // samples over half a turn: 0.25 degree apart
constexpr double polarStepC = 180.0 / polarStepsC;
constexpr double largestAngleC = 45.0;      // beyond it the quarter-turn axis answers as well

// std::to_string prints six decimals, so 0.250000 becomes "0.25" and 45.000000 becomes "45." and
// then "45". The decimal point stops the stripping, which keeps the zeros of a number such as 100.
std::string number(double valueA) {
  std::string text = std::to_string(valueA);
  text.erase(text.find_last_not_of('0') + 1);
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

void require(bool conditionA, const std::string& whatA) {
  if (!conditionA) throw std::invalid_argument("CepstrumSymmetryDerotation: " + whatA);
}

// A plane of side x side floats, row after row.
struct Plane {
  int side;
  std::vector<float> values;
  // Does no range check: both indices must lie in 0 .. side - 1, which wrapped() ensures by
  // reducing them first.
  float at(int xA, int yA) const { return values[std::size_t(yA) * std::size_t(side) + std::size_t(xA)]; }
};

// The grey minimum of each 3 x 3 neighbourhood, the border clamped.
std::vector<float> eroded(const std::vector<float>& greyA, int widthA, int heightA) {
  // The minima go into a second buffer, since writing them in place would feed already lowered
  // pixels into the next neighbourhoods.
  std::vector<float> out(greyA.size());
  for (int y = 0; y < heightA; ++y)
    for (int x = 0; x < widthA; ++x) {
      float lowest = std::numeric_limits<float>::max();
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int sx = std::clamp(x + dx, 0, widthA - 1), sy = std::clamp(y + dy, 0, heightA - 1);
          lowest = std::min(lowest, greyA[std::size_t(sy) * std::size_t(widthA) + std::size_t(sx)]);
        }
      out[std::size_t(y) * std::size_t(widthA) + std::size_t(x)] = lowest;
    }
  return out;
}

// The window scaled alike in both directions to fit a sideA square (area
// means), less its mean, under a Hann window, centred in the square.
std::vector<platform::ipp::Complex32f> windowed(const std::vector<float>& greyA, int widthA, int heightA, int sideA) {
  // The longer side fills the square and the shorter one keeps its proportion: 200 x 100 into 64
  // gives scale 0.32, w = 64 and h = 32, with 16 empty rows above and below.
  const double scale = double(sideA) / double(std::max(widthA, heightA));
  // The lower bound of 1 matters for very thin windows: 4 x 1000 into 16 would otherwise round to
  // a width of 0.
  const int w = std::clamp(int(std::lround(widthA * scale)), 1, sideA);
  const int h = std::clamp(int(std::lround(heightA * scale)), 1, sideA);
  std::vector<double> small(std::size_t(w) * std::size_t(h));
  for (int y = 0; y < h; ++y) {
    // Source rows averaged into row y, end exclusive. At scale 0.32 row 0 covers 0..3 and row 1
    // covers 3..6, so neighbours may share a row. When enlarging, the y0 + 1 keeps at least one
    // source row and so a divisor above 0.
    const int y0 = int(y / scale), y1 = std::max(y0 + 1, std::min(heightA, int(std::ceil((y + 1) / scale))));
    for (int x = 0; x < w; ++x) {
      const int x0 = int(x / scale), x1 = std::max(x0 + 1, std::min(widthA, int(std::ceil((x + 1) / scale))));
      double sum = 0;
      for (int sy = y0; sy < y1; ++sy)
        for (int sx = x0; sx < x1; ++sx) sum += greyA[std::size_t(sy) * std::size_t(widthA) + std::size_t(sx)];
      small[std::size_t(y) * std::size_t(w) + std::size_t(x)] = sum / double((y1 - y0) * (x1 - x0));
    }
  }
  // Without this step the plain brightness of the window would dominate the low frequencies.
  double mean = 0;
  for (double v : small) mean += v;
  mean /= double(small.size());
  std::vector<platform::ipp::Complex32f> square(std::size_t(sideA) * std::size_t(sideA));
  // Pixels outside the w x h rectangle, and all imaginary parts, keep the value the vector gave
  // them.
  const int left = (sideA - w) / 2, top = (sideA - h) / 2;
  for (int y = 0; y < h; ++y) {
    // The weight fades the picture out towards its edges, whose hard steps would otherwise add
    // horizontal and vertical streaks to the spectrum. Sampling at y + 0.5 keeps it symmetric: h =
    // 4 gives about 0.15, 0.85, 0.85, 0.15, and h = 1 gives 1.
    const double wy = 0.5 - 0.5 * std::cos(2.0 * M_PI * (y + 0.5) / h);
    for (int x = 0; x < w; ++x) {
      const double wx = 0.5 - 0.5 * std::cos(2.0 * M_PI * (x + 0.5) / w);
      square[std::size_t(top + y) * std::size_t(sideA) + std::size_t(left + x)].re =
          float((small[std::size_t(y) * std::size_t(w) + std::size_t(x)] - mean) * wx * wy);
    }
  }
  return square;
}

// Bilinear value of the plane at (uA, vA) about its origin, which wraps (the
// transform's zero frequency at index 0).
double wrapped(const Plane& planeA, double uA, double vA) {
  const int n = planeA.side;
  // floor, not a cast, keeps the fractions in 0..1 for negative coordinates too: -0.25 gives index
  // -1 and fraction 0.75, so index 0 gets the larger weight.
  const double fu = std::floor(uA), fv = std::floor(vA);
  const double au = uA - fu, av = vA - fv;
  // The remainder of a negative int is negative in C++, hence the added n: with n = 64, index -1
  // becomes 63.
  auto at = [&](int uB, int vB) { return double(planeA.at(((uB % n) + n) % n, ((vB % n) + n) % n)); };
  const int u0 = int(fu), v0 = int(fv);
  return (1 - av) * ((1 - au) * at(u0, v0) + au * at(u0 + 1, v0)) +
         av * ((1 - au) * at(u0, v0 + 1) + au * at(u0 + 1, v0 + 1));
}

// Rings rA.. of the plane in polar samples over half a turn (the plane is
// point-symmetric), each ring less its mean and over its deviation.
std::vector<std::vector<double>> polarRings(const Plane& planeA, int firstA, int lastA) {
  std::vector<std::vector<double>> rings;
  for (int r = firstA; r <= lastA; ++r) {
    std::vector<double> ring(polarStepsC);
    double mean = 0;
    for (int k = 0; k < polarStepsC; ++k) {
      // Sample k lies at k * 0.25 degrees, so sample 360 is the vertical direction.
      const double phi = k * polarStepC * M_PI / 180.0;
      ring[std::size_t(k)] = wrapped(planeA, r * std::cos(phi), r * std::sin(phi));
      mean += ring[std::size_t(k)];
    }
    mean /= polarStepsC;
    double spread = 0;
    // After this each ring has mean 0 and deviation 1, so strong inner rings do not outweigh faint
    // outer ones in the score.
    for (double& v : ring) v -= mean, spread += v * v;
    spread = std::sqrt(spread / polarStepsC);
    // A constant ring stays at zero instead of being divided by 0, and then adds nothing to the
    // asymmetry.
    if (spread > 0)
      for (double& v : ring) v /= spread;
    rings.push_back(std::move(ring));
  }
  return rings;
}

// How far the rings are from mirror symmetry about the axis at sample axisA.
double asymmetry(const std::vector<std::vector<double>>& ringsA, int axisA) {
  // Compares samples at equal distance on both sides of the axis; 0 is perfect symmetry. Indices
  // wrap at 720 because the ring repeats after half a turn. Offsets 0 and 360 are left out, as
  // they would compare a sample with itself. An axis and the one at right angles to it get the
  // same score, which is why the search is limited to 45 degrees either way.
  double sum = 0;
  for (const std::vector<double>& ring : ringsA)
    for (int k = 1; k < polarStepsC / 2; ++k)
      sum += std::fabs(ring[std::size_t((axisA + k) % polarStepsC)] -
                       ring[std::size_t((axisA - k + polarStepsC) % polarStepsC)]);
  return sum;
}

}  // namespace

// Stores the values unchecked; a bad combination is reported by init().
CepstrumSymmetryDerotation::CepstrumSymmetryDerotation(int fftOrderA, double heightOffsetFactorLowA,
                                                       double heightOffsetFactorHighA, int derotationModeA,
                                                       double minDerotationAngleA, double maxDerotationAngleA,
                                                       bool useErosionA)
    : fftOrderM(fftOrderA),
      heightOffsetFactorLowM(heightOffsetFactorLowA),
      heightOffsetFactorHighM(heightOffsetFactorHighA),
      derotationModeM(derotationModeA),
      minDerotationAngleM(minDerotationAngleA),
      maxDerotationAngleM(maxDerotationAngleA),
      useErosionM(useErosionA) {}

CepstrumSymmetryDerotation::~CepstrumSymmetryDerotation() = default;

void CepstrumSymmetryDerotation::init() {
  // These orders give squares of 16 to 1024 pixels. Even the smallest leaves rings to compare:
  // 2..4 in the spectrum and 3..6 in the cepstrum.
  require(fftOrderM >= 4 && fftOrderM <= 10, "fftOrder " + std::to_string(fftOrderM) + " not in 4..10");
  require(derotationModeM == 0 || derotationModeM == 1,
          "derotationMode " + std::to_string(derotationModeM) + " is neither 0 (spectrum) nor 1 (cepstrum)");
  const double low = heightOffsetFactorLowM, high = heightOffsetFactorHighM;
  require(std::isfinite(low) && std::isfinite(high) && low >= 0 && high >= 0 && low + high < 1,
          "heightOffsetFactorLow " + number(low) + " and heightOffsetFactorHigh " + number(high) +
              " must be finite, not negative and leave rows (sum below 1)");
  const double lowest = minDerotationAngleM, highest = maxDerotationAngleM;
  require(std::isfinite(lowest) && std::isfinite(highest) && lowest >= 0 && lowest <= highest &&
              highest <= largestAngleC,
          "minDerotationAngle " + number(lowest) + " and maxDerotationAngle " + number(highest) +
              " must be finite with 0 <= min <= max <= " + number(largestAngleC));
  std::unique_ptr<platform::ipp::Fft2D> fft;
  if (platform::ipp::Fft2D::Create(fftOrderM, fftOrderM, platform::ipp::FftScaling::kInverseByN, &fft) !=
      platform::ipp::kOk)
    throw std::runtime_error("CepstrumSymmetryDerotation: no transform of order " + std::to_string(fftOrderM));
  // The member is replaced only after every check and the creation succeeded, so an init() that
  // throws leaves fftM unchanged.
  fftM = std::move(fft);
}

void CepstrumSymmetryDerotation::calculateDerotationAngle(const wtimg::Image& imageA, const wtimg::Roi& regionA,
                                                          float& angleA, wtimg::Point2DT<int>& centreA) const {
  if (!fftM) throw std::logic_error("CepstrumSymmetryDerotation: used before init");
  // Clips the region to the image. The sums are made in 64 bits so that left plus width cannot
  // overflow an int.
  const std::int64_t left = std::max<std::int64_t>(regionA.left(), 0), top = std::max<std::int64_t>(regionA.top(), 0);
  const std::int64_t right = std::min<std::int64_t>(std::int64_t(regionA.left()) + regionA.width(), imageA.width());
  const std::int64_t bottom = std::min<std::int64_t>(std::int64_t(regionA.top()) + regionA.height(), imageA.height());
  const std::int64_t rows = bottom - top;
  // The low factor cuts rows at the top and the high factor at the bottom: 100 rows from 0 with
  // 0.2 and 0.1 leave rows 20..89.
  const std::int64_t first = top + std::int64_t(std::lround(double(rows) * heightOffsetFactorLowM));
  const std::int64_t last = bottom - std::int64_t(std::lround(double(rows) * heightOffsetFactorHighM));
  // Also catches a region wholly outside the image, whose differences are zero or negative.
  // Neither output argument has been written at this point.
  if (right - left < 4 || last - first < 4)
    throw std::invalid_argument("CepstrumSymmetryDerotation: region (" + std::to_string(regionA.left()) + ", " +
                                std::to_string(regionA.top()) + ", " + std::to_string(regionA.width()) + ", " +
                                std::to_string(regionA.height()) + ") has too little inside the " +
                                std::to_string(imageA.width()) + "x" + std::to_string(imageA.height()) + " image");
  // The centre belongs to the clipped region before the height factors cut it: in the example of
  // 100 rows it is row 50, not the middle of rows 20..89.
  centreA = {int(left + (right - left) / 2), int(top + rows / 2)};

  const int width = int(right - left), height = int(last - first);
  std::unique_ptr<wtimg::Image> window(imageA.crop(int(left), int(first), unsigned(width), unsigned(height)));
  // The three weights add up to 1, so the grey values keep the range of the input.
  std::unique_ptr<wtimg::Image> grey(window->convertToGray(0.212671f, 0.71516f, 0.072169f));
  std::vector<float> values(std::size_t(width) * std::size_t(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      values[std::size_t(y) * std::size_t(width) + std::size_t(x)] = *grey->data(unsigned(x), unsigned(y), 0);
  if (useErosionM) values = eroded(values, width, height);

  const int side = 1 << fftOrderM;
  std::vector<platform::ipp::Complex32f> square = windowed(values, width, height, side);
  // Row distance in bytes, without padding. Source and destination are the same buffer, so the
  // transform overwrites the picture.
  const int step = int(sizeof(platform::ipp::Complex32f)) * side;
  if (fftM->Forward(square.data(), step, square.data(), step) != platform::ipp::kOk)
    throw std::runtime_error("CepstrumSymmetryDerotation: transform failed");
  Plane plane{side, std::vector<float>(square.size())};
  // The logarithm compresses the large range of magnitudes, and log1p maps a magnitude of 0 to 0
  // where a plain log would give minus infinity.
  for (std::size_t i = 0; i < square.size(); ++i)
    plane.values[i] = float(std::log1p(std::hypot(double(square[i].re), double(square[i].im))));
  // For the spectrum, the rings next to zero frequency are skipped and the outer half is unused:
  // side 256 gives rings 2..64.
  int firstRing = 2, lastRing = side / 4;
  if (derotationModeM == 1) {
    // Mode 1 transforms the log spectrum back, as real values, which turns the plane into a
    // cepstrum.
    for (std::size_t i = 0; i < square.size(); ++i) square[i] = {plane.values[i], 0.0f};
    if (fftM->Inverse(square.data(), step, square.data(), step) != platform::ipp::kOk)
      throw std::runtime_error("CepstrumSymmetryDerotation: transform failed");
    for (std::size_t i = 0; i < square.size(); ++i)
      plane.values[i] = float(std::hypot(double(square[i].re), double(square[i].im)));
    // Stopping at side / 2 - 2 keeps the bilinear neighbours short of the wrap-around: with side
    // 256 ring 126 reads up to index 127.
    firstRing = 3, lastRing = side / 2 - 2;
  }
  const std::vector<std::vector<double>> rings = polarRings(plane, firstRing, lastRing);

  // The axis of an upright face runs at 90 degrees; a face turned clockwise
  // on the screen by t turns it to 90 + t.
  const int reach = int(std::floor(maxDerotationAngleM / polarStepC + 1e-9));
  // Sample 360, or 90 degrees. Candidate i is the axis i quarter degrees away from it, and its
  // score is kept at index i + reach.
  const int upright = polarStepsC / 2;
  std::vector<double> scores;
  for (int i = -reach; i <= reach; ++i) scores.push_back(asymmetry(rings, upright + i));
  // Starting from no turn means that equal scores everywhere, as for a window of one uniform grey,
  // give an angle of 0.
  int best = 0;
  for (int i = -reach; i <= reach; ++i) {
    // Ties keep the smaller turn.
    const double score = scores[std::size_t(i + reach)], kept = scores[std::size_t(best + reach)];
    if (score < kept - 1e-9 || (std::fabs(score - kept) <= 1e-9 && std::abs(i) < std::abs(best))) best = i;
  }
  double angle = best * polarStepC;
  // At either end of the search range one neighbour is missing, so the angle stays on the sampled
  // step.
  if (best > -reach && best < reach) {
    const double a = scores[std::size_t(best + reach - 1)], b = scores[std::size_t(best + reach)],
                 c = scores[std::size_t(best + reach + 1)];
    // Fits a parabola through the best score and its neighbours to get below a quarter degree.
    // Scores 10, 6, 8 give curve 6 and a shift of 0.5 * 2 / 6 = 0.17 steps, about 0.04 degrees
    // towards the lower neighbour. A curve of 0 would mean a division by zero.
    const double curve = a - 2 * b + c;
    if (curve > 0) angle += 0.5 * (a - c) / curve * polarStepC;
  }
  // Turns below the minimum are reported as exactly 0; one equal to the minimum is kept.
  angleA = std::fabs(angle) < minDerotationAngleM ? 0.0f : float(angle);
}

void CepstrumSymmetryDerotation::derotateImage(const wtimg::Image& imageA, const wtimg::Roi& regionA, float& angleA,
                                               wtimg::Point2DT<int>& centreA, wtimg::Image& outputA,
                                               std::uint8_t fillA) const {
  // Runs first because it supplies the centre and angle for the rotation; if it throws, outputA
  // has not been touched.
  calculateDerotationAngle(imageA, regionA, angleA, centreA);
  // The rotation works on this copy, so imageA keeps its pixels.
  std::unique_ptr<wtimg::Image> turned(imageA.deepCopy());
  IppImage(*turned).rotate(centreA, angleA, 4, fillA);
  outputA.assign(*turned);
}

}  // namespace kqipp
