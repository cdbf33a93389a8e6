package com.kovrel.sdk.corvana;

/** Fingerprint positions: the box of one finger in a slap image and its instance. */
public final class FingerprintPosition {
  static {
    System.loadLibrary("CorvanaJni");
  }

  private FingerprintPosition() {}

  /**
   * A new fingerprint position: all corners (0, 0), instance 100 (finger unknown). Calls
   * {@code cvbCreateFingerprintPosition}.
   * @return The position, owned by the caller ({@code cvbDestroyFingerprintPosition()}); 0 when it cannot be
   *     made.
   */
  public static native long cvbCreateFingerprintPosition();
  /**
   * Releases the caller's reference to a fingerprint position. Calls {@code cvbDestroyFingerprintPosition}.
   * @param h The handle; the caller's {@code long} keeps its value and is not to be used again after
   *     {@code true}.
   * @return true, also for 0; false for a destroyed handle; false and code 2 recorded in it for a handle of
   *     another kind, which is kept.
   */
  public static native boolean cvbDestroyFingerprintPosition(long h);
  /**
   * Sets the four corners of a finger's box, in order, and its instance. Calls
   * {@code cvbFingerprintPositionSetPosition}.
   * @param h The position.
   * @param x1 x of corner 1.
   * @param y1 y of corner 1.
   * @param x2 x of corner 2.
   * @param y2 y of corner 2.
   * @param x3 x of corner 3.
   * @param y3 y of corner 3.
   * @param x4 x of corner 4.
   * @param y4 y of corner 4.
   * @param value The finger (CVB_INSTANCE_FINGER_...); not checked.
   * @return true on success; codes of the C reference's common frame.
   */
  public static native boolean cvbFingerprintPositionSetPosition(long h, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, int value);
  /**
   * The four corners and the instance of a finger's box. Calls {@code cvbFingerprintPositionGetPosition}.
   * @param h The position.
   * @param x1 x of corner 1. An Integer of its own (not a shared instance), written when the call succeeds.
   * @param y1 y of corner 1. An Integer of its own (not a shared instance), written when the call succeeds.
   * @param x2 x of corner 2. An Integer of its own (not a shared instance), written when the call succeeds.
   * @param y2 y of corner 2. An Integer of its own (not a shared instance), written when the call succeeds.
   * @param x3 x of corner 3. An Integer of its own (not a shared instance), written when the call succeeds.
   * @param y3 y of corner 3. An Integer of its own (not a shared instance), written when the call succeeds.
   * @param x4 x of corner 4. An Integer of its own (not a shared instance), written when the call succeeds.
   * @param y4 y of corner 4. An Integer of its own (not a shared instance), written when the call succeeds.
   * @param value The finger. An Integer of its own (not a shared instance), written when the call succeeds.
   * @return true on success; codes of the C reference's common frame, 1 when any output is null.
   */
  public static native boolean cvbFingerprintPositionGetPosition(long h, Integer x1, Integer y1, Integer x2, Integer y2, Integer x3, Integer y3, Integer x4, Integer y4, Integer value);
}
