package com.kovrel.sdk.corvana;

/** Image descriptors: what is known of one image and what template creation found (status, landmarks, quality). */
public final class ImageDescriptor {
  static {
    System.loadLibrary("CorvanaJni");
  }

  private ImageDescriptor() {}

  /**
   * A new image descriptor: modality 0, instance 0, quality profile 0, DPI 0, impression 0, status 1 (not
   * processed), landmark modification on, at most 250 minutiae, rotation tolerance 181, slap algorithm 1
   * (automatic). Calls {@code cvbCreateImageDescriptor}.
   * @return The descriptor, owned by the caller ({@code cvbDestroyImageDescriptor()}); 0 when it cannot be
   *     made.
   */
  public static native long cvbCreateImageDescriptor();
  /**
   * Releases the caller's reference to an image descriptor. Calls {@code cvbDestroyImageDescriptor}.
   * @param h The handle; the caller's {@code long} keeps its value and is not to be used again after
   *     {@code true}.
   * @return true, also for 0; false for a destroyed handle; false and code 2 recorded in it for a handle of
   *     another kind, which is kept.
   */
  public static native boolean cvbDestroyImageDescriptor(long h);
  /**
   * Sets the image's modality (not checked). Calls {@code cvbImageDescriptorSetModality}.
   * @param h The descriptor.
   * @param modality The modality (CVB_MODALITY_...).
   * @return true on success; codes of the C reference's common frame (5 for a reference copy).
   */
  public static native boolean cvbImageDescriptorSetModality(long h, int modality);
  /**
   * The image's modality. Calls {@code cvbImageDescriptorGetModality}.
   * @param h The descriptor.
   * @param out The modality. An Integer of its own (not a shared instance), written when the call succeeds.
   * @return true on success; codes of the C reference's common frame.
   */
  public static native boolean cvbImageDescriptorGetModality(long h, Integer out);
  /**
   * Sets the image's instance (not checked). Calls {@code cvbImageDescriptorSetInstance}.
   * @param h The descriptor.
   * @param instance The instance (CVB_INSTANCE_...).
   * @return true on success; codes of the C reference's common frame (5 for a reference copy).
   */
  public static native boolean cvbImageDescriptorSetInstance(long h, int instance);
  /**
   * The image's instance. Calls {@code cvbImageDescriptorGetInstance}.
   * @param h The descriptor.
   * @param out The instance. An Integer of its own (not a shared instance), written when the call succeeds.
   * @return true on success; codes of the C reference's common frame.
   */
  public static native boolean cvbImageDescriptorGetInstance(long h, Integer out);
  /**
   * Sets the image's resolution (not checked). Calls {@code cvbImageDescriptorSetDPI}.
   * @param h The descriptor.
   * @param dpi The resolution (dots per inch; the segmentor and the fingerprint template creators need it
   *     above 0).
   * @return true on success; codes of the C reference's common frame (5 for a reference copy).
   */
  public static native boolean cvbImageDescriptorSetDPI(long h, int dpi);
  /**
   * The image's resolution. Calls {@code cvbImageDescriptorGetDPI}.
   * @param h The descriptor.
   * @param out The resolution. An Integer of its own (not a shared instance), written when the call succeeds.
   * @return true on success; codes of the C reference's common frame.
   */
  public static native boolean cvbImageDescriptorGetDPI(long h, Integer out);
  /**
   * Sets the image's quality profile (not checked). Calls {@code cvbImageDescriptorSetQualityProfile}.
   * @param h The descriptor.
   * @param profile The quality profile (CVB_QUALITY_PROFILE_...).
   * @return true on success; codes of the C reference's common frame (5 for a reference copy).
   */
  public static native boolean cvbImageDescriptorSetQualityProfile(long h, int profile);
  /**
   * The image's quality profile. Calls {@code cvbImageDescriptorGetQualityProfile}.
   * @param h The descriptor.
   * @param out The quality profile. An Integer of its own (not a shared instance), written when the call
   *     succeeds.
   * @return true on success; codes of the C reference's common frame.
   */
  public static native boolean cvbImageDescriptorGetQualityProfile(long h, Integer out);
  /**
   * The outcome of template creation for the image (CVB_STATUS_...). Calls
   * {@code cvbImageDescriptorGetStatus}.
   * @param h The descriptor.
   * @param out 0 new, 1 not processed, 2 failed, 3 quality not passed, 4 processed. An Integer of its own
   *     (not a shared instance), written when the call succeeds.
   * @return true on success; codes of the C reference's common frame.
   */
  public static native boolean cvbImageDescriptorGetStatus(long h, Integer out);
  /**
   * Sets the algorithms template creation makes for this image, replacing the list. Calls
   * {@code cvbImageDescriptorSetAlgorithms}.
   * @param h The descriptor.
   * @param algorithms Algorithm numbers; may be null when count is 0.
   * @param count How many of them to pass, 0 to the array's length (else CustomException); 0 clears the list.
   * @return true on success; codes of the C reference's common frame (5 for a reference copy).
   */
  public static native boolean cvbImageDescriptorSetAlgorithms(long h, int[] algorithms, int count);
  /**
   * The algorithms set for this image ({@code cvbImageDescriptorGetAlgorithms}).
   * @param h The descriptor.
   * @param count An Integer of its own (not a shared instance) that receives their number when the call
   *     succeeds.
   * @return The algorithms as a new array (empty when none are set); null on failure, the code then in the
   *     descriptor.
   */
  public static native int[] cvbImageDescriptorGetAlgorithms(long h, Integer count);
  /**
   * Sets the manual landmarks: the descriptor keeps a copy. Calls
   * {@code cvbImageDescriptorSetManualLandmarkList}.
   * @param h The descriptor.
   * @param landmarkList The list; the caller keeps it.
   * @return true on success; codes of the C reference's common frame (5 for a reference copy), 2 when
   *     {@code landmarkList} is no live list.
   */
  public static native boolean cvbImageDescriptorSetManualLandmarkList(long h, long landmarkList);
  /**
   * The manual landmarks. Calls {@code cvbImageDescriptorGetManualLandmarkList}.
   * @param h The descriptor.
   * @param out The caller's variable: the handle it held is released and a reference copy of the descriptor's
   *     own (see handle rules (C reference)) put there. A Long of its own holding the variable's
   *     handle: read on entry, written back after the call, also when it fails.
   * @return true on success; codes of the C reference's common frame, 17 when none were set (the variable
   *     then empty).
   */
  public static native boolean cvbImageDescriptorGetManualLandmarkList(long h, Long out);
  /**
   * The landmarks template creation found. Calls {@code cvbImageDescriptorGetAutoLandmarkList}.
   * @param h The descriptor.
   * @param landmarkList The caller's variable: a reference copy of the descriptor's own list replaces its
   *     handle; when there are none, a list the variable holds is emptied in place (a reference copy
   *     there is refused, code 5, and keeps its landmarks). A Long of its own holding the variable's
   *     handle: read on entry, written back after the call, also when it fails.
   * @return true on success, also when no landmarks were found; codes of the C reference's common frame.
   */
  public static native boolean cvbImageDescriptorGetAutoLandmarkList(long h, Long landmarkList);
  /**
   * The quality result of template creation, a segmentor or a standard image creator. Calls
   * {@code cvbImageDescriptorGetQuality}.
   * @param h The descriptor.
   * @param quality The caller's variable: the handle it held is released and a reference copy of the
   *     descriptor's own (see handle rules (C reference)) put there. A Long of its own holding the
   *     variable's handle: read on entry, written back after the call, also when it fails.
   * @return true on success; codes of the C reference's common frame, 2 when there is none (the variable then
   *     empty).
   */
  public static native boolean cvbImageDescriptorGetQuality(long h, Long quality);
  /**
   * Sets the largest number of minutiae a finger template keeps. Fingerprint descriptors only (modality 2).
   * Calls {@code cvbImageDescriptorSetMaxMinutiaCount}.
   * @param h The descriptor.
   * @param count The number.
   * @return true on success; codes of the C reference's common frame (5 for a reference copy), 1 when the
   *     descriptor's modality is not 2.
   */
  public static native boolean cvbImageDescriptorSetMaxMinutiaCount(long h, int count);
  /**
   * The largest number of minutiae a finger template keeps. Fingerprint descriptors only (modality 2). Calls
   * {@code cvbImageDescriptorGetMaxMinutiaCount}.
   * @param h The descriptor.
   * @param out The number. An Integer of its own (not a shared instance), written when the call succeeds.
   * @return true on success; codes of the C reference's common frame, 1 for a modality other than 2.
   */
  public static native boolean cvbImageDescriptorGetMaxMinutiaCount(long h, Integer out);
  /**
   * Sets the image's finger impression type (not checked). Calls {@code cvbImageDescriptorSetImpressionType}.
   * @param h The descriptor.
   * @param type The finger impression type (CVB_IMPRESSION_...).
   * @return true on success; codes of the C reference's common frame (5 for a reference copy).
   */
  public static native boolean cvbImageDescriptorSetImpressionType(long h, int type);
  /**
   * The image's finger impression type. Calls {@code cvbImageDescriptorGetImpressionType}.
   * @param h The descriptor.
   * @param out The finger impression type. An Integer of its own (not a shared instance), written when the
   *     call succeeds.
   * @return true on success; codes of the C reference's common frame.
   */
  public static native boolean cvbImageDescriptorGetImpressionType(long h, Integer out);
  /**
   * Marks the finger as a young person's. Fingerprint descriptors only (modality 2). Calls
   * {@code cvbImageDescriptorSetYouthFlag}.
   * @param h The descriptor.
   * @param flag Whether the finger is a young person's.
   * @return true on success; codes of the C reference's common frame (5 for a reference copy), 1 when the
   *     descriptor's modality is not 2.
   */
  public static native boolean cvbImageDescriptorSetYouthFlag(long h, boolean flag);
  /**
   * Whether the finger is marked as a young person's. Fingerprint descriptors only (modality 2). Calls
   * {@code cvbImageDescriptorGetYouthFlag}.
   * @param h The descriptor.
   * @param out The flag. A Boolean of its own (not a shared instance), written when the call succeeds.
   * @return true on success; codes of the C reference's common frame, 1 for a modality other than 2.
   */
  public static native boolean cvbImageDescriptorGetYouthFlag(long h, Boolean out);
  /**
   * Sets the finger's rotation angle and its confidence. Fingerprint descriptors only (modality 2). The same
   * as {@code cvbImageDescriptorSetFingerRotationAngle()}. Calls
   * {@code cvbImageDescriptorSetFingerPalmRotationAngle}.
   * @param h The descriptor.
   * @param angle Degrees.
   * @param angleInfo The confidence (the segmentor sets 2).
   * @return true on success; codes of the C reference's common frame (5 for a reference copy), 1 when the
   *     descriptor's modality is not 2.
   */
  public static native boolean cvbImageDescriptorSetFingerPalmRotationAngle(long h, int angle, int angleInfo);
  /**
   * The finger's rotation angle and its confidence. Fingerprint descriptors only (modality 2). The same as
   * {@code cvbImageDescriptorGetFingerRotationAngle()}. Calls
   * {@code cvbImageDescriptorGetFingerPalmRotationAngle}.
   * @param h The descriptor.
   * @param angle Degrees. An Integer of its own (not a shared instance), written when the call succeeds.
   * @param angleInfo The confidence. An Integer of its own (not a shared instance), written when the call
   *     succeeds.
   * @return true on success; codes of the C reference's common frame, 1 for a modality other than 2.
   */
  public static native boolean cvbImageDescriptorGetFingerPalmRotationAngle(long h, Integer angle, Integer angleInfo);
  /**
   * Sets the rotation the segmentor and the finger templates tolerate (default 181). Fingerprint descriptors
   * only (modality 2). The same as {@code cvbImageDescriptorSetFingerRotationTolerance()}. Calls
   * {@code cvbImageDescriptorSetFingerPalmRotationTolerance}.
   * @param h The descriptor.
   * @param tolerance Degrees.
   * @return true on success; codes of the C reference's common frame (5 for a reference copy), 1 when the
   *     descriptor's modality is not 2.
   */
  public static native boolean cvbImageDescriptorSetFingerPalmRotationTolerance(long h, int tolerance);
  /**
   * The rotation tolerance. Fingerprint descriptors only (modality 2). The same as
   * {@code cvbImageDescriptorGetFingerRotationTolerance()}. Calls
   * {@code cvbImageDescriptorGetFingerPalmRotationTolerance}.
   * @param h The descriptor.
   * @param out Degrees. An Integer of its own (not a shared instance), written when the call succeeds.
   * @return true on success; codes of the C reference's common frame, 1 for a modality other than 2.
   */
  public static native boolean cvbImageDescriptorGetFingerPalmRotationTolerance(long h, Integer out);
  /**
   * Sets the descriptor's landmark-modification flag (read by template creation; default on). Calls
   * {@code cvbImageDescriptorSetEnableLandmarkModification}.
   * @param h The descriptor.
   * @param enable On or off.
   * @return true on success; codes of the C reference's common frame (5 for a reference copy).
   */
  public static native boolean cvbImageDescriptorSetEnableLandmarkModification(long h, boolean enable);
  /**
   * The descriptor's landmark-modification flag. Calls
   * {@code cvbImageDescriptorGetEnableLandmarkModification}.
   * @param h The descriptor.
   * @param out The setting. A Boolean of its own (not a shared instance), written when the call succeeds.
   * @return true on success; codes of the C reference's common frame.
   */
  public static native boolean cvbImageDescriptorGetEnableLandmarkModification(long h, Boolean out);
  /**
   * Sets how the segmentor cuts a slap: 0 manually at given boxes, any other value automatically (default 1).
   * Fingerprint descriptors only (modality 2). Calls {@code cvbImageDescriptorSetSlapAlgorithm}.
   * @param h The descriptor.
   * @param algorithm The algorithm.
   * @return true on success; codes of the C reference's common frame (5 for a reference copy), 1 when the
   *     descriptor's modality is not 2.
   */
  public static native boolean cvbImageDescriptorSetSlapAlgorithm(long h, int algorithm);
  /**
   * The slap algorithm. Fingerprint descriptors only (modality 2). Calls
   * {@code cvbImageDescriptorGetSlapAlgorithm}.
   * @param h The descriptor.
   * @param out The algorithm. An Integer of its own (not a shared instance), written when the call succeeds.
   * @return true on success; codes of the C reference's common frame, 1 for a modality other than 2.
   */
  public static native boolean cvbImageDescriptorGetSlapAlgorithm(long h, Integer out);
  /**
   * Sets the kind of ISO iris image template creation puts out. Iris descriptors only (modality 3). Calls
   * {@code cvbImageDescriptorSetIrisOutputISOImageType}.
   * @param h The descriptor.
   * @param type The image type.
   * @return true on success; codes of the C reference's common frame (5 for a reference copy), 1 when the
   *     descriptor's modality is not 3.
   */
  public static native boolean cvbImageDescriptorSetIrisOutputISOImageType(long h, int type);
  /**
   * The ISO iris image template creation put out. Calls {@code cvbImageDescriptorGetIrisOutputISOImage}.
   * @param h The descriptor.
   * @param out The caller's variable: the handle it held is released and a reference copy of the descriptor's
   *     image put there; left alone when there is none. A Long of its own holding the variable's
   *     handle: read on entry, written back after the call, also when it fails.
   * @return true on success; codes of the C reference's common frame, 105 when there is none.
   */
  public static native boolean cvbImageDescriptorGetIrisOutputISOImage(long h, Long out);
  /**
   * Sets the native finger template (algorithm 152) that goes with this image. Calls
   * {@code cvbImageDescriptorSetRqMNativeTemplate}.
   * @param h The descriptor.
   * @param blob The template bytes (copied).
   * @return true on success; codes of the C reference's common frame (5 for a reference copy).
   */
  public static native boolean cvbImageDescriptorSetRqMNativeTemplate(long h, long blob);
  /**
   * As {@code cvbImageDescriptorSetRqMNativeTemplate()}, from a serialised template block of algorithm 152
   * (its gallery data are kept). Calls {@code cvbImageDescriptorSetRqMNativeTemplateBlock}.
   * @param h The descriptor.
   * @param blob The block's bytes.
   * @return true on success; codes of the C reference's common frame (5 for a reference copy), 400 for a
   *     block of another algorithm, the framework's code for bytes that are not a block.
   */
  public static native boolean cvbImageDescriptorSetRqMNativeTemplateBlock(long h, long blob);
  /**
   * Sets the finger template in a standard format that goes with this image. Calls
   * {@code cvbImageDescriptorSetStandardTemplate}.
   * @param h The descriptor.
   * @param blob The template bytes (copied).
   * @param standardType 0 to 3.
   * @return true on success; codes of the C reference's common frame (5 for a reference copy), 1 for a type
   *     above 3.
   */
  public static native boolean cvbImageDescriptorSetStandardTemplate(long h, long blob, int standardType);
}
