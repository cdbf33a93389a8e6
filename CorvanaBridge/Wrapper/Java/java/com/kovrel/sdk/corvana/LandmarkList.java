package com.kovrel.sdk.corvana;

/** Landmark lists: positions, eye distance and roll angle. */
public final class LandmarkList {
  static {
    System.loadLibrary("CorvanaJni");
  }

  private LandmarkList() {}

  /**
   * A new, empty landmark list. Calls {@code cvbCreateLandmarkListHandle}.
   * @return The list, owned by the caller ({@code cvbDestroyLandmarkListHandle()}); 0 when it cannot be made.
   */
  public static native long cvbCreateLandmarkListHandle();
  /**
   * Releases the caller's reference to a landmark list. Calls {@code cvbDestroyLandmarkListHandle}.
   * @param h The handle; the caller's {@code long} keeps its value and is not to be used again after
   *     {@code true}.
   * @return true, also for 0; false for a destroyed handle; false and code 2 recorded in it for a handle of
   *     another kind, which is kept.
   */
  public static native boolean cvbDestroyLandmarkListHandle(long h);
  /**
   * Appends a landmark. Calls {@code cvbLandmarkListAddFaceLandmark}.
   * @param h The list.
   * @param x x in pixels.
   * @param y y in pixels.
   * @param type An Integer holding the landmark type (read only): 193 right eye centre, 194 left eye centre,
   *     2049 iris, ...
   * @return true on success; codes of the C reference's common frame.
   */
  public static native boolean cvbLandmarkListAddFaceLandmark(long h, int x, int y, Integer type);
  /**
   * The landmark at an index. Calls {@code cvbLandmarkListGetFaceLandmark}.
   * @param h The list.
   * @param index 0 to count - 1.
   * @param x x in pixels. An Integer of its own (not a shared instance), written when the call succeeds.
   * @param y y in pixels. An Integer of its own (not a shared instance), written when the call succeeds.
   * @param type Its type. An Integer of its own (not a shared instance), written when the call succeeds.
   * @return true on success; codes of the C reference's common frame, 3 for an index out of range (the
   *     outputs then 0).
   */
  public static native boolean cvbLandmarkListGetFaceLandmark(long h, int index, Integer x, Integer y, Integer type);
  /**
   * The same as {@code cvbLandmarkListGetFaceLandmark()}. Calls {@code cvbLandmarkListGetPosition}.
   * @param h The list.
   * @param index 0 to count - 1.
   * @param x x in pixels. An Integer of its own (not a shared instance), written when the call succeeds.
   * @param y y in pixels. An Integer of its own (not a shared instance), written when the call succeeds.
   * @param type Its type. An Integer of its own (not a shared instance), written when the call succeeds.
   * @return As {@code cvbLandmarkListGetFaceLandmark()}.
   */
  public static native boolean cvbLandmarkListGetPosition(long h, int index, Integer x, Integer y, Integer type);
  /**
   * The radius of an iris landmark (type 2049). Calls {@code cvbLandmarkListGetRadius}.
   * @param h The list.
   * @param index 0 to count - 1.
   * @param radius Pixels. An Integer of its own (not a shared instance), written when the call succeeds.
   * @param type The landmark's type, written also when it is not an iris. An Integer of its own (not a shared
   *     instance), written when the call succeeds.
   * @return true on success; codes of the C reference's common frame, 1 for a landmark of another type, 3 for
   *     an index out of range.
   */
  public static native boolean cvbLandmarkListGetRadius(long h, int index, Integer radius, Integer type);
  /**
   * The number of landmarks. Calls {@code cvbLandmarkListGetNumberOfLandmarks}.
   * @param h The list.
   * @param out The number. An Integer of its own (not a shared instance), written when the call succeeds.
   * @return true on success; codes of the C reference's common frame.
   */
  public static native boolean cvbLandmarkListGetNumberOfLandmarks(long h, Integer out);
  /**
   * The roll angle of the line through the eye centres (landmarks 193 and 194). Calls
   * {@code cvbLandmarkListGetRollAngle}.
   * @param h The list.
   * @param out Degrees, positive counter-clockwise in image coordinates. A Float of its own (not a shared
   *     instance), written when the call succeeds.
   * @return true on success; codes of the C reference's common frame, 1 for a missing eye landmark.
   */
  public static native boolean cvbLandmarkListGetRollAngle(long h, Float out);
  /**
   * The distance between the eye centres (landmarks 193 and 194). Calls
   * {@code cvbLandmarkListGetEyeDistance}.
   * @param h The list.
   * @param out The distance in pixels. A Float of its own (not a shared instance), written when the call
   *     succeeds.
   * @return true on success; codes of the C reference's common frame, 1 for a missing eye landmark.
   */
  public static native boolean cvbLandmarkListGetEyeDistance(long h, Float out);
}
