package com.kovrel.sdk.corvana;

public final class ImageCollection {
  static {
    System.loadLibrary("CorvanaJni");
  }

  private ImageCollection() {}

  public static native long cvbCreateImageCollection();
  public static native boolean cvbDestroyImageCollection(long h);
  public static native boolean cvbImageCollectionAddImage(long h, long sampleId, Long image, Long imageDescriptor);
  public static native boolean cvbImageCollectionAddSample(long h, long sampleId, Long imageDescriptor);
  public static native boolean cvbImageCollectionGetImage(long h, int modality, int instance, long sampleId, Long image);
  public static native boolean cvbImageCollectionGetImageDescriptor(long h, int modality, int instance, long sampleId, Long imageDescriptor);
  public static native boolean cvbImageCollectionGetSampleId(long h, int index, Long modality, Long instance, Long sampleId);
  public static native boolean cvbImageCollectionGetSize(long h, Integer out);
  public static native boolean cvbImageCollectionGetStatus(long h, Integer out);
  public static native boolean cvbImageCollectionGetModalityQuality(long h, int modality, Long quality);
}
