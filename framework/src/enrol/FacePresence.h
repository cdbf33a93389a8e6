// Tells whether a grey image shows a face, by the eye locator's face
// detector on the image at half size. An iris image is the close-up of one
// eye, where the detector finds no face; in a portrait it finds one. The
// detector is kept between calls for one image size. One caller at a time.
#pragma once

#include <memory>

namespace tevlib {
class CRTDex;
}

namespace wtimg {
class Image;
}

namespace wtcva {

class FacePresence {
public:
  FacePresence();
  FacePresence(const FacePresence&) = delete;
  FacePresence& operator=(const FacePresence&) = delete;
  ~FacePresence();

  // The faces the detector finds in the 8-bit grey image (with located eyes,
  // or a quarter of its shorter side wide); 0 for an image
  // too small to hold one. Throws what the detector throws (its cascades
  // cannot be read).
  int facesIn(const wtimg::Image& greyA);

private:
  std::unique_ptr<tevlib::CRTDex> detectorM;
  int widthM = 0, heightM = 0;
};

}  // namespace wtcva
