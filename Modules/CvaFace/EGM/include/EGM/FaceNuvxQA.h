// Adapter of the outside face-quality library NuvxFaceQuality (loaded by
// name on first use): switches its metrics on, hands it an image with two
// eye centres, runs it and maps each metric to the portrait check bits and
// log positions. A library that cannot be loaded fails the constructor with
// a kqxcp::Exception naming it. Not safe for concurrent use of one adapter.
#pragma once

#include "EGM/IsoImageDataType.h"

#include <memory>
#include <string>

namespace kqnuvx {
class FaceQuality;
}

namespace kqegm {

enum NuvxCheck : int {
  fCompressionArtifacts = 0, dResolution, dGreyscaleDensity, dInterlaced, dAliasingArtifacts, dSensorNoise,
  pExposure, pOutoffocus, pUnnaturalColor, pMotionblur, sPoseRoll, sPosePitch, sPoseYaw, sPoseEotation,
  sLightingUniform, sLightingFacialshadows, sLightingShadowseyesockets, sLightingHotspots, sBackgroundUniformity,
  sBackgroundShadows, sEyesopen, sGlasses, sGlassesNoglare, sGlassesSunglasses, oTexture, oFacelikeness
};

class FaceNuvxQA {
public:
  FaceNuvxQA();
  ~FaceNuvxQA();
  FaceNuvxQA(const FaceNuvxQA&) = delete;
  FaceNuvxQA& operator=(const FaceNuvxQA&) = delete;

  // The pixels are borrowed until apply returns.
  void setImage(unsigned char* pixelsA, int channelsA, int widthA, int heightA, int eye1XA, int eye1YA, int eye2XA,
                int eye2YA);
  void setAllQualityMetrics(bool onA);
  void setQualityMetrics(NuvxCheck checkA, bool onA);
  // 0 for a check without a library metric.
  float getQualityScore(NuvxCheck checkA) const;
  // Throws kqxcp::Exception "CheckQuality failed (error code = <n>)." unless
  // the library reports success.
  float apply();

  // The outputs stay unchanged for a check without a position.
  static void mapEnum(NuvxCheck checkA, FfIqcBitPos& bitA);
  static void mapEnum(NuvxCheck checkA, TokenIqcBitPos& bitA);
  static void mapEnum(NuvxCheck checkA, FfIqcLogDataPos& scoreA, FfIqcLogDataPos& thresholdA);
  static void mapEnum(NuvxCheck checkA, TokenIqcLogDataPos& scoreA, TokenIqcLogDataPos& thresholdA);
  // "" for a value outside the table.
  static std::string toString(NuvxCheck checkA);

private:
  static void mapEnum(NuvxCheck checkA, int& groupA, int& flagA);

  kqnuvx::FaceQuality* qualityM = nullptr;
};

}  // namespace kqegm
