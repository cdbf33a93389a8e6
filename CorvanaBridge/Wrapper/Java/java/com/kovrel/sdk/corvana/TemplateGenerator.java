package com.kovrel.sdk.corvana;

/** Template creators: image collections turned into the templates of an ID record. */
public final class TemplateGenerator {
  static {
    System.loadLibrary("CorvanaJni");
  }

  private TemplateGenerator() {}

  /**
   * A new template creator: it turns the images of an image collection into templates of an ID record.
   * {@code cvbTemplateCreatorInit()} or {@code cvbTemplateCreatorInitString()} readies it; until then its
   * calls fail with code 2 and a text that says so. Calls {@code cvbCreateTemplateCreator}.
   * @return The creator, owned by the caller ({@code cvbDestroyTemplateCreator()}); 0 when it cannot be made.
   */
  public static native long cvbCreateTemplateCreator();
  /**
   * Releases the caller's reference to a template creator. Calls {@code cvbDestroyTemplateCreator}.
   * @param h The handle; the caller's {@code long} keeps its value and is not to be used again after
   *     {@code true}.
   * @return true, also for 0; false for a destroyed handle; false and code 2 recorded in it for a handle of
   *     another kind, which is kept.
   */
  public static native boolean cvbDestroyTemplateCreator(long h);
  /**
   * Replaces the creator's generator by one set up for one modality. May be called again. Calls
   * {@code cvbTemplateCreatorInit}.
   * @param h The creator.
   * @param modality 1 face, 2 fingerprint, 3 iris.
   * @param creationMode 1 accurate, 2 fast, 3 adaptation, 4 aligned face image.
   * @param algorithms Algorithms of the modality; may be null when count is 0.
   * @param count How many of them to pass, 0 to the array's length (else CustomException); 0 takes the
   *     configured defaults.
   * @param threads Worker threads, not negative.
   * @return true on success; codes of the C reference's common frame (5 for a reference copy), 1 for a
   *     negative thread number or an algorithm of another modality, the framework's code for a
   *     configuration or engine that cannot be read.
   */
  public static native boolean cvbTemplateCreatorInit(long h, int modality, int creationMode, int[] algorithms, int count, int threads);
  /**
   * Sets the creator up from a section of the template-generation XML file
   * ({@code cvbTemplateCreatorInitString}).
   * @param h The creator.
   * @param configuration The section's id, passed as UTF-8.
   * @return true on success; codes of the C reference's common frame (5 for a reference copy), the
   *     framework's code for a missing section or a configuration that cannot be read.
   */
  public static native boolean cvbTemplateCreatorInit(long h, String configuration);
  /**
   * Makes the templates of every sample of a collection into a record and sets the record's ids. Each
   * sample's outcome goes to its descriptor: status (4 processed, 3 quality not passed, 2 failed), found
   * landmarks, quality, error text, and on request the ISO iris image and illumination-model data; the
   * collection's status is the worst of them. Calls {@code cvbTemplateCreatorCreateTemplates}.
   * @param h An initialised creator.
   * @param imageCollection The samples ({@code cvbCreateImageCollection()}).
   * @param mode 1 gallery, 2 probe, 3 both (CVB_CREATION_...).
   * @param idRecord Receives the templates.
   * @param personId The record's person id.
   * @param transactionId The record's transaction id.
   * @return true only when every sample went through (quality not passed counts as through); codes of the C
   *     reference's common frame, 1 for an empty collection, 104 when some samples failed ("Template
   *     creation error at image with sampleId ..." per sample in the text, also on the error channel),
   *     the engine's code or 100 when all failed.
   */
  public static native boolean cvbTemplateCreatorCreateTemplates(long h, long imageCollection, int mode, long idRecord, long personId, long transactionId);
  /**
   * Checks the creator only. Calls {@code cvbTemplateCreatorValidateIdRecord}.
   * @param h The creator.
   * @param idRecord Not read.
   * @return true for an initialised creator; codes of the C reference's common frame.
   */
  public static native boolean cvbTemplateCreatorValidateIdRecord(long h, long idRecord);
  /**
   * Finds the landmarks of one image and checks its quality, without making a template; landmarks, quality
   * and status (4, 3 or 2) go to the descriptor. Calls {@code cvbTemplateCreatorFindLandmarks}.
   * @param h An initialised creator.
   * @param image The image.
   * @param imageDescriptor Its descriptor (face or iris).
   * @return true on success; codes of the C reference's common frame, 1 for a fingerprint descriptor, 102
   *     when locating fails (also in the descriptor).
   */
  public static native boolean cvbTemplateCreatorFindLandmarks(long h, long image, long imageDescriptor);
  /**
   * Finds up to 100 faces in an image; the list is replaced by one descriptor per face with its landmarks and
   * quality (status 1). Calls {@code cvbTemplateCreatorFindMultipleFaces}.
   * @param h An initialised creator.
   * @param image The image.
   * @param imageDescriptorList The descriptor list ({@code cvbCreateImageDescriptorList()}).
   * @return true on success, also when no face is found; codes of the C reference's common frame.
   */
  public static native boolean cvbTemplateCreatorFindMultipleFaces(long h, long image, long imageDescriptorList);
  /**
   * The finger template of one sample converted to another template type, in a new blob. Calls
   * {@code cvbTemplateCreatorConvertFingerPalmTemplate}.
   * @param h An initialised fingerprint creator.
   * @param idRecord The record holding the sample.
   * @param instance The finger, 100 to 110; other values are taken as 100.
   * @param sampleIdHigh High half of the sample id (given first here, unlike the C function).
   * @param sampleIdLow Low half of the sample id.
   * @param templateType 0 to 3; other values are taken as 2.
   * @param blob A Long of its own holding the variable's handle: a reference copy there is refused (code 5),
   *     any other handle released, and a new blob, owned by the caller, put there; written back after
   *     the call, also when it fails.
   * @return true on success; codes of the C reference's common frame, the engine's code when the conversion
   *     fails.
   */
  public static native boolean cvbTemplateCreatorConvertFingerPalmTemplate(long h, long idRecord, int instance, long sampleIdHigh, long sampleIdLow, int templateType, Long blob);
  /**
   * A stored sample template in the layout of an older framework version, in a new blob. Calls
   * {@code cvbTemplateCreatorExportToVersion}.
   * @param h An initialised creator.
   * @param templateBlob A serialised sample ({@code cvbIdRecordGetSerializedSample()}).
   * @param version The target version.
   * @param blob The caller's variable: the handle it held is released and a new blob, owned by the caller,
   *     put there. A Long of its own holding the variable's handle: read on entry, written back after
   *     the call, also when it fails.
   * @return true on success; codes of the C reference's common frame, the framework's code for bytes that are
   *     not a sample or a version it cannot write.
   */
  public static native boolean cvbTemplateCreatorExportToVersion(long h, long templateBlob, int version, Long blob);
}
