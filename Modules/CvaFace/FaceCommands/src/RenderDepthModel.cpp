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

RenderDepthModel::RenderDepthModel(CommandData* dataA) : ProcessingCommand(dataA, "RenderDepthModel") {}
RenderDepthModel::~RenderDepthModel() = default;

std::string RenderDepthModel::initHeader() const { return "RenderDepthModel::init(...)\n"; }

bool RenderDepthModel::readAttribute(const std::string& nameA, const char* valueA) {
  if (nameA == "rendererId")
    rendererIdM = valueA;
  else if (nameA == "depthModelId")
    depthModelIdM = valueA;
  else if (nameA == "textureImageId")
    textureImageIdM = valueA;
  else if (nameA == "resultImageId")
    resultImageIdM = valueA;
  else if (nameA == "renderTransformId")
    renderTransformIdM = valueA;
  else if (nameA == "zBufferImageId")
    zBufferImageIdM = valueA;
  else if (nameA == "textureOn")
    textureOnM = toBool(valueA);
  else if (nameA == "zBufferMinScalePoint")
    zBufferMinScalePointM = toFloat(valueA);
  else if (nameA == "zBufferMaxScalePoint")
    zBufferMaxScalePointM = toFloat(valueA);
  else
    return false;
  return true;
}

void RenderDepthModel::checkAttributes() {
  if (rendererIdM.empty()) errorM += "\trendererId unspecified.\n";
  if (depthModelIdM.empty()) errorM += "\tdepthModelId unspecified.\n";
  if (textureImageIdM.empty()) errorM += "\ttextureImageId unspecified.\n";
  if (resultImageIdM.empty()) errorM += "\tresultImageId unspecified.\n";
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
