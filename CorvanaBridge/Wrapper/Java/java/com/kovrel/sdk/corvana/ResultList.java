package com.kovrel.sdk.corvana;

/** Result lists: the candidates of an identification or verification, their ids and scores. */
public final class ResultList {
  static {
    System.loadLibrary("CorvanaJni");
  }

  private ResultList() {}

  /**
   * A new, empty result list for {@code cvbTemplateMatcherIdentify()} or {@code cvbVerifierVerify()}.
   * Candidates are read by index from 0 in the matcher's order; an index at or above the count fails with
   * code 1 (written to the error channel too). Calls {@code cvbCreateResultList}.
   * @return The list, owned by the caller ({@code cvbDestroyResultList()}); 0 when it cannot be made.
   */
  public static native long cvbCreateResultList();
  /**
   * Releases the caller's reference to a result list. Calls {@code cvbDestroyResultList}.
   * @param h The handle; the caller's {@code long} keeps its value and is not to be used again after
   *     {@code true}.
   * @return true, also for 0; false for a destroyed handle; false and code 2 recorded in it for a handle of
   *     another kind, which is kept.
   */
  public static native boolean cvbDestroyResultList(long h);
  /**
   * The number of candidates. Calls {@code cvbResultListNumberResults}.
   * @param h The result list.
   * @param out The number. An Integer of its own (not a shared instance), written when the call succeeds.
   * @return true on success; codes of the C reference's common frame.
   */
  public static native boolean cvbResultListNumberResults(long h, Integer out);
  /**
   * A candidate's person and transaction id. Calls {@code cvbResultListGetIds}.
   * @param h The result list.
   * @param index The candidate.
   * @param personId The person id. A Long of its own (not a shared instance), written when the call succeeds.
   * @param transactionId The transaction id. A Long of its own (not a shared instance), written when the call
   *     succeeds.
   * @return true on success; codes of the C reference's common frame, 1 for an index out of range.
   */
  public static native boolean cvbResultListGetIds(long h, int index, Long personId, Long transactionId);
  /**
   * A candidate's fused score. Calls {@code cvbResultListGetScore}.
   * @param h The result list.
   * @param index The candidate.
   * @param argument Not read.
   * @param out The score. A Float of its own (not a shared instance), written when the call succeeds.
   * @return true on success; codes of the C reference's common frame, 1 for an index out of range.
   */
  public static native boolean cvbResultListGetScore(long h, int index, int argument, Float out);
  /**
   * A candidate's best sample score for a modality and instance, and that sample's id. Calls
   * {@code cvbResultListGetBestSampleScore}.
   * @param h The result list.
   * @param index The candidate.
   * @param modality The modality; 0 gives false with code 0.
   * @param instance The instance; 0 gives false with code 0.
   * @param sampleId The best sample's id (low half); 0 on failure. A Long of its own (not a shared instance),
   *     written when the call succeeds.
   * @param score Its score; 0 on failure. A Float of its own (not a shared instance), written when the call
   *     succeeds.
   * @return true on success; codes of the C reference's common frame, 1 for an index out of range.
   */
  public static native boolean cvbResultListGetBestSampleScore(long h, int index, int modality, int instance, Long sampleId, Float score);
  /**
   * The number of instances of a modality a candidate has results for. Calls
   * {@code cvbResultListNumberInstances}.
   * @param h The result list.
   * @param index The candidate.
   * @param modality The modality.
   * @param out The number. An Integer of its own (not a shared instance), written when the call succeeds.
   * @return true on success; codes of the C reference's common frame, 1 for an index out of range.
   */
  public static native boolean cvbResultListNumberInstances(long h, int index, int modality, Integer out);
  /**
   * The instance at a position of a candidate's instances of a modality. Calls
   * {@code cvbResultListGetInstance}.
   * @param h The result list.
   * @param index The candidate.
   * @param modality The modality.
   * @param instanceIndex 0 to {@code cvbResultListNumberInstances()} - 1.
   * @param out The instance. An Integer of its own (not a shared instance), written when the call succeeds.
   * @return true on success; codes of the C reference's common frame, 1 for an index out of range, the
   *     framework's code for a position out of range.
   */
  public static native boolean cvbResultListGetInstance(long h, int index, int modality, int instanceIndex, Integer out);
  /**
   * The number of samples of a modality and instance a candidate has results for; 0 when it has none. Calls
   * {@code cvbResultListNumberSamples}.
   * @param h The result list.
   * @param index The candidate.
   * @param modality The modality.
   * @param instance The instance.
   * @param out The number. An Integer of its own (not a shared instance), written when the call succeeds.
   * @return true on success; codes of the C reference's common frame, 1 for an index out of range.
   */
  public static native boolean cvbResultListNumberSamples(long h, int index, int modality, int instance, Integer out);
  /**
   * As {@code cvbResultListGetSampleId128()}, the low half only. Calls {@code cvbResultListGetSampleId}.
   * @param h The result list.
   * @param index The candidate.
   * @param modality The modality.
   * @param instance The instance.
   * @param sampleIndex 0 to {@code cvbResultListNumberSamples()} - 1.
   * @param out The low half. A Long of its own (not a shared instance), written when the call succeeds.
   * @return As {@code cvbResultListGetSampleId128()}.
   */
  public static native boolean cvbResultListGetSampleId(long h, int index, int modality, int instance, int sampleIndex, Long out);
  /**
   * A candidate's fused score for a modality, instance and sample. Calls {@code cvbResultListGetSampleScore}.
   * @param h The result list.
   * @param index The candidate.
   * @param modality The modality; 0 gives false with code 0.
   * @param instance The instance; 0 gives false with code 0.
   * @param sampleId The sample id (low half); 0 selects the bio result as a whole.
   * @param out The score. A Float of its own (not a shared instance), written when the call succeeds.
   * @return As {@code cvbResultListGetAlgorithmScore()}.
   */
  public static native boolean cvbResultListGetSampleScore(long h, int index, int modality, int instance, long sampleId, Float out);
  /**
   * A candidate's score of one algorithm for a modality, instance and sample. Calls
   * {@code cvbResultListGetAlgorithmScore}.
   * @param h The result list.
   * @param index The candidate.
   * @param modality The modality; 0 gives false with code 0.
   * @param instance The instance; 0 gives false with code 0.
   * @param sampleId The sample id (low half); 0 selects the bio result as a whole.
   * @param algorithm The algorithm; 255 the fused score.
   * @param out The score. A Float of its own (not a shared instance), written when the call succeeds.
   * @return true on success; codes of the C reference's common frame, 1 for an index out of range.
   */
  public static native boolean cvbResultListGetAlgorithmScore(long h, int index, int modality, int instance, long sampleId, int algorithm, Float out);
  /**
   * A candidate's string identifier ({@code cvbResultListGetSIDSize}, then {@code cvbResultListGetSID}).
   * @param h The result list.
   * @param index The candidate.
   * @return The identifier's bytes as a new array; null when the copy fails; throws
   *     {@link com.kovrel.cvb.CustomException} "Could not determine SID size." when the size query fails
   *     (an index out of range, code 1 in the list).
   */
  public static native byte[] cvbResultListGetSID(long h, int index);
  /**
   * Not available: there is no C function of this form (the C function takes a candidate index; use
   * {@link #cvbResultListGetSID}).
   * @param h Not read.
   * @param out An Integer of its own (not a shared instance); set to 0.
   * @return Always false; no error state is set.
   */
  public static native boolean cvbResultListGetSIDSize(long h, Integer out);
  /**
   * The candidates as XML text ("&lt;results&gt;", one idRecord element per candidate, "&lt;/results&gt;"),
   * written into a blob the caller holds. Calls {@code cvbResultListToString}.
   * @param h The result list.
   * @param blob A live blob, filled in place.
   * @return true on success; codes of the C reference's common frame (2 for a missing {@code blob}).
   */
  public static native boolean cvbResultListToString(long h, long blob);
  /**
   * The candidates as CSV text: a header line, then per candidate the person id, transaction id, fused score
   * and eleven (modality, instance, algorithm) scores, each followed by ", ". Written into a blob the caller
   * holds. Calls {@code cvbResultListToCsvString}.
   * @param h The result list.
   * @param blob A live blob, filled in place.
   * @return true on success; codes of the C reference's common frame (2 for a missing {@code blob}).
   */
  public static native boolean cvbResultListToCsvString(long h, long blob);
  /**
   * The miss-analysis text of the identification that filled the list
   * ({@code cvbProbeDescriptorEnableMissanalysis()}); empty when none ran. Written into a blob the caller
   * holds. Calls {@code cvbProbeAnalysisGetXmlFormatedResultString}.
   * @param h The result list.
   * @param blob A live blob, filled in place.
   * @return true on success; codes of the C reference's common frame (2 for a missing {@code blob}).
   */
  public static native boolean cvbProbeAnalysisGetXmlFormatedResultString(long h, long blob);
}
