package com.kovrel.sdk.corvana;

public final class ImageDescriptor {
  static {
    System.loadLibrary("CorvanaJni");
  }

  private ImageDescriptor() {}

  public static native long cvbCreateImageDescriptor();
  public static native boolean cvbDestroyImageDescriptor(long h);
  public static native boolean cvbImageDescriptorSetModality(long h, int modality);
  public static native boolean cvbImageDescriptorGetModality(long h, Integer out);
  public static native boolean cvbImageDescriptorSetInstance(long h, int instance);
  public static native boolean cvbImageDescriptorGetInstance(long h, Integer out);
  public static native boolean cvbImageDescriptorSetDPI(long h, int dpi);
  public static native boolean cvbImageDescriptorGetDPI(long h, Integer out);
  public static native boolean cvbImageDescriptorSetQualityProfile(long h, int profile);
  public static native boolean cvbImageDescriptorGetQualityProfile(long h, Integer out);
  public static native boolean cvbImageDescriptorGetStatus(long h, Integer out);
  public static native boolean cvbImageDescriptorSetAlgorithms(long h, int[] algorithms, int count);
  public static native int[] cvbImageDescriptorGetAlgorithms(long h, Integer count);
  public static native boolean cvbImageDescriptorSetManualLandmarkList(long h, long landmarkList);
  public static native boolean cvbImageDescriptorGetManualLandmarkList(long h, Long out);
  public static native boolean cvbImageDescriptorGetAutoLandmarkList(long h, Long landmarkList);
  public static native boolean cvbImageDescriptorGetQuality(long h, Long quality);
  public static native boolean cvbImageDescriptorSetMaxMinutiaCount(long h, int count);
  public static native boolean cvbImageDescriptorGetMaxMinutiaCount(long h, Integer out);
  public static native boolean cvbImageDescriptorSetImpressionType(long h, int type);
  public static native boolean cvbImageDescriptorGetImpressionType(long h, Integer out);
  public static native boolean cvbImageDescriptorSetYouthFlag(long h, boolean flag);
  public static native boolean cvbImageDescriptorGetYouthFlag(long h, Boolean out);
  public static native boolean cvbImageDescriptorSetFingerPalmRotationAngle(long h, int angle, int angleInfo);
  public static native boolean cvbImageDescriptorGetFingerPalmRotationAngle(long h, Integer angle, Integer angleInfo);
  public static native boolean cvbImageDescriptorSetFingerPalmRotationTolerance(long h, int tolerance);
  public static native boolean cvbImageDescriptorGetFingerPalmRotationTolerance(long h, Integer out);
  public static native boolean cvbImageDescriptorSetEnableLandmarkModification(long h, boolean enable);
  public static native boolean cvbImageDescriptorGetEnableLandmarkModification(long h, Boolean out);
  public static native boolean cvbImageDescriptorSetSlapAlgorithm(long h, int algorithm);
  public static native boolean cvbImageDescriptorGetSlapAlgorithm(long h, Integer out);
  public static native boolean cvbImageDescriptorSetIrisOutputISOImageType(long h, int type);
  public static native boolean cvbImageDescriptorGetIrisOutputISOImage(long h, Long out);
  public static native boolean cvbImageDescriptorSetRqMNativeTemplate(long h, long blob);
  public static native boolean cvbImageDescriptorSetRqMNativeTemplateBlock(long h, long blob);
  public static native boolean cvbImageDescriptorSetStandardTemplate(long h, long blob, int standardType);
}
