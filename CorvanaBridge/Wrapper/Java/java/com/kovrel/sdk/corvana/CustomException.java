package com.kovrel.sdk.corvana;

/** The error state of a handle ({@code cvbGetLastErrorVerbose}); the exception the natives throw is {@link com.kovrel.cvb.CustomException}. */
public final class CustomException {
  static {
    System.loadLibrary("CorvanaJni");
  }

  private CustomException() {}

  /**
   * Code, table message, text and severity of the last call on a handle. Calls
   * {@code cvbGetLastErrorVerbose}.
   * @param handle Any handle.
   * @param code The code; 402 for a null or destroyed handle. An Integer of its own (not a shared instance),
   *     written after the call.
   * @param message The error table's message of the code (error table (C reference)), "Unknown error" for a
   *     code without one; a library text, or null. The text is appended.
   * @param detail The handle's text, owned by it until its next call, or null. The text is appended.
   * @param severity 0 none, 3 error, 2 warning, 1 information; 3 for a null or destroyed handle. An Integer
   *     of its own (not a shared instance), written after the call.
   * @return true on success.
   * <p>Threads: As {@code cvbGetLastError()}.
   */
  public static native boolean cvbGetLastErrorVerbose(long handle, Integer code, StringBuffer message, StringBuffer detail, Integer severity);
}
