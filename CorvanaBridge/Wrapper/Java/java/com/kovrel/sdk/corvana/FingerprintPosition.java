package com.kovrel.sdk.corvana;

public final class FingerprintPosition {
  static {
    System.loadLibrary("CorvanaJni");
  }

  private FingerprintPosition() {}

  public static native long cvbCreateFingerprintPosition();
  public static native boolean cvbDestroyFingerprintPosition(long h);
  public static native boolean cvbFingerprintPositionSetPosition(long h, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, int value);
  public static native boolean cvbFingerprintPositionGetPosition(long h, Integer x1, Integer y1, Integer x2, Integer y2, Integer x3, Integer y3, Integer x4, Integer y4, Integer value);
}
