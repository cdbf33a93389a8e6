// Turns a textured VRML face model (the layout ReadVRML reads) and its
// texture file into a colour image of the model in parallel projection along
// its z axis and a depth image holding, per pixel, the model point seen
// there (y and z negated). Needs an X display (DISPLAY): construction throws
// when none opens. Failures throw kqxcp::Exception; nothing is kept between
// reads but the settings. One caller at a time.
#pragma once

#include <memory>
#include <string>

namespace wtimg {
class Image;
}
namespace wtmtx {
class Matrix;
}
namespace kqegm {
class DepthImage;
class ReadVRML;
}  // namespace kqegm

namespace kqvut {

class VrmlMesh;
class VrmlRendererImpl;

class VrmlImporter {
public:
  // countA is kept and not consulted; imageScaleA is the viewed height in
  // model units.
  VrmlImporter(unsigned widthA = 640, unsigned heightA = 480, unsigned countA = 1,
               unsigned numberOfSmoothIterationsA = 20, unsigned char backgroundGreyA = 158,
               float imageScaleA = 450.0f, float zBufferToleranceFactorA = 1.0f);
  VrmlImporter(const VrmlImporter&) = delete;
  VrmlImporter& operator=(const VrmlImporter&) = delete;
  virtual ~VrmlImporter();

  // imageA and depthImageA receive new objects owned by the caller; on a
  // throw neither is set.
  void read(const std::string& vrmlFileA, const std::string& textureFileA, wtimg::Image*& imageA,
            kqegm::DepthImage*& depthImageA);

  unsigned width() const { return widthM; }
  unsigned height() const { return heightM; }
  unsigned numberOfSmoothIterations() const { return numberOfSmoothIterationsM; }
  unsigned char backgroundGrey() const { return backgroundGreyM; }
  float imageScale() const { return imageScaleM; }
  float zBufferToleranceFactor() const { return zBufferToleranceFactorM; }

protected:
  struct Geometry;

  void readVrmlData(const std::string& vrmlFileA, Geometry& geometryA);
  void createRenderImage(const Geometry& geometryA, const wtimg::Image& textureA, wtimg::Image& imageA,
                         kqegm::DepthImage*& depthImageA);
  void destroyGeomData();
  void initRenderer();
  void reallocateRenderer();

private:
  unsigned widthM;
  unsigned heightM;
  unsigned countM;
  unsigned numberOfSmoothIterationsM;
  unsigned char backgroundGreyM;
  float imageScaleM;
  float zBufferToleranceFactorM;
  std::unique_ptr<wtmtx::Matrix> identityM;
  std::unique_ptr<kqegm::ReadVRML> readerM;
  std::unique_ptr<VrmlMesh> meshM;
  std::unique_ptr<VrmlRendererImpl> rendererM;
};

}  // namespace kqvut
