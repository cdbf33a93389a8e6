package com.kovrel.sdk.corvana;

public final class Common {
  static {
    System.loadLibrary("CorvanaJni");
  }

  private Common() {}

  public static native boolean cvbSetQueryLanguageSize(int size);
  public static native boolean cvbSetGlobalConfigurationPath(String path);
  public static native String cvbGetCorvanaVersionStr();
  public static native void cvbGetCorvanaVersion(Integer major, Integer minor, Integer patch, Integer build, StringBuffer text);
}
