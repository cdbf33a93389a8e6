/*
 * Draws a grey eye in floating point, layer over layer, and rounds to bytes only at the end. For
 * each pixel, RenderSyntheticEye takes the ray from the pupil centre, finds where it meets the
 * pupil edge and the iris circle, and uses the position between them as the texture's radial
 * coordinate. Later layers cover earlier ones: sclera, iris, pupil, upper lid with lashes, lower
 * lid, spots. Blur, interlace and noise then act on the finished picture, in that order. The
 * texture's generator depends on the identity alone, so the same iris can be drawn with other
 * noise or geometry.
 */
#include "SyntheticEye.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <random>

namespace orlec::testing {

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kTextureComponents = 6;

struct TextureComponent {
  // Whole cycles per turn, so the texture meets itself without a seam where theta wraps.
  int angularFrequency;
  double radialFrequency;
  double phase;
  double weight;
};

std::array<TextureComponent, kTextureComponents> TextureOf(uint32_t identityA) {
  // The unsigned product wraps modulo 2^32, which is well defined for large identities.
  std::mt19937 random(identityA * 2654435761u + 12345u);
  std::uniform_int_distribution<int> angular(6, 40);
  std::uniform_real_distribution<double> radial(0.5, 3.0);
  std::uniform_real_distribution<double> phase(0.0, 2.0 * M_PI);
  std::uniform_real_distribution<double> weight(0.5, 1.0);
  std::array<TextureComponent, kTextureComponents> components{};
  // Braces evaluate the four draws left to right, which fixes the order in which the generator is
  // used; reordering them changes the texture of each identity.
  for (auto& component : components)
    component = {angular(random), radial(random), phase(random), weight(random)};
  return components;
}

// Distance to the pupil edge along the ray from the pupil centre at theta.
double PupilEdgeDistance(const SyntheticEyeLayout& layoutA, double thetaA) {
  const double dx = std::sin(thetaA);
  const double dy = std::cos(thetaA);
  const double axis = layoutA.pupilAxisDegrees * M_PI / 180.0;
  // (u, v) is the ray's unit direction in the ellipse's own axes, u along the long one. With
  // radius 35, ratio 1.2 and axis 0, theta = pi/2 gives u = 1 and distance 42, theta = 0 gives 35.
  const double u = dx * std::cos(axis) + dy * std::sin(axis);
  const double v = -dx * std::sin(axis) + dy * std::cos(axis);
  const double a = layoutA.pupilRadius * layoutA.pupilAxisRatio;
  const double b = layoutA.pupilRadius;
  return 1.0 / std::sqrt(u * u / (a * a) + v * v / (b * b));
}

// Distance from the pupil centre to the iris circle along theta.
double LimbusDistance(const SyntheticEyeLayout& layoutA, double thetaA) {
  const double dx = std::sin(thetaA);
  const double dy = std::cos(thetaA);
  const double ox = layoutA.pupilX - layoutA.irisX;
  const double oy = layoutA.pupilY - layoutA.irisY;
  const double along = ox * dx + oy * dy;
  // Constant term of the quadratic for the ray's crossing with the circle; negative while the
  // pupil centre lies inside the iris, which makes the root below positive. Pupil (300, 250), iris
  // (305, 245), radius 110, theta = pi/2: along = -5, rest = -12050, distance 5 + sqrt(12075) =
  // 114.9.
  const double rest = ox * ox + oy * oy - layoutA.irisRadius * layoutA.irisRadius;
  return -along + std::sqrt(std::max(0.0, along * along - rest));
}

// Fraction of a pixel on the inner side of an edge at signed distance d.
double Coverage(double insideDistanceA) { return std::clamp(insideDistanceA + 0.5, 0.0, 1.0); }

double Mix(double outerA, double innerA, double coverageA) { return outerA + (innerA - outerA) * coverageA; }

void BoxBlur(std::vector<double>& pixelsA, int radiusA) {
  if (radiusA <= 0) return;
  std::vector<double> temporary(pixelsA.size());
  const int n = 2 * radiusA + 1;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      double sum = 0;
      // Clamping repeats the border pixel, so the divisor n holds at the edges too and a flat
      // image keeps its grey.
      for (int d = -radiusA; d <= radiusA; ++d) sum += pixelsA[y * kWidth + std::clamp(x + d, 0, kWidth - 1)];
      temporary[y * kWidth + x] = sum / n;
    }
  // Averaging the row means down the columns equals the full square mean, at 2n reads per pixel
  // instead of n * n.
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      double sum = 0;
      for (int d = -radiusA; d <= radiusA; ++d) sum += temporary[std::clamp(y + d, 0, kHeight - 1) * kWidth + x];
      pixelsA[y * kWidth + x] = sum / n;
    }
}

double TextureValue(const std::array<TextureComponent, kTextureComponents>& componentsA, double thetaA, double rhoA) {
  double value = 0;
  double total = 0;
  for (const TextureComponent& c : componentsA) {
    value += c.weight * std::cos(c.angularFrequency * thetaA + c.phase) * std::cos(M_PI * c.radialFrequency * rhoA + c.phase);
    total += c.weight;
  }
  // Dividing by the weight sum, at least 6 * 0.5 = 3, keeps the result within -1..1, so
  // textureAmplitude bounds the grey swing.
  return value / total;
}

}  // namespace

double IrisTexture(uint32_t identityA, double thetaA, double rhoA) {
  return TextureValue(TextureOf(identityA), thetaA, rhoA);
}

