/*
 * Turns a VRML model file and a texture file into a colour picture and a depth image of the same
 * size. The read call loads the texture and the four geometry tables, builds a mesh from them,
 * renders it through a newly made renderer and hands both results to the caller. Mesh and renderer
 * live in members but last for one render, while the file reader and the identity matrix stay for
 * the object's life.
 */
#include "VtkUtil/VrmlImporter.h"

#include "VrmlMesh.h"
#include "VrmlRendererImpl.h"
#include "VtkSupport.h"

#include "CvaImage/ByteImage.h"
#include "CvaImage/IOImage.h"
#include "EGM/DepthImage.h"
#include "EGM/ReadVRML.h"
#include "Matrix/Matrix"

#include <new>

namespace kqvut {

namespace {
constexpr const char* revisionC = nullptr;
}  // namespace

struct VrmlImporter::Geometry {
  wtmtx::Matrix points, coordIndex, texCoords, texCoordIndex;
};

VrmlImporter::VrmlImporter(unsigned widthA, unsigned heightA, unsigned countA, unsigned numberOfSmoothIterationsA,
                           unsigned char backgroundGreyA, float imageScaleA, float zBufferToleranceFactorA)
    : widthM(widthA), heightM(heightA), countM(countA), numberOfSmoothIterationsM(numberOfSmoothIterationsA),
      backgroundGreyM(backgroundGreyA), imageScaleM(imageScaleA), zBufferToleranceFactorM(zBufferToleranceFactorA) {
  // Must come before any VTK object is made: without an X display VTK's window code ends the
  // process, whereas this check throws.
  detail::requireDisplay();
  identityM = std::make_unique<wtmtx::Matrix>(4, 4);
  for (unsigned i = 0; i < 4; ++i) identityM->setValue(i, i, 1.0f);
  readerM = std::make_unique<kqegm::ReadVRML>();
}

VrmlImporter::~VrmlImporter() {
  destroyGeomData();
  rendererM.reset();
}

void VrmlImporter::read(const std::string& vrmlFileA, const std::string& textureFileA, wtimg::Image*& imageA,
                        kqegm::DepthImage*& depthImageA) {
  // Texture, tables and result are released on every path; the caller gets
  // the results only when everything succeeded.
  const std::unique_ptr<wtimg::Image> texture(kqioi::IOImageFactory::createFromFile(textureFileA));
  auto image = std::make_unique<wtimg::ByteImage>(widthM, heightM, 3u, wtimg::channelSequenceRgb, std::uint64_t(-1),
                                                  nullptr, wtimg::unitNone, 0, 0);
  Geometry geometry;
  readVrmlData(vrmlFileA, geometry);
  kqegm::DepthImage* depth = nullptr;
  // The output arguments are assigned after this call returns, so a throw leaves the caller's
  // pointers as they were.
  createRenderImage(geometry, *texture, *image, depth);
  imageA = image.release();
  depthImageA = depth;
}

void VrmlImporter::readVrmlData(const std::string& vrmlFileA, Geometry& geometryA) {
  readerM->readFile(vrmlFileA, geometryA.points, geometryA.coordIndex, geometryA.texCoords, geometryA.texCoordIndex);
}

void VrmlImporter::createRenderImage(const Geometry& geometryA, const wtimg::Image& textureA, wtimg::Image& imageA,
                                     kqegm::DepthImage*& depthImageA) {
  // Runs on normal return and on a throw alike; the renderer, which was handed the mesh, goes
  // before the mesh itself.
  struct Cleanup {
    VrmlImporter& importer;
    ~Cleanup() {
      importer.rendererM.reset();
      importer.destroyGeomData();
    }
  } cleanup{*this};
  // The mesh constructor checks the tables, so bad indices throw before a renderer is set up.
  meshM = std::make_unique<VrmlMesh>(geometryA.points, geometryA.coordIndex, geometryA.texCoords,
                                     geometryA.texCoordIndex);
  reallocateRenderer();
  rendererM->createRenderImage(textureA, meshM->polyData(), *identityM, imageA, depthImageA);
}

void VrmlImporter::destroyGeomData() { meshM.reset(); }

void VrmlImporter::initRenderer() {
  if (rendererM->isInitialized()) return;
  VrmlRendererParameters parameters;
  parameters.numberOfSmoothIterations = numberOfSmoothIterationsM;
  parameters.imageScale = imageScaleM;
  parameters.zBufferToleranceFactor = zBufferToleranceFactorM;
  parameters.detectOcclusion = false;
  // One grey value fills all three channels: 128 gives {128, 128, 128}.
  for (auto& component : parameters.backgroundColor) component = backgroundGreyM;
  rendererM->init(parameters);
}

void VrmlImporter::reallocateRenderer() {
  // Each picture gets a new renderer, since VrmlRendererImpl::init keeps the settings of its first
  // call.
  rendererM.reset();
  try {
    rendererM = std::make_unique<VrmlRendererImpl>();
  } catch (const std::bad_alloc&) {
    detail::raise("VrmlImporter::reallocateRenderer: can't allocate the renderer", revisionC);
  }
  initRenderer();
}

}  // namespace kqvut
