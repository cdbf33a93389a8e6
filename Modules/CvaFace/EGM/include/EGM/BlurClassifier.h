// Sharpness of a 128 x 128 grey face image, from the radial distribution of
// its windowed Fourier spectrum: 0 blurred .. 1 sharp. The transform plan,
// window, ring map and work arrays are made once at construction; a
// measurement allocates nothing. Not safe for concurrent use of one
// classifier (work arrays). Refusals throw kqxcp::Exception.
#pragma once

#include <memory>
#include <vector>

namespace wtimg {
class Image;
}
namespace platform::ipp {
class Fft2D;
struct Complex32f;
}

namespace kqegm {

class BlurClassifier {
public:
  BlurClassifier();
  BlurClassifier(const BlurClassifier&) = delete;
  BlurClassifier& operator=(const BlurClassifier&) = delete;
  ~BlurClassifier();

  // Mean of the sharpness of both images.
  float calculateSharpness(const wtimg::Image* imageA, const wtimg::Image* maskA);
  float calculateSharpnessInternal(const wtimg::Image* imageA);

private:
  std::unique_ptr<platform::ipp::Fft2D> fftM;
  std::vector<float> windowM, imageM, magnitudeM;
  std::vector<platform::ipp::Complex32f> complexInM, complexOutM;
  std::vector<unsigned char> ringMapM;
  std::vector<float> ringSumsM, ringCountsM;
};

}  // namespace kqegm
