// Fixtures of the renderer tests: textures, flat and tilted depth models,
// transforms, a recorder of the log channel.
#pragma once

#include "VtkTestSupport.h"

#include "EGM/DepthImage.h"
#include "Matrix/Matrix"
#include "VtkUtil/Points.h"
#include "core/Notification.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace vtktest {

// Smooth colour structure in 20..130, so that the textured gain stays unsaturated.
inline std::unique_ptr<wtimg::ByteImage> texture(unsigned widthA, unsigned heightA) {
  return makeImage(widthA, heightA, 3, [](unsigned xA, unsigned yA, unsigned cA) {
    const double x = xA, y = yA;
    return int(75 + 40 * std::sin(x / (19.0 + 4 * cA)) * std::cos(y / 23.0) + 15 * std::sin((x + y) / 41.0));
  });
}

// A depth image of widthA x heightA valid pixels at (col, row, depth(col, row)).
template <class Depth>
kqegm::DepthImage gridDepthImage(unsigned widthA, unsigned heightA, Depth depthA) {
  const std::size_t n = std::size_t(widthA) * heightA;
  auto* valid = new unsigned char[n];
  auto* x = new float[n];
  auto* y = new float[n];
  auto* z = new float[n];
  for (unsigned row = 0; row < heightA; ++row)
    for (unsigned col = 0; col < widthA; ++col) {
      const std::size_t i = std::size_t(row) * widthA + col;
      valid[i] = 1, x[i] = float(col), y[i] = float(row), z[i] = float(depthA(col, row));
    }
  return kqegm::DepthImage(widthA, heightA, valid, x, y, z);
}

inline std::unique_ptr<kqvut::Points> flatModel(unsigned widthA, unsigned heightA) {
  auto points = std::make_unique<kqvut::Points>(7500, 5);
  points->setPoints(gridDepthImage(widthA, heightA, [](unsigned, unsigned) { return 0.0; }), true, 0.0f);
  return points;
}

inline wtmtx::Matrix identity4() {
  wtmtx::Matrix m(4, 4);
  for (unsigned i = 0; i < 4; ++i) m.setValue(i, i, 1.0f);
  return m;
}

// A turn by degreesA about the x axis, then a translation.
inline wtmtx::Matrix turnAboutX(double degreesA, float txA = 0, float tyA = 0, float tzA = 0) {
  wtmtx::Matrix m = identity4();
  const double a = degreesA * M_PI / 180;
  m.setValue(1, 1, float(std::cos(a)));
  m.setValue(2, 1, float(-std::sin(a)));
  m.setValue(1, 2, float(std::sin(a)));
  m.setValue(2, 2, float(std::cos(a)));
  m.setValue(3, 0, txA);
  m.setValue(3, 1, tyA);
  m.setValue(3, 2, tzA);
  return m;
}

// Collects the texts of a channel while it lives.
class ChannelRecorder : public kqntc::Device {
public:
  explicit ChannelRecorder(kqntc::Notification& channelA) : channelM(channelA) { channelM.setDevice(this); }
  ~ChannelRecorder() override { channelM.setDevice(nullptr); }
  kqntc::DeviceType type() const override { return kqntc::stdErrDevice; }
  // Records arrive with a closing NUL.
  void notify(const std::string& textA) override { texts.push_back(textA.c_str()); }
  std::vector<std::string> texts;

private:
  kqntc::Notification& channelM;
};

}  // namespace vtktest
