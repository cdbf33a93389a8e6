#include "FaceCommands/DepthImageCommands.h"

#include "Command/CommandData.h"
#include "Command/CommandError.h"

#include "CvaImage/ByteImage.h"
#include "Matrix/Matrix"
#include "VtkUtil/Points.h"
#include "VtkUtil/Renderer.h"
#include "VtkUtil/RotationWarpPose.h"
#include "core/Exception.h"

namespace kqcmd {

namespace {
constexpr const char* renderRevisionC = "$Revision: 1.4 $";
}  // namespace

RenderDepthModel::RenderDepthModel(CommandData* dataA) : TableCommand(dataA, "RenderDepthModel") {}
RenderDepthModel::~RenderDepthModel() = default;

std::string RenderDepthModel::initHeader() const { return "RenderDepthModel::init(...)\n"; }

std::span<const Attribute<RenderDepthModel>> RenderDepthModel::attributes() {
  static constexpr Attribute<RenderDepthModel> rowsC[] = {
      {"rendererId", &RenderDepthModel::rendererIdM, requiredC},
      {"depthModelId", &RenderDepthModel::depthModelIdM, requiredC},
      {"textureImageId", &RenderDepthModel::textureImageIdM, requiredC},
      {"resultImageId", &RenderDepthModel::resultImageIdM, requiredC},
      {"renderTransformId", &RenderDepthModel::renderTransformIdM},
      {"zBufferImageId", &RenderDepthModel::zBufferImageIdM},
      {"textureOn", &RenderDepthModel::textureOnM, optionalC, "true"},
      {"zBufferMinScalePoint", &RenderDepthModel::zBufferMinScalePointM, optionalC, "0"},
      {"zBufferMaxScalePoint", &RenderDepthModel::zBufferMaxScalePointM, optionalC, "0.95"},
  };
  return rowsC;
}

void RenderDepthModel::checkAttributes() {
  TableCommand::checkAttributes();
  // The renderer cannot place the model without it; found out here rather
  // than by every execute.
  if (renderTransformIdM.empty()) errorM += "\trenderTransformId unspecified.\n";
}

float RenderDepthModel::execute() {
  std::string step = "Step 01";
  try {
    if (textureImageIdM.empty() && depthModelIdM.empty() && resultImageIdM.empty())
      throwError("Nothing to do here.", renderRevisionC);
    const wtimg::Image& texture = *dataM->getConstImageById(textureImageIdM);
    wtimg::Image& result = *dataM->getImageById(resultImageIdM);
    kqvut::Points* model = dataM->getDepthModelById(depthModelIdM);
    const wtmtx::Matrix* transform = dataM->getMatrixById(renderTransformIdM);
    wtimg::Image* zBuffer = nullptr;
    if (!zBufferImageIdM.empty()) {
      zBuffer = dataM->getImageById(zBufferImageIdM);
    } else {
      // The renderer writes a z-buffer: without an id it goes to a scratch image.
      if (scratchZBufferM == nullptr)
        scratchZBufferM = std::make_unique<wtimg::ByteImage>(1, 1, 0, 0, nullptr, wtimg::unitNone, 0, 0);
      zBuffer = scratchZBufferM.get();
    }

    step = "Step 02";
    kqvut::Renderer& renderer = *dataM->getRendererById(rendererIdM);
    kqvut::RotationWarpPose pose;
    pose.textureOn = textureOnM;
    pose.zBufferMinScalePoint = zBufferMinScalePointM;
    pose.zBufferMaxScalePoint = zBufferMaxScalePointM;

    step = "Step 03 createRenderImage";
    renderer.createRenderImage(texture, model, transform, result, &pose, zBuffer);
  } catch (const kqxcp::Exception& e) {
    throwError(step + (e.getMessage() != nullptr ? e.getMessage() : ""), renderRevisionC);
  } catch (...) {
    throwError("\nunknown exception caught in " + step, renderRevisionC);
  }
  return 1.0f;
}

}  // namespace kqcmd