SyntheticEye RenderSyntheticEye(const SyntheticEyeLayout& layoutA) {
  std::vector<double> pixels(size_t(kWidth) * kHeight);
  const auto texture = TextureOf(layoutA.identity);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const double dx = x - layoutA.pupilX;
      const double dy = y - layoutA.pupilY;
      const double distance = std::hypot(dx, dy);
      const double theta = std::atan2(dx, dy);
      const double pupilEdge = PupilEdgeDistance(layoutA, theta);
      // The limbus stays at least one pixel beyond the pupil edge, so the division for rho never
      // meets zero or a negative span.
      const double limbus = std::max(LimbusDistance(layoutA, theta), pupilEdge + 1.0);
      const double rho = std::clamp((distance - pupilEdge) / (limbus - pupilEdge), 0.0, 1.0);
      const double iris =
          layoutA.irisGrey + layoutA.textureAmplitude * TextureValue(texture, theta + layoutA.rotationRadians, rho);
      const double irisDistance = std::hypot(x - layoutA.irisX, y - layoutA.irisY);
      double value = Mix(layoutA.scleraGrey, iris, Coverage(layoutA.irisRadius - irisDistance));
      value = Mix(value, layoutA.pupilGrey, Coverage(pupilEdge - distance));
      pixels[size_t(y) * kWidth + x] = value;
    }
  }
  SyntheticEye eye;
  // Lashes draw from this generator before the noise does, so another lashCount also changes the
  // noise pattern.
  std::mt19937 random(layoutA.seed);
  const auto lidRow = [&](double c0A, double c2A, int xA) {
    const double d = xA - layoutA.irisX;
    return layoutA.irisY + c0A + c2A * d * d;
  };
  // Without an upper lid, upperLidC2 and lashCount have no effect.
  if (layoutA.upperLidC0 != 0.0) {
    eye.upperLidRow = layoutA.irisY + layoutA.upperLidC0;
    for (int x = 0; x < kWidth; ++x) {
      const double edge = lidRow(layoutA.upperLidC0, layoutA.upperLidC2, x);
      for (int y = 0; y < kHeight; ++y)
        pixels[size_t(y) * kWidth + x] = Mix(pixels[size_t(y) * kWidth + x], layoutA.skinGrey, Coverage(edge - y));
    }
    std::uniform_real_distribution<double> column(layoutA.irisX - layoutA.irisRadius, layoutA.irisX + layoutA.irisRadius);
    std::uniform_real_distribution<double> length(4.0, 14.0);
    std::uniform_real_distribution<double> slant(-0.4, 0.4);
    for (int i = 0; i < layoutA.lashCount; ++i) {
      const double x0 = column(random);
      const double y0 = lidRow(layoutA.upperLidC0, layoutA.upperLidC2, int(x0));
      const double l = length(random);
      const double s = slant(random);
      // Half-pixel steps move at most 0.2 columns sideways, so a strand has no gaps; pixels hit
      // twice just get the same grey again.
      for (double t = 0; t < l; t += 0.5) {
        const int x = int(std::lround(x0 + s * t));
        const int y = int(std::lround(y0 + t));
        if (x >= 0 && x < kWidth && y >= 0 && y < kHeight) pixels[size_t(y) * kWidth + x] = 12.0;
      }
    }
  }
  if (layoutA.lowerLidC0 != 0.0) {
    eye.lowerLidRow = layoutA.irisY + layoutA.lowerLidC0;
    for (int x = 0; x < kWidth; ++x) {
      const double edge = lidRow(layoutA.lowerLidC0, layoutA.lowerLidC2, x);
      for (int y = 0; y < kHeight; ++y)
        pixels[size_t(y) * kWidth + x] = Mix(pixels[size_t(y) * kWidth + x], layoutA.skinGrey, Coverage(y - edge));
    }
  }
  for (const EyeSpot& spot : layoutA.spots)
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        pixels[size_t(y) * kWidth + x] =
            Mix(pixels[size_t(y) * kWidth + x], 255.0, Coverage(spot.radius - std::hypot(x - spot.x, y - spot.y)));
  BoxBlur(pixels, layoutA.blurRadius);
  if (layoutA.interlaceShift != 0 || layoutA.interlaceOffset != 0) {
    // A separate row is needed because shifting in place would read pixels already overwritten.
    std::vector<double> row(kWidth);
    for (int y = 1; y < kHeight; y += 2) {
      for (int x = 0; x < kWidth; ++x)
        row[x] = pixels[size_t(y) * kWidth + std::clamp(x - layoutA.interlaceShift, 0, kWidth - 1)] + layoutA.interlaceOffset;
      std::copy(row.begin(), row.end(), pixels.begin() + std::ptrdiff_t(y) * kWidth);
    }
  }
  // The distribution requires a positive sigma, hence 1.0 when noise is off; it is then never
  // sampled.
  std::normal_distribution<double> noise(0.0, layoutA.noiseSigma > 0 ? layoutA.noiseSigma : 1.0);
  eye.image.resize(pixels.size());
  for (size_t i = 0; i < pixels.size(); ++i) {
    const double value = pixels[i] + (layoutA.noiseSigma > 0 ? noise(random) : 0.0);
    // Clamping comes after the offset and noise, so values outside 0..255 saturate instead of
    // wrapping.
    eye.image[i] = uint8_t(std::clamp(std::lround(value), 0L, 255L));
  }
  return eye;
}

}  // namespace orlec::testing
