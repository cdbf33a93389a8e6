package com.kovrel.sdk.corvana;

/** Template matchers: a gallery and its multipass matcher (1:N identification). Every call on a matcher is guarded: a second caller gets false and the busy error 16 on the error channel. */
public final class TemplateMatcher {
  static {
    System.loadLibrary("CorvanaJni");
  }

  private TemplateMatcher() {}

  /**
   * A new template matcher: a gallery and its multipass matcher; {@link #cvbTemplateMatcherInit} opens the
   * gallery. Calls {@code cvbCreateTemplateMatcher}. Every call on a matcher is guarded (busy error 16, see
   * the C reference's thread rules).
   * @param argument Not read.
   * @return The matcher as a long, owned by the caller ({@link #cvbDestroyTemplateMatcher}); 0 when it cannot
   *     be made.
   */
  public static native long cvbCreateTemplateMatcher(int argument);
  /**
   * Releases the caller's reference to a matcher; the last reference closes the gallery. Calls
   * {@code cvbDestroyTemplateMatcher}.
   * @param h The handle; the caller's {@code long} keeps its value and is not to be used again after
   *     {@code true}.
   * @return true, also for 0; false for a destroyed handle or a handle of another kind (code 2 recorded in
   *     it); false, nothing changed, for a busy matcher (error 16 on the error channel).
   * <p>Threads: Any thread; refused while another call uses the matcher.
   */
  public static native boolean cvbDestroyTemplateMatcher(long h);
  /**
   * Opens the matcher's gallery with the configuration's storage settings. A gallery folder serves one matcher
   * at a time: the matcher holds the lock of the file gallery.lock in the folder until it is destroyed, and a
   * second matcher on the folder, of this process or another, is refused with code 9 before it touches any file
   * there; a process that ends, also by a crash, leaves the folder to the next matcher with every record it
   * added. Calls {@code cvbTemplateMatcherInit}.
   * @param h The matcher.
   * @param configuration The gallery's storage id in the configuration. Passed as UTF-8; null passes null.
   * @param storageFolder The gallery folder; null or empty keeps the configured one. Passed as UTF-8; null
   *     passes null.
   * @param keepGallery true: the gallery in the folder is kept and opened. false: the gallery and its folder are removed
   *     first and a new, empty gallery is made.
   * @return true on success; codes of the C reference's common frame (5 for a reference copy), 1 for a null
   *     {@code configuration}, 9 for a folder another matcher holds, the framework's code for a configuration
   *     or gallery that cannot be read. A later call on a matcher that never initialised adds its cause to the
   *     error text. A stored record a reopen cannot load is taken out of the gallery; the call succeeds and the
   *     last error then has code 0 and a text naming each such record ("Recovery removed ...").
   * <p>Threads: Guarded (busy error 16, see thread rules (C reference)).
   */
  public static native boolean cvbTemplateMatcherInit(long h, String configuration, String storageFolder, boolean keepGallery);
  /**
   * Sets the matcher's one matching pipeline (the passes of the configuration's pipeline of that name): a
   * second call that succeeds replaces the first, a refused call changes nothing. Calls
   * {@code cvbTemplateMatcherAddMatchingPipeline}.
   * @param h The matcher.
   * @param pipeline The pipeline's name. Passed as UTF-8; null passes null.
   * @return true on success; codes of the C reference's common frame (5 for a reference copy), 1 (no text)
   *     for a null {@code pipeline}, 401 for a pipeline without passes in the configuration (an unknown
   *     name included), 1 for a pipeline of a modality the open gallery's storage keeps no templates of.
   * <p>Threads: Guarded (busy error 16).
   */
  public static native boolean cvbTemplateMatcherAddMatchingPipeline(long h, String pipeline);
  /**
   * A copy of the matcher's configuration (its passes and parameters). Calls
   * {@code cvbTemplateMatcherGetConfiguration}.
   * @param h The matcher.
   * @param configuration The caller's variable: the handle it held is released first (also when the call then
   *     fails) and a new configuration, owned by the caller
   *     ({@code cvbDestroyCvbTemplateMatcherConfigurationHandle()}), put there. A Long of
   *     its own holding the variable's handle: read on entry, written back after the call,
   *     also when it fails.
   * @return true on success; codes of the C reference's common frame.
   * <p>Threads: Guarded (busy error 16).
   */
  public static native boolean cvbTemplateMatcherGetConfiguration(long h, Long configuration);
  /**
   * Adds a record to the gallery. Calls {@code cvbTemplateMatcherAdd}.
   * @param h An initialised matcher.
   * @param idRecord The record; the caller keeps it.
   * @param queryLanguage The record's query attribute values, or null or empty for none; when given, at least
   *     {@link #cvbTemplateMatcherGetQueryLanguageSize} values (else CustomException).
   * @return true on success; codes of the C reference's common frame (5 for a reference copy), 200 for a
   *     matcher that is not initialised, 1 for a record whose SID is longer than the gallery's SID field
   *     ({@link #cvbTemplateMatcherGetSIDSize}, 64 bytes shipped), the framework's code (500 and others) for
   *     a record the gallery refuses.
   */
  public static native boolean cvbTemplateMatcherAdd(long h, long idRecord, int[] queryLanguage);
  /**
   * As {@link #cvbTemplateMatcherAdd}; a record whose transaction id is in the gallery is merged with the
   * stored one. Calls {@code cvbTemplateMatcherAddMerge}.
   * @param h An initialised matcher.
   * @param idRecord The record; the caller keeps it.
   * @param queryLanguage The record's query attribute values, or null or empty for none.
   * @return As {@link #cvbTemplateMatcherAdd}.
   */
  public static native boolean cvbTemplateMatcherAddMerge(long h, long idRecord, int[] queryLanguage);
  /**
   * Checks the matcher handle only. Calls {@code cvbTemplateMatcherValidateIdRecord}.
   * @param h The matcher.
   * @param idRecord Not read.
   * @return true for a live matcher; codes of the C reference's common frame.
   */
  public static native boolean cvbTemplateMatcherValidateIdRecord(long h, long idRecord);
  /**
   * Searches the gallery for a probe record; the candidates go into a result list, which is cleared first.
   * Calls {@code cvbTemplateMatcherIdentify}.
   * @param h The matcher.
   * @param probeIdRecord The probe record; needs templates of a modality the pipeline compares.
   * @param probeDescriptor How to search ({@code cvbCreateProbeDescriptor()}), or 0.
   * @param resultList The result list that receives the candidates.
   * @param probeSlot The matching slot.
   * @return true on success; codes of the C reference's common frame, 1 for a probe without templates or
   *     without templates of the pipeline's modalities, the framework's code (200 and others) when
   *     matching fails.
   * <p>Threads: Guarded (busy error 16).
   */
  public static native boolean cvbTemplateMatcherIdentify(long h, long probeIdRecord, long probeDescriptor, long resultList, long probeSlot);
  /**
   * Searches the gallery for several probes in one pass. Calls {@code cvbTemplateMatcherIdentifyProbeBundle}.
   * @param h The matcher.
   * @param count The number of probes, not negative (else CustomException).
   * @param idRecords The native address of an array of count 64-bit record handles (for example a blob's
   *     data); 0 throws CustomException.
   * @param resultLists The native address of an array of count 64-bit result list handles; list i receives
   *     the candidates of record i.
   * @param out A Long of its own (not a shared instance); reads 0 after success.
   * @return true on success; codes of the C reference's common frame, 1 for a null entry or a probe without
   *     templates, the framework's code when matching fails.
   * <p>Threads: Guarded (busy error 16).
   */
  public static native boolean cvbTemplateMatcherIdentifyProbeBundle(long h, int count, long idRecords, long resultLists, Long out);
  /**
   * The number of records in the gallery. Calls {@code cvbTemplateMatcherGetNumberOfIdRecords}.
   * @param h The matcher.
   * @param out The number. An Integer of its own (not a shared instance), written when the call succeeds.
   * @return true on success; codes of the C reference's common frame.
   * <p>Threads: Guarded (busy error 16).
   */
  public static native boolean cvbTemplateMatcherGetNumberOfIdRecords(long h, Integer out);
  /**
   * The number of distinct person ids in the gallery. Calls {@code cvbTemplateMatcherGetNumberOfPersons}.
   * @param h The matcher.
   * @param out The number. An Integer of its own (not a shared instance), written when the call succeeds.
   * @return true on success; codes of the C reference's common frame.
   * <p>Threads: Guarded (busy error 16).
   */
  public static native boolean cvbTemplateMatcherGetNumberOfPersons(long h, Integer out);
  /**
   * A copy of a stored record. Calls {@code cvbTemplateMatcherGetIdRecord}.
   * @param h The matcher.
   * @param idRecord The caller's variable: a reference copy held there is refused (code 5), any other handle
   *     released, and a new record, owned by the caller, put there. A Long of its own holding the
   *     variable's handle: read on entry, written back after the call, also when it fails.
   * @param transactionId The record's transaction id.
   * @return true on success; codes of the C reference's common frame, 401 for a transaction id not in the
   *     gallery.
   * <p>Threads: Guarded (busy error 16).
   */
  public static native boolean cvbTemplateMatcherGetIdRecord(long h, Long idRecord, long transactionId);
  /**
   * Removes a record from the gallery. Calls {@code cvbTemplateMatcherDeleteIdRecord}.
   * @param h The matcher.
   * @param transactionId The record's transaction id.
   * @return true on success; codes of the C reference's common frame (5 for a reference copy), 401 for a
   *     transaction id not in the gallery; false with code 0 (and lines on the error channel) when the
   *     gallery does not remove it.
   * <p>Threads: Guarded (busy error 16).
   */
  public static native boolean cvbTemplateMatcherDeleteIdRecord(long h, long transactionId);
  /**
   * Removes every record and leaves an empty gallery in the same folder. Calls {@code cvbTemplateMatcherDeleteAllIdRecords}.
   * @param h The matcher.
   * @return true on success; codes of the C reference's common frame (5 for a reference copy).
   * <p>Threads: Guarded (busy error 16).
   */
  public static native boolean cvbTemplateMatcherDeleteAllIdRecords(long h);
  /**
   * The number of query attributes per record (process-wide, {@code cvbSetQueryLanguageSize()}). Calls
   * {@code cvbTemplateMatcherGetQueryLanguageSize}.
   * @param h The matcher.
   * @param out The number. An Integer of its own (not a shared instance), written when the call succeeds.
   * @return true on success; codes of the C reference's common frame.
   * <p>Threads: Guarded (busy error 16).
   */
  public static native boolean cvbTemplateMatcherGetQueryLanguageSize(long h, Integer out);
  /**
   * A copy of the query attributes stored with a record
   * ({@code cvbTemplateMatcherGetQueryLanguageAttributes}). The copy is made after the matcher's guard is
   * released: a call on the same matcher that changes the record meanwhile can change what is copied.
   * @param h The matcher.
   * @param transactionId The record's transaction id.
   * @param count An Integer of its own (not a shared instance) that receives the number of attributes copied,
   *     also when the call fails (0 then).
   * @return The attributes as a new array, empty when the call fails (the code then in the matcher).
   */
  public static native int[] cvbTemplateMatcherGetQueryLanguageAttributes(long h, long transactionId, Integer count);
  /**
   * The transaction id of a record whose query attributes match a query. Calls
   * {@code cvbTemplateMatcherGetTransactionID}.
   * @param h The matcher.
   * @param queryLanguage The query words; a query whose groups or terminating 0 lie past the array throws
   *     CustomException.
   * @param argument Not read.
   * @param out A Long of its own (not a shared instance) that receives the id when one is found.
   * @return true when found; false with code 0 when no record matches; codes of the C reference's common
   *     frame, 1 for a null array.
   * <p>Threads: Guarded (busy error 16).
   */
  public static native boolean cvbTemplateMatcherGetTransactionID(long h, int[] queryLanguage, int argument, Long out);
  /**
   * The largest transaction id in the gallery. Calls {@code cvbTemplateMatcherGetMaxTransactionID}.
   * @param h The matcher.
   * @param out The id. A Long of its own (not a shared instance), written when the call succeeds.
   * @return true on success; codes of the C reference's common frame.
   * <p>Threads: Guarded (busy error 16).
   */
  public static native boolean cvbTemplateMatcherGetMaxTransactionID(long h, Long out);
  /**
   * The transaction id of the record with a string identifier. Calls
   * {@code cvbTemplateMatcherGetTransactionIDFromSID}.
   * @param h The matcher.
   * @param sid The identifier's bytes.
   * @param argument Not read (the array's length is passed).
   * @param out A Long of its own (not a shared instance) that receives the id when one is found.
   * @return true when found; false with code 0 when no record has it; codes of the C reference's common
   *     frame, 1 for a null array.
   * <p>Threads: Guarded (busy error 16).
   */
  public static native boolean cvbTemplateMatcherGetTransactionIDFromSID(long h, byte[] sid, int argument, Long out);
  /**
   * The gallery's string identifier size in bytes (MAX_TEMPLATE_SIZE/ StringIdentifierData in the
   * configuration). Calls {@code cvbTemplateMatcherGetSIDSize}.
   * @param h The matcher.
   * @param out Bytes. An Integer of its own (not a shared instance), written when the call succeeds.
   * @return true on success; codes of the C reference's common frame.
   * <p>Threads: Guarded (busy error 16).
   */
  public static native boolean cvbTemplateMatcherGetSIDSize(long h, Integer out);
  /**
   * A record's string identifier ({@code cvbTemplateMatcherGetSIDSize}, then
   * {@code cvbTemplateMatcherGetSIDFromTransactionID}).
   * @param h The matcher.
   * @param transactionId The record's transaction id.
   * @param argument Not read.
   * @return The identifier's bytes (the gallery's SID size) as a new array; null when either call fails (the
   *     code then in the matcher; code 0 for a record without SID).
   * <p>Threads: Guarded (busy error 16).
   */
  public static native byte[] cvbTemplateMatcherGetSIDFromTransactionID(long h, long transactionId, int argument);
  /**
   * The gallery's 32-bit checksum over its metadata and storage files. Calls
   * {@code cvbTemplateMatcherGetMasterChecksum}.
   * @param h The matcher.
   * @param out A Long of its own (not a shared instance) that receives the checksum in its low 32 bits when
   *     the call succeeds.
   * @return true on success; codes of the C reference's common frame.
   * <p>Threads: Guarded (busy error 16).
   */
  public static native boolean cvbTemplateMatcherGetMasterChecksum(long h, Long out);
  /**
   * The gallery's XML validation report in a new blob. Calls {@code cvbTemplateMatcherGenerateMatcherStatus}.
   * @param h The matcher.
   * @param detail 1 to 5, how thoroughly the gallery is checked.
   * @param blob The caller's variable: a reference copy held there is refused (code 5), any other handle
   *     released, and a new blob with the report, owned by the caller, put there. A Long of its own
   *     holding the variable's handle: read on entry, written back after the call, also when it
   *     fails.
   * @return true when the gallery is valid; codes of the C reference's common frame; 401 with the report as
   *     the error text (the blob still filled) for a bad intensity or a failed validation.
   * <p>Threads: Guarded (busy error 16).
   */
  public static native boolean cvbTemplateMatcherGenerateMatcherStatus(long h, int detail, Long blob);
  /**
   * Not available: there is no C function behind it.
   * @param h Not read.
   * @param argument Not read.
   * @param flag Not read.
   * @param value Not read.
   * @return Always false; nothing changes and no error state is set.
   */
  public static native boolean cvbTemplateMatcherValidationCheck(long h, int argument, boolean flag, long value);
  /**
   * Not available: there is no C function behind it (use {@link #cvbTemplateMatcherDeleteIdRecord} per
   * transaction id).
   * @param h Not read.
   * @param personId Not read.
   * @return Always false; nothing changes and no error state is set.
   */
  public static native boolean cvbTemplateMatcherDeletePerson(long h, long personId);
  /**
   * The transaction id of the record at an index of the gallery. Calls
   * {@code cvbTemplateMatcherGetTransactionIDByIndex}.
   * @param h The matcher.
   * @param index 0 to the number of records - 1.
   * @param out A Long of its own (not a shared instance) that receives the id when the index is in range.
   * @return true when found; false with code 0 for an index out of range (a negative one included); codes of
   *     the C reference's common frame.
   * <p>Threads: Guarded (busy error 16).
   */
  public static native boolean cvbTemplateMatcherGetTransactionIDByIndex(long h, int index, Long out);
  /**
   * Not available: there is no C function behind it.
   * @param h Not read.
   * @param pipeline Not read.
   * @return Always false; nothing changes and no error state is set.
   */
  public static native boolean cvbTemplateMatcherRemoveMatchingPipeline(long h, String pipeline);
  /**
   * Not available: there is no C function behind it.
   * @param h Not read.
   * @param mode Not read.
   * @return Always false; nothing changes and no error state is set.
   */
  public static native boolean cvbTemplateMatcherSetRetrievalValidationMode(long h, int mode);
}
