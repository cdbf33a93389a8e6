package com.kovrel.sdk.corvana;

public final class StandardFaceImageGenerator {
  static {
    System.loadLibrary("CorvanaJni");
  }

  private StandardFaceImageGenerator() {}

  public static native long cvbCreateStandardImageCreator();
  public static native boolean cvbDestroyStandardImageCreator(long h);
  public static native boolean cvbStandardImageCreatorInit(long h, int modality, int second);
  public static native boolean cvbStandardImageCreatorSetParameter(long h, int parameter, float value);
  public static native boolean cvbStandardImageCreatorGetParameter(long h, int parameter, Float out);
  public static native boolean cvbStandardImageCreatorCreateStandardImage(long h, long image, long imageDescriptor, long outputImage, long outputImageDescriptor, int imageType);
  public static native boolean cvbStandardImageCreatorCalculateCropCoordinates(long h, long image, long imageDescriptor, long roi, int imageType);
  public static native boolean cvbStandardImageCreatorPerformImageChecks(long h, long image, long imageDescriptor);
}
