package com.kovrel.sdk.corvana;

public final class ImageDescriptorList {
  static {
    System.loadLibrary("CorvanaJni");
  }

  private ImageDescriptorList() {}

  public static native long cvbCreateImageDescriptorList();
  public static native boolean cvbDestroyImageDescriptorList(long h);
  public static native boolean cvbImageDescriptorListGetSize(long h, Integer out);
  public static native boolean cvbImageDescriptorListAt(long h, int index, Long descriptor);
}
