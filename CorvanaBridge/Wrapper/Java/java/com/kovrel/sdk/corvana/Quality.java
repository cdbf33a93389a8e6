package com.kovrel.sdk.corvana;

/** Quality results: overall and per-check outcomes of an image's quality checks. */
public final class Quality {
  static {
    System.loadLibrary("CorvanaJni");
  }

  private Quality() {}

  /**
   * Releases the caller's reference to a quality result. Calls {@code cvbDestroyQuality}.
   * @param h The handle; the caller's {@code long} keeps its value and is not to be used again after
   *     {@code true}.
   * @return true, also for 0; false for a destroyed handle; false and code 2 recorded in it for a handle of
   *     another kind, which is kept.
   */
  public static native boolean cvbDestroyQuality(long h);
  /**
   * The overall quality value and whether it passed. Calls {@code cvbQualityGetOverallQualityResult}.
   * @param h The quality result.
   * @param score The value. A Float of its own (not a shared instance), written when the call succeeds.
   * @param passed Whether it passed. A Boolean of its own (not a shared instance), written when the call
   *     succeeds.
   * @return true on success; codes of the C reference's common frame.
   */
  public static native boolean cvbQualityGetOverallQualityResult(long h, Float score, Boolean passed);
  /**
   * The number of applied quality checks. Calls {@code cvbQualityGetNumberOfAppliedQualityChecks}.
   * @param h The quality result.
   * @param out The number. An Integer of its own (not a shared instance), written when the call succeeds.
   * @return true on success; codes of the C reference's common frame.
   */
  public static native boolean cvbQualityGetNumberOfAppliedQualityChecks(long h, Integer out);
  /**
   * The check at an index of the applied checks, with its value and outcome. Calls
   * {@code cvbQualityGetAppliedQualityResult}.
   * @param h The quality result.
   * @param index 0 to {@code cvbQualityGetNumberOfAppliedQualityChecks()} - 1.
   * @param checkType The check type. An Integer of its own (not a shared instance), written when the call
   *     succeeds.
   * @param score Its value. A Float of its own (not a shared instance), written when the call succeeds.
   * @param passed Whether it passed. A Boolean of its own (not a shared instance), written when the call
   *     succeeds.
   * @return true on success; codes of the C reference's common frame, 3 for an index out of range.
   */
  public static native boolean cvbQualityGetAppliedQualityResult(long h, int index, Integer checkType, Float score, Boolean passed);
  /**
   * As {@code cvbQualityGetQualityResult()}, with the check's first raw value. Calls
   * {@code cvbQualityGetRawQualityResult}.
   * @param h The quality result.
   * @param checkType The check type.
   * @param available Whether the check ran. A Boolean of its own (not a shared instance), written when the
   *     call succeeds.
   * @param score Its value; 0 when it did not run. A Float of its own (not a shared instance), written when
   *     the call succeeds.
   * @param rawValue Its first raw value, 0 when it has none. A Float of its own (not a shared
   *     instance), written when the call succeeds.
   * @param passed Whether it passed. A Boolean of its own (not a shared instance), written when the call
   *     succeeds.
   * @return As {@code cvbQualityGetQualityResult()}.
   */
  public static native boolean cvbQualityGetRawQualityResult(long h, int checkType, Boolean available, Float score, Float rawValue, Boolean passed);
  /**
   * A copy of the image the quality checks made, when they made one. Calls {@code cvbQualityGetImage}.
   * @param h The quality result.
   * @param image The caller's variable: the handle it held is released and a new image, owned by the caller,
   *     put there. A Long of its own holding the variable's handle: read on entry, written back
   *     after the call, also when it fails.
   * @return true on success; codes of the C reference's common frame, 1 when there is no quality image.
   */
  public static native boolean cvbQualityGetImage(long h, Long image);
  /**
   * Combines quality values into one ({@code cvbQualityGetOverall}); needs no handle.
   * @param mode An Integer holding the selector (read only): 2 gives the largest of the values, 0 when all
   *     are 0 or less; other selectors are not supported.
   * @param values The values.
   * @param count How many of them to combine, 0 to the array's length (else CustomException), above 0.
   * @param out A Float of its own (not a shared instance) that receives the result when the call succeeds.
   * @return true on success; false for a null or empty array, a count of 0 or a selector other than 2.
   * <p>Threads: Any thread.
   */
  public static native boolean cvbQualityGetOverall(Integer mode, float[] values, int count, Float out);
}
