package com.kovrel.sdk.corvana;

public final class Blob {
  static {
    System.loadLibrary("CorvanaJni");
  }

  private Blob() {}

  public static native long cvbCreateBlob();
  public static native boolean cvbDestroyBlob(long h);
  public static native boolean cvbBlobWriteToFile(long h, String path);
  public static native boolean cvbBlobLoadFromFile(long h, String path);
  public static native boolean cvbBlobCalculateChecksum(long h, Long out);
  public static native String cvbBlobGetCStr(long h);
  public static native boolean cvbBlobGetDataPointer(long h, Long address, Integer length);
  public static native boolean cvbBlobLoadFromMemory(long h, long address, int length);
  public static native boolean cvbBlobLoadFromMemoryArray(long h, byte[] data);
  public static native byte[] cvbBlobGetData(long h);
}
