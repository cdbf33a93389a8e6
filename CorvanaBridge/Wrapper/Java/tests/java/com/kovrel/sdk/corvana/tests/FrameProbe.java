package com.kovrel.sdk.corvana.tests;

/** Test-only natives that run on the binding's frame. */
public final class FrameProbe {
  static {
    System.loadLibrary("CorvanaJniFrameProbe");
  }

  private FrameProbe() {}

  /** Throws std::bad_alloc inside the frame. */
  public static native boolean throwBadAlloc();

  /** The String's UTF-8 bytes as the frame hands them to C. */
  public static native byte[] utf8Of(String text);

  /** A String made by the frame from NUL-terminated UTF-8 bytes. */
  public static native String stringOf(byte[] utf8);

  /** The calling thread's SSE control and status register (MXCSR), read outside the frame. */
  public static native int controlRegister();

  /** Switches flush-to-zero and denormals-are-zero on inside the frame, as an engine does. */
  public static native boolean flushToZeroInFrame();
}
