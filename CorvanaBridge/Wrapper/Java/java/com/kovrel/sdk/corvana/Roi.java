package com.kovrel.sdk.corvana;

public final class Roi {
  static {
    System.loadLibrary("CorvanaJni");
  }

  private Roi() {}

  public static native long cvbCreateRoi();
  public static native boolean cvbDestroyRoi(long h);
  public static native boolean cvbRoiSetLeft(long h, int value);
  public static native boolean cvbRoiSetTop(long h, int value);
  public static native boolean cvbRoiSetWidth(long h, int value);
  public static native boolean cvbRoiSetHeight(long h, int value);
  public static native boolean cvbRoiGetLeft(long h, Integer out);
  public static native boolean cvbRoiGetTop(long h, Integer out);
  public static native boolean cvbRoiGetWidth(long h, Integer out);
  public static native boolean cvbRoiGetHeight(long h, Integer out);
}
