package com.kovrel.sdk.corvana;

public final class FingerprintSegmentor {
  static {
    System.loadLibrary("CorvanaJni");
  }

  private FingerprintSegmentor() {}

  public static native long cvbCreateFingerprintSegmentor();
  public static native boolean cvbDestroyFingerprintSegmentor(long h);
  public static native boolean cvbFingerprintSegmentorInit(long h);
  public static native boolean cvbFingerprintSegmentorCheckQuality(long h, long image, long imageDescriptor);
  public static native boolean cvbFingerprintSegmentorSegment(long h, long slapImage, long imageDescriptor, Integer fingerCount, long[] positions, long[] fingerImages, int resolution, Integer firstResult, Integer secondResult, int[] perFinger, int valueCount, int[] values);
}
