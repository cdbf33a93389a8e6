package com.kovrel.sdk.corvana;

/** Blobs: bytes handed in and out of the framework (C functions {@code cvbCreateBlob}, {@code cvbBlob...}). */
public final class Blob {
  static {
    System.loadLibrary("CorvanaJni");
  }

  private Blob() {}

  /**
   * A new, empty blob: a byte string that may hold zero bytes and is always followed by one zero byte. Calls
   * {@code cvbCreateBlob}.
   * @return The blob, owned by the caller ({@code cvbDestroyBlob()}); 0 when it cannot be made.
   */
  public static native long cvbCreateBlob();
  /**
   * Releases the caller's reference to a blob. Calls {@code cvbDestroyBlob}.
   * @param h The handle; the caller's {@code long} keeps its value and is not to be used again after
   *     {@code true}.
   * @return true, also for 0; false for a destroyed handle; false and code 2 recorded in it for a handle of
   *     another kind, which is kept.
   */
  public static native boolean cvbDestroyBlob(long h);
  /**
   * Writes the blob's bytes to a file, replacing it. Calls {@code cvbBlobWriteToFile}.
   * @param h The blob.
   * @param path The file. Passed as UTF-8; null passes null.
   * @return true on success; codes of the C reference's common frame, 2 (no text) for a null {@code path},
   *     400 when the file cannot be opened or fully written.
   */
  public static native boolean cvbBlobWriteToFile(long h, String path);
  /**
   * Replaces the blob's bytes by a file's. Calls {@code cvbBlobLoadFromFile}.
   * @param h The blob.
   * @param path The file. Passed as UTF-8; null passes null.
   * @return true on success; codes of the C reference's common frame, 2 (no text) for a null {@code path},
   *     400 when the file cannot be opened or read. On failure the blob is empty.
   */
  public static native boolean cvbBlobLoadFromFile(long h, String path);
  /**
   * The framework's 64-bit checksum of the blob's bytes, the value the checksum arguments of
   * {@link Image#cvbImageReadBlob} and {@link Image#cvbImageReadMem} expect. Calls
   * {@code cvbBlobCalculateChecksum}.
   * @param h The blob.
   * @param out A Long of its own (not a shared instance) that receives the checksum when the call succeeds.
   * @return true on success; codes of the C reference's common frame, 3 for a blob of 4 GiB or more.
   */
  public static native boolean cvbBlobCalculateChecksum(long h, Long out);
  /**
   * The blob's bytes as a zero-terminated text. Calls {@code cvbBlobGetCStr}.
   * @param h The blob.
   * @return The text as a new String; null where the C function gives null.
   */
  public static native String cvbBlobGetCStr(long h);
  /**
   * The native address of the blob's bytes and their number. Calls {@code cvbBlobGetDataPointer}.
   * @param h The blob.
   * @param address A Long of its own (not a shared instance) that receives the address when the call
   *     succeeds; the bytes stay valid until the blob changes or goes.
   * @param length An Integer of its own that receives the number of bytes when the call succeeds.
   * @return true on success; codes of the C reference's common frame, 3 for a blob longer than an int can
   *     count.
   */
  public static native boolean cvbBlobGetDataPointer(long h, Long address, Integer length);
  /**
   * Replaces the blob's bytes by a copy of native memory. Calls {@code cvbBlobLoadFromMemory}.
   * @param h The blob.
   * @param address The address of the bytes in native memory (for example from
   *     {@link #cvbBlobGetDataPointer}); not checked beyond 0.
   * @param length Their number, at least 1.
   * @return true on success; codes of the C reference's common frame, 2 for address 0 or a length below 1. On
   *     failure the blob is empty.
   */
  public static native boolean cvbBlobLoadFromMemory(long h, long address, int length);
  /**
   * Replaces the blob's bytes by a copy of a Java array ({@code cvbBlobLoadFromMemory} on the array's
   * elements).
   * @param h The blob.
   * @param data The bytes, at least one.
   * @return true on success; false without calling the C function for a null array; codes of the C
   *     reference's common frame, 2 for an empty array. On failure the blob is empty.
   */
  public static native boolean cvbBlobLoadFromMemoryArray(long h, byte[] data);
  /**
   * A copy of the blob's bytes ({@code cvbBlobGetDataPointer}).
   * @param h The blob.
   * @return The bytes as a new array; null when the blob cannot be read (its code then in the blob).
   */
  public static native byte[] cvbBlobGetData(long h);
}
