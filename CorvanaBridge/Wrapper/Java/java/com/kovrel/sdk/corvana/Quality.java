package com.kovrel.sdk.corvana;

public final class Quality {
  static {
    System.loadLibrary("CorvanaJni");
  }

  private Quality() {}

  public static native boolean cvbDestroyQuality(long h);
  public static native boolean cvbQualityGetOverallQualityResult(long h, Float score, Boolean passed);
  public static native boolean cvbQualityGetNumberOfAppliedQualityChecks(long h, Integer out);
  public static native boolean cvbQualityGetAppliedQualityResult(long h, int index, Integer checkType, Float score, Boolean passed);
  public static native boolean cvbQualityGetRawQualityResult(long h, int checkType, Boolean available, Float score, Float rawValue, Boolean passed);
  public static native boolean cvbQualityGetImage(long h, Long image);
  public static native boolean cvbQualityGetOverall(Integer mode, float[] values, int count, Float out);
}
