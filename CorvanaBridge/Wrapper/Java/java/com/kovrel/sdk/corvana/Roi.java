package com.kovrel.sdk.corvana;

/** Regions of interest. */
public final class Roi {
  static {
    System.loadLibrary("CorvanaJni");
  }

  private Roi() {}

  /**
   * A new region of interest (all values 0). Calls {@code cvbCreateRoi}.
   * @return The region, owned by the caller ({@code cvbDestroyRoi()}); 0 when it cannot be made.
   */
  public static native long cvbCreateRoi();
  /**
   * Releases the caller's reference to a region of interest. Calls {@code cvbDestroyRoi}.
   * @param h The handle; the caller's {@code long} keeps its value and is not to be used again after
   *     {@code true}.
   * @return true, also for 0; false for a destroyed handle; false and code 2 recorded in it for a handle of
   *     another kind, which is kept.
   */
  public static native boolean cvbDestroyRoi(long h);
  /**
   * Sets the region's left edge (not checked). Calls {@code cvbRoiSetLeft}.
   * @param h The region.
   * @param value Pixels.
   * @return true on success; codes of the C reference's common frame.
   */
  public static native boolean cvbRoiSetLeft(long h, int value);
  /**
   * Sets the region's top edge (not checked). Calls {@code cvbRoiSetTop}.
   * @param h The region.
   * @param value Pixels.
   * @return true on success; codes of the C reference's common frame.
   */
  public static native boolean cvbRoiSetTop(long h, int value);
  /**
   * Sets the region's width (kept as an unsigned number; not checked). Calls {@code cvbRoiSetWidth}.
   * @param h The region.
   * @param value Pixels.
   * @return true on success; codes of the C reference's common frame.
   */
  public static native boolean cvbRoiSetWidth(long h, int value);
  /**
   * Sets the region's height (kept as an unsigned number; not checked). Calls {@code cvbRoiSetHeight}.
   * @param h The region.
   * @param value Pixels.
   * @return true on success; codes of the C reference's common frame.
   */
  public static native boolean cvbRoiSetHeight(long h, int value);
  /**
   * The region's left edge. Calls {@code cvbRoiGetLeft}.
   * @param h The region.
   * @param out Pixels. An Integer of its own (not a shared instance), written when the call succeeds.
   * @return true on success; codes of the C reference's common frame.
   */
  public static native boolean cvbRoiGetLeft(long h, Integer out);
  /**
   * The region's top edge. Calls {@code cvbRoiGetTop}.
   * @param h The region.
   * @param out Pixels. An Integer of its own (not a shared instance), written when the call succeeds.
   * @return true on success; codes of the C reference's common frame.
   */
  public static native boolean cvbRoiGetTop(long h, Integer out);
  /**
   * The region's width. Calls {@code cvbRoiGetWidth}.
   * @param h The region.
   * @param out Pixels. An Integer of its own (not a shared instance), written when the call succeeds.
   * @return true on success; codes of the C reference's common frame.
   */
  public static native boolean cvbRoiGetWidth(long h, Integer out);
  /**
   * The region's height. Calls {@code cvbRoiGetHeight}.
   * @param h The region.
   * @param out Pixels. An Integer of its own (not a shared instance), written when the call succeeds.
   * @return true on success; codes of the C reference's common frame.
   */
  public static native boolean cvbRoiGetHeight(long h, Integer out);
}
