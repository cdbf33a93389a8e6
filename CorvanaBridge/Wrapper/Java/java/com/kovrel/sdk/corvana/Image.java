package com.kovrel.sdk.corvana;

public final class Image {
  static {
    System.loadLibrary("CorvanaJni");
  }

  private Image() {}

  public static native long cvbCreateImage();
  public static native boolean cvbDestroyImage(long h);
  public static native boolean cvbImageRead(long h, String path);
  public static native boolean cvbImageReadMem(long h, byte[] data, long checksum);
  public static native boolean cvbImageReadBlob(long h, long blob, long checksum);
  public static native boolean cvbImageLoadRaw(long h, byte[] pixels, int width, int height, int channelSequence, int dataOrder);
  public static native boolean cvbImageGetWidth(long h, Integer out);
  public static native boolean cvbImageGetHeight(long h, Integer out);
  public static native boolean cvbImageGetBitCount(long h, Integer out);
  public static native boolean cvbImageConvertToGray(long h);
  public static native boolean cvbImageWrite(long h, int format, long writeDescriptor, String path);
  public static native boolean cvbImageWriteBlob(long h, int format, long writeDescriptor, Long blob);
  public static native boolean cvbImageGetGrayscaleBlob(long h, Long blob);
  public static native boolean cvbImageGetRgbBlob(long h, Long blob);
  public static native boolean cvbImageGenerateToken(long h, long landmarkList, int eyeDistance, Long image);
  public static native boolean cvbImageWriteJpegTokenBlob(long h, long writeDescriptor, Long blob);
  public static native boolean cvbImageCrop(long h, Integer width, Integer height, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, Long image);
  public static native boolean cvbImageRoiCrop(long h, long roi, Long image);
  public static native boolean cvbImageMirror(long h, Long image);
  public static native boolean cvbImageClone(long h, Long image);
  public static native boolean cvbImageRotate(long h, int centreX, int centreY, float angle, Long image);
  public static native boolean cvbImageResize(long h, int width, int height, Long image);
}
