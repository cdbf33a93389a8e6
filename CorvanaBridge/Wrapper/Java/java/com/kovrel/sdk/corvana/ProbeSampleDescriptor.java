package com.kovrel.sdk.corvana;

/** Probe sample descriptors: search settings for one sample of a probe. */
public final class ProbeSampleDescriptor {
  static {
    System.loadLibrary("CorvanaJni");
  }

  private ProbeSampleDescriptor() {}

  /**
   * A new probe sample descriptor: search settings for one sample of a probe
   * ({@code cvbProbeDescriptorAddSampleDesctiptor()}). Calls {@code cvbCreateProbeSampleDescriptor}.
   * @return The descriptor, owned by the caller ({@code cvbDestroyProbeSampleDescriptor()}); 0 when it cannot
   *     be made.
   */
  public static native long cvbCreateProbeSampleDescriptor();
  /**
   * Releases the caller's reference to a probe sample descriptor. Calls
   * {@code cvbDestroyProbeSampleDescriptor}.
   * @param h The handle; the caller's {@code long} keeps its value and is not to be used again after
   *     {@code true}.
   * @return true, also for 0; false for a destroyed handle; false and code 2 recorded in it for a handle of
   *     another kind, which is kept.
   */
  public static native boolean cvbDestroyProbeSampleDescriptor(long h);
  /**
   * Sets the probe sample the settings apply to. Calls {@code cvbProbeSampleDescriptorSetSampleId}.
   * @param h The sample descriptor.
   * @param modality The sample's modality.
   * @param instance The sample's instance.
   * @param sampleId The sample id (high half 0).
   * @return true on success; codes of the C reference's common frame (5 for a reference copy).
   */
  public static native boolean cvbProbeSampleDescriptorSetSampleId(long h, int modality, int instance, long sampleId);
  /**
   * The same as {@code cvbProbeSampleDescriptorSetFingerMaxRotation()}. Calls
   * {@code cvbProbeSampleDescriptorSetFingerPalmMaxRotation}.
   * @param h The sample descriptor.
   * @param maxRotation Degrees; not checked.
   * @return As {@code cvbProbeSampleDescriptorSetFingerMaxRotation()}.
   */
  public static native boolean cvbProbeSampleDescriptorSetFingerPalmMaxRotation(long h, int maxRotation);
  /**
   * The same as {@code cvbProbeSampleDescriptorSetFingerMaxDisplacement()}. Calls
   * {@code cvbProbeSampleDescriptorSetFingerPalmMaxDisplacement}.
   * @param h The sample descriptor.
   * @param maxDisplacement Pixels; not checked.
   * @return As {@code cvbProbeSampleDescriptorSetFingerMaxDisplacement()}.
   */
  public static native boolean cvbProbeSampleDescriptorSetFingerPalmMaxDisplacement(long h, int maxDisplacement);
}
