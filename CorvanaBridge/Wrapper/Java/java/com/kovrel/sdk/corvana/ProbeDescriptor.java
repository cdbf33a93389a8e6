package com.kovrel.sdk.corvana;

/** Probe descriptors and their sample settings: how an identification searches for one probe. */
public final class ProbeDescriptor {
  static {
    System.loadLibrary("CorvanaJni");
  }

  private ProbeDescriptor() {}

  /**
   * A new probe descriptor: how an identification searches for one probe. A probe query wins over a non-empty
   * person list, which wins over a non-empty transaction list. Calls {@code cvbCreateProbeDescriptor}.
   * @return The descriptor, owned by the caller ({@code cvbDestroyProbeDescriptor()}); 0 when it cannot be
   *     made.
   */
  public static native long cvbCreateProbeDescriptor();
  /**
   * Releases the caller's reference to a probe descriptor. Calls {@code cvbDestroyProbeDescriptor}.
   * @param h The handle; the caller's {@code long} keeps its value and is not to be used again after
   *     {@code true}.
   * @return true, also for 0; false for a destroyed handle; false and code 2 recorded in it for a handle of
   *     another kind, which is kept.
   */
  public static native boolean cvbDestroyProbeDescriptor(long h);
  /**
   * Sets the probe query: only records whose query attributes it matches are searched. Calls
   * {@code cvbProbeDescriptorSetQueryLanguage}.
   * @param h The probe descriptor.
   * @param queryLanguage The query words (copied), in the layout of the gallery's query language; a query
   *     whose groups or terminating 0 lie past the array throws
   *     {@link com.kovrel.cvb.CustomException}.
   * @return true on success; codes of the C reference's common frame (5 for a reference copy), 1 for a null
   *     array, which leaves the descriptor without query.
   */
  public static native boolean cvbProbeDescriptorSetQueryLanguage(long h, int[] queryLanguage);
  /**
   * Sets the person list and the list type both lists share. Calls {@code cvbProbeDescriptorSetPersonList}.
   * @param h The probe descriptor.
   * @param mode 1 excludes the listed records, any other value restricts the search to them.
   * @param personIds The person ids (copied), all of the array; null or empty empties the list.
   * @param argument Not read.
   * @return true on success; codes of the C reference's common frame (5 for a reference copy).
   */
  public static native boolean cvbProbeDescriptorSetPersonList(long h, int mode, long[] personIds, int argument);
  /**
   * Sets the transaction list and the list type both lists share. Calls
   * {@code cvbProbeDescriptorSetTransactionList}.
   * @param h The probe descriptor.
   * @param mode 1 excludes the listed records, any other value restricts the search to them.
   * @param transactionIds The transaction ids (copied), all of the array; null or empty empties the list.
   * @param argument Not read.
   * @return true on success; codes of the C reference's common frame (5 for a reference copy).
   */
  public static native boolean cvbProbeDescriptorSetTransactionList(long h, int mode, long[] transactionIds, int argument);
  /**
   * Gives the probe its own matcher configuration (passes and parameters) for the search. Calls
   * {@code cvbProbeDescriptorSetConfiguration}.
   * @param h The probe descriptor.
   * @param configuration The caller's variable holding the configuration; on success the descriptor takes its
   *     contents over, the caller's reference is released and the variable emptied. A Long
   *     of its own holding the variable's handle: read on entry, written back after the call,
   *     also when it fails.
   * @return true on success; codes of the C reference's common frame (5 for a reference copy of the probe or
   *     the configuration), 2 when it holds no live configuration.
   */
  public static native boolean cvbProbeDescriptorSetConfiguration(long h, Long configuration);
  /**
   * Adds a copy of a sample descriptor's settings. Calls {@code cvbProbeDescriptorAddSampleDesctiptor}.
   * @param h The probe descriptor.
   * @param probeSampleDescriptor The caller's variable holding the sample descriptor; on success the caller's
   *     reference is released and the variable emptied. A Long of its own holding
   *     the variable's handle: read on entry, written back after the call, also when it fails.
   * @return true on success; codes of the C reference's common frame (5 for a reference copy), 1 for a
   *     modality, instance and sample id already added, 2 when it holds no live sample descriptor.
   */
  public static native boolean cvbProbeDescriptorAddSampleDesctiptor(long h, Long probeSampleDescriptor);
  /**
   * Turns the miss analysis of the search on or off; its text is read with
   * {@code cvbProbeAnalysisGetXmlFormatedResultString()}. Calls {@code cvbProbeDescriptorEnableMissanalysis}.
   * @param h The probe descriptor.
   * @param enable On or off.
   * @return true on success; codes of the C reference's common frame (5 for a reference copy).
   */
  public static native boolean cvbProbeDescriptorEnableMissanalysis(long h, boolean enable);
  /**
   * Sets the person the miss analysis looks for; without one the probe record's own person is analysed. Calls
   * {@code cvbProbeDescriptorSetIdForMissanalysis}.
   * @param h The probe descriptor.
   * @param id The person id.
   * @return true on success; codes of the C reference's common frame (5 for a reference copy).
   */
  public static native boolean cvbProbeDescriptorSetIdForMissanalysis(long h, long id);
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
  /**
   * Not available: there is no C function behind it.
   * @param h Not read.
   * @param pipeline Not read.
   * @return Always false; nothing changes and no error state is set.
   */
  public static native boolean cvbProbeDescriptorSelectMatchingPipeline(long h, String pipeline);
}
