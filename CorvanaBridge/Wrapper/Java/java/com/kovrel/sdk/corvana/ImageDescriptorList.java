package com.kovrel.sdk.corvana;

/** Lists of image descriptors, as the multiple-face search fills them. */
public final class ImageDescriptorList {
  static {
    System.loadLibrary("CorvanaJni");
  }

  private ImageDescriptorList() {}

  /**
   * A new, empty list of image descriptors; {@code cvbTemplateCreatorFindMultipleFaces()} fills it. Calls
   * {@code cvbCreateImageDescriptorList}.
   * @return The list, owned by the caller ({@code cvbDestroyImageDescriptorList()}); 0 when it cannot be
   *     made.
   */
  public static native long cvbCreateImageDescriptorList();
  /**
   * Releases the caller's reference to an image descriptor list. Calls {@code cvbDestroyImageDescriptorList}.
   * @param h The handle; the caller's {@code long} keeps its value and is not to be used again after
   *     {@code true}.
   * @return true, also for 0; false for a destroyed handle; false and code 2 recorded in it for a handle of
   *     another kind, which is kept.
   */
  public static native boolean cvbDestroyImageDescriptorList(long h);
  /**
   * The number of descriptors in the list. Calls {@code cvbImageDescriptorListGetSize}.
   * @param h The list.
   * @param out The number. An Integer of its own (not a shared instance), written when the call succeeds.
   * @return true on success; codes of the C reference's common frame.
   */
  public static native boolean cvbImageDescriptorListGetSize(long h, Integer out);
  /**
   * Copies the descriptor at an index (landmarks, quality and images included) into the caller's descriptor.
   * Calls {@code cvbImageDescriptorListAt}.
   * @param h The list.
   * @param index 0 to size - 1.
   * @param descriptor The caller's variable; one holding 0 receives a new descriptor owned by the caller, a
   *     live one is overwritten. A Long of its own holding the variable's handle: read on
   *     entry, written back after the call, also when it fails.
   * @return true on success; codes of the C reference's common frame, 401 for an index out of range, 2 when
   *     the variable holds no live descriptor.
   */
  public static native boolean cvbImageDescriptorListAt(long h, int index, Long descriptor);
}
