package com.kovrel.sdk.corvana;

public final class Core {
  static {
    System.loadLibrary("CorvanaJni");
  }

  private Core() {}

  public static native String cvbGetObjectInformation(int detail);
}
