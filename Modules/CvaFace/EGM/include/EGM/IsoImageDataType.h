// The portrait image types of the check bit strings and log data, and the
// bit and log positions the portrait checks use.
#pragma once

namespace kqegm {

// 0 full frontal, 1 token, 2 basic checks; any other number is kept as the
// type and has no bits and no log bytes.
enum IsoImageDataType : int { fullFrontalC = 0, tokenC = 1, basicChecksC = 2 };

enum FfIqcBitPos : unsigned {
  ffFnPoseYawC = 0,
  ffFnPoseRollC = 2,
  ffFnIlluminationC = 7,
  ffFnBlurC = 8,
  ffFnFacialAreaShadowC = 9,
  ffFnOutsideQualityC = 11,
  ffFnInterlaced = 12,
  ffFnAliasingArtifacts,
  ffFnExposure,
  ffFnOutoffocus,
  ffFnUnnaturalColor,
  ffFnMotionblur,
  ffFnLightingUniform,
  ffFnLightingFacialshadows,
  ffFnLightingShadowseyesockets,
  ffFnLightingHotspots,
  ffFnEyesopen,
  ffFnGlasses,
  ffFnGlassesNoglare,
  ffFnGlassesSunglasses,
  ffFnGreyscaleDensity,
  ffFnTexture,
  ffFnFacelikeness,  // 28
  ffFnbpBackgroundTextureC = 32,
  ffFnbpPaddingC = 33,
  ffFnbpScalingC = 34,
  ffFnbpBackgroundUniformity = 35,
  ffFnbpBackgroundShadows = 36,
  ffFnbpCompressionArtifacts = 37,
  ffnHeadCenteredHorC = 64,
  ffnEyePosVerC = 65,
  ffnWidthOfHeadC = 66,
  ffnLengthOfHeadC = 67,
  ffnEyeDistanceC = 68,
  ffbpImgWidthToHeightRatioC = 96,
  ffbpCroppingC = 97,
  ffbpSensorNoise = 98,
};

enum TokenIqcBitPos : unsigned {
  tFnPoseYawC = 0,
  tFnPoseRollC = 2,
  tFnIlluminationC = 7,
  tFnBlurC = 8,
  tFnFacialAreaShadowC = 9,
  tFnResolution = 11,
  tFnInterlaced = 12,
  tFnAliasingArtifacts,
  tFnExposure,
  tFnOutoffocus,
  tFnUnnaturalColor,
  tFnMotionblur,
  tFnLightingUniform,
  tFnLightingFacialshadows,
  tFnLightingShadowseyesockets,
  tFnLightingHotspots,
  tFnEyesopen,
  tFnGlasses,
  tFnGlassesNoglare,
  tFnGlassesSunglasses,
  tFnGreyscaleDensity,
  tFnTexture,
  tFnFacelikeness,  // 28
  tFnbpBackgroundTextureC = 32,
  tFnbpPaddingC = 33,
  tFnbpScalingC = 34,
  tFnbpBackgroundUniformity = 35,
  tFnbpBackgroundShadows = 36,
  tFnbpCompressionArtifacts = 37,
  tnEyePosFoundC = 64,
  tnEyeDistanceC = 65,
  tnGeometricFormatC = 66,
};

// Log bytes of both kinds (value / threshold pairs).
enum FfIqcLogDataPos : unsigned {
  ffPoseScoreC = 0,
  ffPoseScoreMaxC = 4,
  ffRollAngleC = 2,
  ffRollAngleMaxC = 6,
  ffGreyValuesC = 13,
  ffGreyValuesMinC = 14,
  ffBlurC = 15,
  ffBlurMaxC = 16,
  ffShadowScoreC = 17,
  ffShadowScoreMaxC = 18,
  ffOutsideChecksC = 19,  // 19 to 48: pairs for bits 11 to 25
  ffBackgroundScoreC = 64,
  ffBackgroundScoreMaxC = 65,
  ffScalingC = 66,
  ffScalingBaseC = 67,
  ffOutsideBackgroundChecksC = 68,  // 68 to 81
  ffHeadCentreC = 128,
  ffHeadCentreToleranceC = 129,
  ffEyeLineC = 130,
  ffEyeLineLowerC = 131,
  ffEyeLineUpperC = 132,
  ffHeadWidthC = 133,
  ffHeadWidthMinC = 134,
  ffHeadHeightC = 135,
  ffHeadHeightMaxC = 136,
  ffEyeDistanceC = 137,     // 137-138, high byte first
  ffEyeDistanceMinC = 139,  // 139-140
  ffHeadWidthMaxC = 141,
  ffWidthToHeightC = 192,
  ffWidthToHeightMinC = 193,
  ffWidthToHeightMaxC = 194,
};

enum TokenIqcLogDataPos : unsigned {
  tPoseScoreC = 0,
  tPoseScoreMaxC = 4,
  tRollAngleC = 2,
  tRollAngleMaxC = 6,
  tGreyValuesC = 13,
  tGreyValuesMinC = 14,
  tBlurC = 15,
  tBlurMaxC = 16,
  tShadowScoreC = 17,
  tShadowScoreMaxC = 18,
  tOutsideChecksC = 19,
  tBackgroundScoreC = 64,
  tBackgroundScoreMaxC = 65,
  tScalingC = 66,
  tScalingBaseC = 67,
  tOutsideBackgroundChecksC = 68,
  tResidualC = 128,
  tResidualMaxC = 129,
  tEyeDistanceC = 130,     // 130-131, high byte first
  tEyeDistanceMinC = 132,  // 132-133
  tWidthToHeightC = 134,
  tWidthToHeightRefC = 135,
};

}  // namespace kqegm
