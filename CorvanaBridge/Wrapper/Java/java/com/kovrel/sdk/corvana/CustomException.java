package com.kovrel.sdk.corvana;

public final class CustomException {
  static {
    System.loadLibrary("CorvanaJni");
  }

  private CustomException() {}

  public static native boolean cvbGetLastErrorVerbose(long handle, Integer code, StringBuffer message, StringBuffer detail, Integer severity);
}
