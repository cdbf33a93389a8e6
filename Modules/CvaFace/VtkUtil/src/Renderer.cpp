/*
 * Renders a textured depth model into pictures of any aspect ratio by way of square canvases.
 * Texture, colour and depth each have a canvas whose side is the longer edge of the texture; the
 * RendererImpl draws on these, and the original rectangle is copied back out. After a set number
 * of renders the RendererImpl is replaced by a new one, for which the parameters and the accepted
 * lights are kept here and applied again.
 */
#include "VtkUtil/Renderer.h"

#include "RendererImpl.h"
#include "VtkSupport.h"

#include "CvaImage/ByteImage.h"
#include "CvaImage/IppImage.h"
#include "core/Exception.h"
#include "core/Notification.h"

#include <algorithm>
#include <string>

namespace kqvut {

namespace {


std::unique_ptr<wtimg::Image> emptyImage() {
  return std::make_unique<wtimg::ByteImage>(0, 0, 0, 0, nullptr, wtimg::unitNone, 0, 0);
}

}  // namespace

Renderer::Renderer(unsigned maxRendersA, RendererParameters parametersA)
    : maxNumberOfRenderedImagesBeforeReallocationM(maxRendersA), parametersM(std::move(parametersA)) {
  detail::requireDisplay();
  rendererImplPtrM = std::make_unique<RendererImpl>();
  rendererImplPtrM->init(parametersM);
  textureCanvasM = emptyImage();
  colourCanvasM = emptyImage();
  depthCanvasM = emptyImage();
}

Renderer::~Renderer() = default;

void Renderer::initRendererImpl() {
  if (!rendererImplPtrM->isInitialized()) rendererImplPtrM->init(parametersM);
}

void Renderer::setLights(RenderLights lightsA) {
  // Handed on first: if the lights are refused, the exception leaves lightsM as it was, and only
  // accepted sets are replayed. After sets A, B with removePreviousLights, and C, the list holds B
  // and C.
  rendererImplPtrM->setLights(lightsA);
  if (lightsA.removePreviousLights) lightsM.clear();
  lightsM.push_back(std::move(lightsA));
}

void Renderer::createRenderImage(const wtimg::Image& textureA, Points* depthModelA, const wtmtx::Matrix* transformA,
                                 wtimg::Image& resultA, const RotationWarpPose* poseA, wtimg::Image* depthA) {
  if (depthModelA == nullptr || transformA == nullptr)
    detail::raise(std::string("Renderer::createRenderImage: no ") + (depthModelA ? "transform" : "depth model") +
                      " given", nullptr);
  // A 640 x 480 texture gives n = 640. The picture fills the corner at (0, 0), and the remaining
  // 160 rows of the texture canvas stay black.
  const unsigned w = textureA.width(), h = textureA.height(), n = std::max(w, h);
  const wtimg::Roi picture(0, 0, w, h);
  const std::uint8_t black[3] = {0, 0, 0};
  // Names the work in hand, so that the handlers below can say where a failure happened.
  std::string step;
  try {
    textureCanvasM.reset(textureA.ippResize(n, n));
    step = "fillRegion";
    kqipp::IppImage texture(*textureCanvasM);
    texture.fillRegion(wtimg::Roi(0, 0, n, n), black);
    texture.copyRoi(textureA, picture, picture);
    step = "reallocate";
    resultA.reallocate(w, h, 3, wtimg::channelSequenceRgb, wtimg::dataOrderPixel);
    colourCanvasM.reset(resultA.ippResize(n, n));
    if (depthA) {
      depthA->reallocate(w, h, 1, wtimg::channelSequenceGray, wtimg::dataOrderPixel);
      depthCanvasM.reset(depthA->ippResize(n, n));
    }
    step = "rendererImplPtrM->createRenderImage";
    rendererImplPtrM->createRenderImage(*textureCanvasM, *depthModelA, *transformA, colourCanvasM.get(), poseA,
                                        depthA ? depthCanvasM.get() : nullptr, nullptr);
    step = "copyRoi";
    // Takes only the w x h corner back, which drops the padding that made the canvas square.
    kqipp::IppImage(resultA).copyRoi(*colourCanvasM, picture, picture);
    if (depthA) {
      step = "copyRoi 2";
      kqipp::IppImage(*depthA).copyRoi(*depthCanvasM, picture, picture);
    }
  } catch (const kqxcp::Exception& e) {
    detail::raise("kqxcp::Exception caught in step : " + step + (e.getMessage() ? e.getMessage() : ""),
                  nullptr);
  } catch (...) {
    detail::raise("\nunknown exception caught in step " + step, nullptr);
  }
  // Reached only after a successful render; failed ones do not count towards the reallocation.
  ++renderCountM;
  reallocateIfDue();
}

void Renderer::reallocateIfDue() {
  // A limit of 0 turns the replacement off. With a limit of 100, the hundredth successful render
  // triggers it and the count starts again at 0.
  if (maxNumberOfRenderedImagesBeforeReallocationM == 0 || renderCountM < maxNumberOfRenderedImagesBeforeReallocationM)
    return;
  // The new object is initialised and lit completely before it takes over, so an exception on the
  // way leaves the old one in use. The lights are replayed in the order they were set.
  auto fresh = std::make_unique<RendererImpl>();
  fresh->init(parametersM);
  for (const RenderLights& lights : lightsM) fresh->setLights(lights);
  rendererImplPtrM = std::move(fresh);
  renderCountM = 0;
  kqntc::log << "Reallocate kqvut::RendererImpl" << kqntc::notify;
}

}  // namespace kqvut
