package com.kovrel.sdk.corvana;

/** ID records: a person's samples and templates, their ids, string identifier and serialised forms. */
public final class IdRecord {
  static {
    System.loadLibrary("CorvanaJni");
  }

  private IdRecord() {}

  /**
   * A new, empty ID record (person id 0, transaction id 0, no samples). Calls {@code cvbCreateIdRecord}.
   * @return The record, owned by the caller ({@code cvbDestroyIdRecord()}); 0 when it cannot be made.
   */
  public static native long cvbCreateIdRecord();
  /**
   * Releases the caller's reference to an ID record. Calls {@code cvbDestroyIdRecord}.
   * @param h The handle; the caller's {@code long} keeps its value and is not to be used again after
   *     {@code true}.
   * @return true, also for 0; false for a destroyed handle; false and code 2 recorded in it for a handle of
   *     another kind, which is kept.
   */
  public static native boolean cvbDestroyIdRecord(long h);
  /**
   * A deep copy of a record in a new handle. Calls {@code cvbCopyIdRecord}.
   * @param h The record.
   * @return The copy, owned by the caller ({@code cvbDestroyIdRecord()}); 0 on the C reference's common frame
   *     failures (recorded in {@code h}) or when it cannot be made.
   */
  public static native long cvbCopyIdRecord(long h);
  /**
   * Replaces the record by one read from a file of its serialised bytes. Calls
   * {@code cvbIdRecordReadFromFile}.
   * @param h The record.
   * @param path The file. Passed as UTF-8; null passes null.
   * @return true on success; codes of the C reference's common frame (5 for a reference copy), 1 for a null
   *     {@code path}, the framework's code for a file that cannot be read or is not a record. On failure
   *     the record stays as it was.
   */
  public static native boolean cvbIdRecordReadFromFile(long h, String path);
  /**
   * Writes the record's serialised bytes to a file, replacing it. Calls {@code cvbIdRecordWriteToFile}.
   * @param h The record.
   * @param path The file. Passed as UTF-8; null passes null.
   * @return true on success; codes of the C reference's common frame, 1 for a null {@code path}, 400 when the
   *     file cannot be written.
   */
  public static native boolean cvbIdRecordWriteToFile(long h, String path);
  /**
   * Replaces the record by one read from its serialised bytes in a blob ({@code cvbIdRecordSerializeIn}
   * without a checksum check).
   * @param h The record.
   * @param blob A blob holding the bytes ({@link #cvbIdRecordSerializeOut}).
   * @return true on success; codes of the C reference's common frame (5 for a reference copy), 1 when the
   *     blob cannot be read, the framework's code for bytes that are not a record. On failure the record
   *     stays as it was.
   */
  public static native boolean cvbIdRecordSerializeIn(long h, long blob);
  /**
   * The record's serialised bytes in a new blob. Calls {@code cvbIdRecordSerializeOut}.
   * @param h The record.
   * @param blob The caller's variable: the blob it held is released (a reference copy there is refused, code
   *     5) and a new blob, owned by the caller, put there. A Long of its own holding the variable's
   *     handle: read on entry, written back after the call, also when it fails.
   * @return true on success; codes of the C reference's common frame (5 for a reference copy).
   */
  public static native boolean cvbIdRecordSerializeOut(long h, Long blob);
  /**
   * The record's XML description (the report of its validation) in a new blob. Calls
   * {@code cvbIdRecordToXml}.
   * @param h The record.
   * @param blob The caller's variable: the blob it held is released (a reference copy there is refused, code
   *     5) and a new blob, owned by the caller, put there. A Long of its own holding the variable's
   *     handle: read on entry, written back after the call, also when it fails.
   * @return true on success; codes of the C reference's common frame.
   */
  public static native boolean cvbIdRecordToXml(long h, Long blob);
  /**
   * Sets the person id. Calls {@code cvbIdRecordSetPersonId}.
   * @param h The record.
   * @param personId The id.
   * @return true on success; codes of the C reference's common frame (5 for a reference copy).
   */
  public static native boolean cvbIdRecordSetPersonId(long h, long personId);
  /**
   * The person id. Calls {@code cvbIdRecordGetPersonId}.
   * @param h The record.
   * @param out The id; 0 on failure. A Long of its own (not a shared instance), written when the call
   *     succeeds.
   * @return true on success; codes of the C reference's common frame.
   */
  public static native boolean cvbIdRecordGetPersonId(long h, Long out);
  /**
   * Sets the transaction id, the record's key in a gallery. Calls {@code cvbIdRecordSetTransactionId}.
   * @param h The record.
   * @param transactionId The id.
   * @return true on success; codes of the C reference's common frame (5 for a reference copy).
   */
  public static native boolean cvbIdRecordSetTransactionId(long h, long transactionId);
  /**
   * The transaction id. Calls {@code cvbIdRecordGetTransactionId}.
   * @param h The record.
   * @param out The id; 0 on failure. A Long of its own (not a shared instance), written when the call
   *     succeeds.
   * @return true on success; codes of the C reference's common frame.
   */
  public static native boolean cvbIdRecordGetTransactionId(long h, Long out);
  /**
   * Sets the person id from 32 bits: value, or value shifted left by 32 when shift has bit 5 (32) set. Calls
   * {@code cvbIdRecordSetPersonIdx32}.
   * @param h The record.
   * @param value The 32 bits.
   * @param shift The shift flag.
   * @return As {@code cvbIdRecordSetPersonId()}.
   */
  public static native boolean cvbIdRecordSetPersonIdx32(long h, long value, long shift);
  /**
   * Sets the transaction id from 32 bits, as {@code cvbIdRecordSetPersonIdx32()}. Calls
   * {@code cvbIdRecordSetTransactionIdx32}.
   * @param h The record.
   * @param value The 32 bits.
   * @param shift The shift flag (bit 5).
   * @return As {@code cvbIdRecordSetTransactionId()}.
   */
  public static native boolean cvbIdRecordSetTransactionIdx32(long h, long value, long shift);
  /**
   * Sets the record's string identifier ({@code cvbIdRecordSetSID}).
   * @param sid The identifier's bytes (copied), at most 65535; null or empty clears it.
   * @param h The record.
   * @return true on success; codes of the C reference's common frame (5 for a reference copy), 1 for more
   *     than 65535 bytes.
   */
  public static native boolean cvbIdRecordSetSID(long h, byte[] sid);
  /**
   * The record's string identifier ({@code cvbIdRecordGetSIDSize}, then {@code cvbIdRecordGetSID}).
   * @param h The record.
   * @return The identifier's bytes as a new array; null when the copy fails; throws
   *     {@link com.kovrel.cvb.CustomException} "Could not determine SID size." when the size query fails.
   */
  public static native byte[] cvbIdRecordGetSID(long h);
  /**
   * The record's 32-bit checksum. Calls {@code cvbIdRecordGetChecksum}.
   * @param h The record.
   * @param out The checksum; written only on success. An Integer of its own (not a shared instance), written
   *     when the call succeeds.
   * @return true on success; codes of the C reference's common frame.
   */
  public static native boolean cvbIdRecordGetChecksum(long h, Integer out);
  /**
   * Checks the record's consistency. Calls {@code cvbIdRecordValidate}.
   * @param h The record.
   * @param out Whether it is consistent; false on failure. A Boolean of its own (not a shared instance),
   *     written when the call succeeds.
   * @return true when the check ran; codes of the C reference's common frame.
   */
  public static native boolean cvbIdRecordValidate(long h, Boolean out);
  /**
   * Whether the record holds samples of a modality and instance. Calls {@code cvbIdRecordExistBioRecord}.
   * @param h The record.
   * @param modality The sample's modality.
   * @param instance The sample's instance.
   * @param out The answer. A Boolean of its own (not a shared instance), written when the call succeeds.
   * @return true on success; codes of the C reference's common frame.
   */
  public static native boolean cvbIdRecordExistBioRecord(long h, int modality, int instance, Boolean out);
  /**
   * The number of samples of a modality and instance. Calls {@code cvbIdRecordGetNumberOfSamples}.
   * @param h The record.
   * @param modality The modality; 65535 with instance 65535 counts all samples.
   * @param instance The instance; 65535 counts every instance of the modality.
   * @param out The number. An Integer of its own (not a shared instance), written when the call succeeds.
   * @return true on success; codes of the C reference's common frame.
   */
  public static native boolean cvbIdRecordGetNumberOfSamples(long h, int modality, int instance, Integer out);
  /**
   * As {@code cvbIdRecordGetSampleIdByIndex128()}, the low half only. Calls
   * {@code cvbIdRecordGetSampleIdByIndex}.
   * @param h The record.
   * @param modality The sample's modality.
   * @param instance The sample's instance.
   * @param index 0 to the number of samples - 1.
   * @param out The low half. A Long of its own (not a shared instance), written when the call succeeds.
   * @return As {@code cvbIdRecordGetSampleIdByIndex128()}.
   */
  public static native boolean cvbIdRecordGetSampleIdByIndex(long h, int modality, int instance, int index, Long out);
  /**
   * As {@code cvbIdRecordDeleteSample128()}, sample id high half 0. Calls {@code cvbIdRecordDeleteSample}.
   * @param h The record.
   * @param modality The sample's modality.
   * @param instance The sample's instance.
   * @param sampleId The sample id.
   * @return As {@code cvbIdRecordDeleteSample128()}.
   */
  public static native boolean cvbIdRecordDeleteSample(long h, int modality, int instance, long sampleId);
  /**
   * Adds a sample from its serialised bytes in a blob ({@code cvbIdRecordAddSerializedSample} without a
   * checksum check); the sample gets the passed id, whatever id the bytes carry.
   * @param h The record.
   * @param modality The sample's modality.
   * @param instance The sample's instance.
   * @param sampleId The sample id (high half 0).
   * @param blob A blob holding the bytes ({@link #cvbIdRecordGetSerializedSample}).
   * @return true on success; codes of the C reference's common frame (5 for a reference copy), 1 when the
   *     blob cannot be read, the framework's code for bytes that are not a sample or a sample the record
   *     cannot take.
   */
  public static native boolean cvbIdRecordAddSerializedSample(long h, int modality, int instance, long sampleId, long blob);
  /**
   * As {@code cvbIdRecordGetSerializedSample128()}, sample id high half 0. Calls
   * {@code cvbIdRecordGetSerializedSample}.
   * @param h The record.
   * @param modality The sample's modality.
   * @param instance The sample's instance.
   * @param sampleId The sample id.
   * @param blob The caller's variable: the blob it held is released (a reference copy there is refused, code
   *     5) and a new blob, owned by the caller, put there. A Long of its own holding the variable's
   *     handle: read on entry, written back after the call, also when it fails.
   * @return As {@code cvbIdRecordGetSerializedSample128()}.
   */
  public static native boolean cvbIdRecordGetSerializedSample(long h, int modality, int instance, long sampleId, Long blob);
  /**
   * Adds a template block to a sample from its serialised bytes in a blob
   * ({@code cvbIdRecordAddSerializedTemplateBlock} without a checksum check).
   * @param h The record.
   * @param modality The sample's modality.
   * @param instance The sample's instance.
   * @param sampleId The sample id (high half 0).
   * @param algorithm The block's algorithm; must be the one the bytes carry.
   * @param blob A blob holding the bytes ({@link #cvbIdRecordGetSerializedTemplateBlock}).
   * @return true on success; codes of the C reference's common frame (5 for a reference copy), 1 when the
   *     blob cannot be read, 400 for another algorithm in the bytes, the framework's code for bytes that
   *     are not a block.
   */
  public static native boolean cvbIdRecordAddSerializedTemplateBlock(long h, int modality, int instance, long sampleId, int algorithm, long blob);
  /**
   * One template block of a sample (sample id high half 0), serialised into a new blob. Calls
   * {@code cvbIdRecordGetSerializedTemplateBlock}.
   * @param h The record.
   * @param modality The sample's modality.
   * @param instance The sample's instance.
   * @param sampleId The sample id.
   * @param algorithm The block's algorithm.
   * @param blob The caller's variable: the blob it held is released (a reference copy there is refused, code
   *     5) and a new blob, owned by the caller, put there. A Long of its own holding the variable's
   *     handle: read on entry, written back after the call, also when it fails.
   * @return true on success; codes of the C reference's common frame, 1 when there is no such block (the
   *     variable then empty).
   */
  public static native boolean cvbIdRecordGetSerializedTemplateBlock(long h, int modality, int instance, long sampleId, int algorithm, Long blob);
  /**
   * Adds a template block made from raw template data to a sample (sample id high half 0). Iris gallery data
   * (modality 3, algorithm 200) are the first 512 bytes of a 512- or 1024-byte blob, iris probe data a
   * 1024-byte blob; other blocks keep the whole blob. Calls {@code cvbIdRecordAddRawTemplateBlock}.
   * @param h The record.
   * @param modality The sample's modality.
   * @param instance The sample's instance.
   * @param sampleId The sample id.
   * @param algorithm The algorithm.
   * @param creationType 1 gallery data, 2 probe data.
   * @param blob The data (copied).
   * @return true on success; codes of the C reference's common frame, 1 for another type or an iris blob of
   *     another length, 5 for a reference copy, the framework's code when the record cannot take the block.
   */
  public static native boolean cvbIdRecordAddRawTemplateBlock(long h, int modality, int instance, long sampleId, int algorithm, int creationType, long blob);
  /**
   * The raw gallery or probe data of a template block (sample id high half 0), written into a blob the caller
   * holds; older iris layouts come back in the current one. Calls {@code cvbIdRecordGetRawTemplateBlock}.
   * @param h The record.
   * @param modality The sample's modality.
   * @param instance The sample's instance.
   * @param sampleId The sample id.
   * @param algorithm The block's algorithm.
   * @param creationType 1 gallery data, 2 probe data.
   * @param blob A live blob, filled in place.
   * @return true on success; codes of the C reference's common frame, 1 for blob 0, no such block or another
   *     type, 2 when {@code blob} is no live blob, 511 for a block without data of that type.
   */
  public static native boolean cvbIdRecordGetRawTemplateBlock(long h, int modality, int instance, long sampleId, int algorithm, int creationType, long blob);
  /**
   * Whether a sample holds a template block of an algorithm. Calls
   * {@code cvbIdRecordExistAlgorithmOfSampleId}.
   * @param h The record.
   * @param modality The sample's modality.
   * @param instance The sample's instance.
   * @param sampleId The sample id (high half 0).
   * @param algorithm The algorithm (CVB_ALGORITHM_...).
   * @param out The answer; false on failure. A Boolean of its own (not a shared instance), written when the
   *     call succeeds.
   * @return true on success, also for an unknown sample; codes of the C reference's common frame.
   */
  public static native boolean cvbIdRecordExistAlgorithmOfSampleId(long h, int modality, int instance, long sampleId, int algorithm, Boolean out);
  /**
   * As {@code cvbIdRecordIsRequestedTemplateCreationType128()}, sample id high half 0. Calls
   * {@code cvbIdRecordIsTemplateCreationType}.
   * @param h The record.
   * @param modality The sample's modality.
   * @param instance The sample's instance.
   * @param sampleId The sample id.
   * @param creationType 1 gallery, 2 probe, 3 both.
   * @param out The answer. A Boolean of its own (not a shared instance), written when the call succeeds.
   * @return As {@code cvbIdRecordIsRequestedTemplateCreationType128()}.
   */
  public static native boolean cvbIdRecordIsTemplateCreationType(long h, int modality, int instance, long sampleId, int creationType, Boolean out);
  /**
   * The quality stored with a sample's template. Calls {@code cvbIdRecordGetSampleQuality}.
   * @param h The record.
   * @param modality The sample's modality.
   * @param instance The sample's instance.
   * @param sampleId The sample id (high half 0).
   * @param out The quality. A Float of its own (not a shared instance), written when the call succeeds.
   * @return true on success; codes of the C reference's common frame, 401 for an unknown sample.
   */
  public static native boolean cvbIdRecordGetSampleQuality(long h, int modality, int instance, long sampleId, Float out);
  /**
   * Gives the iris blocks (algorithm 200) both gallery and probe data: a missing gallery part is the first
   * half of the probe data, a missing probe part the gallery data twice. Other blocks are left as they are.
   * Calls {@code cvbIdRecordConvertToGalleryAndProbe}.
   * @param h The record.
   * @return true on success; codes of the C reference's common frame (5 for a reference copy).
   */
  public static native boolean cvbIdRecordConvertToGalleryAndProbe(long h);
}
