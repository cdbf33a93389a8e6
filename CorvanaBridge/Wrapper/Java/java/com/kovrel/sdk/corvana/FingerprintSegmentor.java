package com.kovrel.sdk.corvana;

/** The fingerprint segmentor: slap images cut into single finger images, and finger image quality checks. */
public final class FingerprintSegmentor {
  static {
    System.loadLibrary("CorvanaJni");
  }

  private FingerprintSegmentor() {}

  /**
   * A new fingerprint segmentor; {@code cvbFingerprintSegmentorInit()} readies it. Calls
   * {@code cvbCreateFingerprintSegmentor}.
   * @return The segmentor, owned by the caller ({@code cvbDestroyFingerprintSegmentor()}); 0 when it cannot
   *     be made.
   */
  public static native long cvbCreateFingerprintSegmentor();
  /**
   * Releases the caller's reference to a segmentor. Calls {@code cvbDestroyFingerprintSegmentor}.
   * @param h The handle; the caller's {@code long} keeps its value and is not to be used again after
   *     {@code true}.
   * @return true, also for 0; false, nothing changed, for a destroyed handle, a reference copy or a handle of
   *     another kind (code 2 recorded in it).
   * <p>Threads: Any thread (see thread rules (C reference)).
   */
  public static native boolean cvbDestroyFingerprintSegmentor(long h);
  /**
   * Readies the segmentor: reads the fingerprint quality settings named by
   * FINGERPRINT_TEMPLATE_GENERATION/QualityIniFile in the configuration. May be called again. Calls
   * {@code cvbFingerprintSegmentorInit}.
   * @param h The segmentor.
   * @return true on success; codes of the C reference's common frame, the framework's code when the
   *     configuration cannot be read.
   */
  public static native boolean cvbFingerprintSegmentorInit(long h);
  /**
   * Checks one finger image with the descriptor's quality profile and puts a new quality into the descriptor.
   * Calls {@code cvbFingerprintSegmentorCheckQuality}.
   * @param h An initialised segmentor.
   * @param image The finger image, 8-bit, at the descriptor's DPI.
   * @param imageDescriptor Its descriptor; changed (a reference copy is refused, code 5).
   * @return true when the check ran; false with code 0 and "Quality check failed." and the report in the
   *     error text when the locator fails; codes of the C reference's common frame, 1 for an image that
   *     is not 8-bit.
   */
  public static native boolean cvbFingerprintSegmentorCheckQuality(long h, long image, long imageDescriptor);
  /**
   * Cuts a slap image (up to four fingers) into single finger images. The descriptor gives the DPI, the slap
   * algorithm (0 manual, any other value automatic), rotation tolerance, instance, impression type and
   * quality profile. Manual segmentation cuts fingerCount fingers at the boxes of the positions; automatic
   * segmentation finds the fingers, sets fingerCount, fills their positions, the per-finger values and the
   * two results, and puts the slap's rotation angle and a new quality into the descriptor. Calls
   * {@code cvbFingerprintSegmentorSegment}.
   * @param h An initialised segmentor.
   * @param slapImage The slap image, 8-bit.
   * @param imageDescriptor The slap's descriptor; changed (a reference copy is refused, code 5).
   * @param fingerCount An Integer of its own (not a shared instance): manual, 1 to 4 fingers to cut;
   *     automatic, receives the fingers found. Written back whether the call succeeds or not.
   * @param positions At least four position handles (else CustomException); manual: the first fingerCount
   *     give the boxes.
   * @param fingerImages At least four image handles (else CustomException), owned by the caller, that receive
   *     the finger images in place.
   * @param resolution DPI of the finger images, above 0.
   * @param firstResult An Integer of its own; automatic: receives the locator's first result. Written back
   *     whether the call succeeds or not.
   * @param secondResult An Integer of its own; automatic: receives the locator's second result. Written back
   *     whether the call succeeds or not.
   * @param perFinger At least four ints (else CustomException); receive one value per finger found.
   * @param valueCount 0 to 4 instances in {@code values}, at most the array's length (else CustomException).
   * @param values Instance codes of fingers known to be missing (automatic); may be null when valueCount is
   *     0.
   * @return true when the fingers were cut; false with code 0 and the report in the error text when the
   *     locator fails; codes of the C reference's common frame, 1 for a DPI or resolution of 0 or less or
   *     an image that is not 8-bit, 2 for a missing position or image handle.
   */
  public static native boolean cvbFingerprintSegmentorSegment(long h, long slapImage, long imageDescriptor, Integer fingerCount, long[] positions, long[] fingerImages, int resolution, Integer firstResult, Integer secondResult, int[] perFinger, int valueCount, int[] values);
}
