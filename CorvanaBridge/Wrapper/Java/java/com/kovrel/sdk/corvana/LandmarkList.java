package com.kovrel.sdk.corvana;

public final class LandmarkList {
  static {
    System.loadLibrary("CorvanaJni");
  }

  private LandmarkList() {}

  public static native long cvbCreateLandmarkListHandle();
  public static native boolean cvbDestroyLandmarkListHandle(long h);
  public static native boolean cvbLandmarkListAddFaceLandmark(long h, int x, int y, Integer type);
  public static native boolean cvbLandmarkListGetFaceLandmark(long h, int index, Integer x, Integer y, Integer type);
  public static native boolean cvbLandmarkListGetPosition(long h, int index, Integer x, Integer y, Integer type);
  public static native boolean cvbLandmarkListGetRadius(long h, int index, Integer radius, Integer type);
  public static native boolean cvbLandmarkListGetNumberOfLandmarks(long h, Integer out);
  public static native boolean cvbLandmarkListGetRollAngle(long h, Float out);
  public static native boolean cvbLandmarkListGetEyeDistance(long h, Float out);
}
