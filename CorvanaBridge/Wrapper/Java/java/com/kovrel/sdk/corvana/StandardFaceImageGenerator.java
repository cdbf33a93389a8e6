package com.kovrel.sdk.corvana;

/** The standard image creator: standard face images, their crop rectangles and portrait checks. */
public final class StandardFaceImageGenerator {
  static {
    System.loadLibrary("CorvanaJni");
  }

  private StandardFaceImageGenerator() {}

  /**
   * A new standard image creator: standard face images (token or full frontal), their crop rectangles and
   * portrait checks from an image and its descriptor's landmarks (the manual ones, else the found ones). Face
   * only. Calls {@code cvbCreateStandardImageCreator}.
   * @return The creator, owned by the caller ({@code cvbDestroyStandardImageCreator()}); 0 when it cannot be
   *     made.
   */
  public static native long cvbCreateStandardImageCreator();
  /**
   * Releases the caller's reference to a standard image creator. Calls
   * {@code cvbDestroyStandardImageCreator}.
   * @param h The handle; the caller's {@code long} keeps its value and is not to be used again after
   *     {@code true}.
   * @return true, also for 0; false, nothing changed, for a destroyed handle, the last reference of a
   *     reference copy or a handle of another kind (code 2 recorded in it).
   * <p>Threads: Any thread (see thread rules (C reference)).
   */
  public static native boolean cvbDestroyStandardImageCreator(long h);
  /**
   * Readies the creator; a build without the face module refuses. Calls {@code cvbStandardImageCreatorInit}.
   * @param h The creator.
   * @param modality 1 (face) only.
   * @param second Not passed on.
   * @return true on success; codes of the C reference's common frame (5 for a reference copy), 1 for another
   *     modality, the framework's code when the face module or its configuration is missing.
   */
  public static native boolean cvbStandardImageCreatorInit(long h, int modality, int second);
  /**
   * Sets a full-frontal image parameter. Calls {@code cvbStandardImageCreatorSetParameter}.
   * @param h The creator.
   * @param parameter 1 aspect ratio, 2 maximum ratio of image width to eye distance, 3 target width in pixels
   *     (the value truncated toward zero).
   * @param value The value.
   * @return true on success; codes of the C reference's common frame (5 for a reference copy), 1 for another
   *     parameter or a target width that is not a finite number.
   */
  public static native boolean cvbStandardImageCreatorSetParameter(long h, int parameter, float value);
  /**
   * A full-frontal image parameter. Calls {@code cvbStandardImageCreatorGetParameter}.
   * @param h The creator.
   * @param parameter 1 aspect ratio, 2 maximum ratio of image width to eye distance, 3 target width in
   *     pixels.
   * @param out The value. A Float of its own (not a shared instance), written when the call succeeds.
   * @return true on success; codes of the C reference's common frame, 1 for another parameter.
   */
  public static native boolean cvbStandardImageCreatorGetParameter(long h, int parameter, Float out);
  /**
   * Makes a standard image: the image into {@code outputImage}, its landmarks and quality (outputDescriptor's
   * quality profile) into {@code outputImageDescriptor}, the input checks (descriptor's quality profile) into
   * {@code imageDescriptor}'s quality. Calls {@code cvbStandardImageCreatorCreateStandardImage}.
   * @param h An initialised creator.
   * @param image The face image.
   * @param imageDescriptor Its descriptor, with landmarks; not a reference copy (code 5).
   * @param outputImage Receives the standard image in place; not a reference copy (code 5).
   * @param outputImageDescriptor Receives its landmarks and quality; not a reference copy (code 5).
   * @param imageType The standard image type (2 cvbStandardImageTypeFaceTokenC, the face token image).
   * @return true on success; codes of the C reference's common frame, 150 when the descriptor has no
   *     landmarks, the generator's code (150 and others) when it fails.
   */
  public static native boolean cvbStandardImageCreatorCreateStandardImage(long h, long image, long imageDescriptor, long outputImage, long outputImageDescriptor, int imageType);
  /**
   * The crop rectangle of a standard image into a region; the input checks replace the descriptor's quality.
   * Calls {@code cvbStandardImageCreatorCalculateCropCoordinates}.
   * @param h An initialised creator.
   * @param image The face image.
   * @param imageDescriptor Its descriptor, with landmarks; not a reference copy (code 5).
   * @param roi Receives the rectangle.
   * @param imageType The standard image type; the token type (2) is refused.
   * @return true on success; codes of the C reference's common frame, 1 for the token type, 150 when the
   *     descriptor has no landmarks, the generator's code when it fails.
   */
  public static native boolean cvbStandardImageCreatorCalculateCropCoordinates(long h, long image, long imageDescriptor, long roi, int imageType);
  /**
   * Runs the portrait checks of the descriptor's quality profile; the result replaces the descriptor's
   * quality. Calls {@code cvbStandardImageCreatorPerformImageChecks}.
   * @param h An initialised creator.
   * @param image The face image.
   * @param imageDescriptor Its descriptor, with landmarks; not a reference copy (code 5).
   * @return true on success; codes of the C reference's common frame, 150 when the descriptor has no
   *     landmarks, the generator's code when it fails.
   */
  public static native boolean cvbStandardImageCreatorPerformImageChecks(long h, long image, long imageDescriptor);
}
