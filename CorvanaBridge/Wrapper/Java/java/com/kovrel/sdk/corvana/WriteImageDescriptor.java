package com.kovrel.sdk.corvana;

public final class WriteImageDescriptor {
  static {
    System.loadLibrary("CorvanaJni");
  }

  private WriteImageDescriptor() {}

  public static native long cvbCreateWriteImageDescriptor();
  public static native boolean cvbDestroyWriteImageDescriptor(long h);
  public static native boolean cvbWriteImageDescriptorSetCompressionQuality(long h, int format, int quality);
  public static native boolean cvbWriteImageDescriptorSetCompressionRatio(long h, int format, float ratio);
  public static native boolean cvbWriteImageDescriptorSetCompressionFraction(long h, int format, float fraction);
  public static native boolean cvbWriteImageDescriptorSetNumberOfRegions(long h, int format, int regions);
  public static native boolean cvbWriteImageDescriptorSetMaximumDataSize(long h, int format, int bytes);
  public static native boolean cvbWriteImageDescriptorSetPngCompressionLevel(long h, int level);
}
