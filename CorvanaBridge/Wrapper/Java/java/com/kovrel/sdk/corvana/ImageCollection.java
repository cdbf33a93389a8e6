package com.kovrel.sdk.corvana;

/** Image collections: the samples (image and descriptor) of one template creation call. */
public final class ImageCollection {
  static {
    System.loadLibrary("CorvanaJni");
  }

  private ImageCollection() {}

  /**
   * A new, empty image collection: the samples (image and descriptor) one template creation call works on,
   * keyed by modality, instance and 128-bit sample id. Calls {@code cvbCreateImageCollection}.
   * @return The collection, owned by the caller ({@code cvbDestroyImageCollection()}); 0 when it cannot be
   *     made.
   */
  public static native long cvbCreateImageCollection();
  /**
   * Releases the caller's reference to an image collection. Calls {@code cvbDestroyImageCollection}.
   * @param h The handle; the caller's {@code long} keeps its value and is not to be used again after
   *     {@code true}.
   * @return true, also for 0; false for a destroyed handle; false and code 2 recorded in it for a handle of
   *     another kind, which is kept.
   */
  public static native boolean cvbDestroyImageCollection(long h);
  /**
   * Files an image and its descriptor under a sample id (high half 0). Calls
   * {@code cvbImageCollectionAddImage}.
   * @param h The collection.
   * @param sampleId The sample id.
   * @param image The caller's variable holding the image; the collection takes the handle over and empties
   *     the variable. A Long of its own holding the variable's handle: read on entry, written back
   *     after the call, also when it fails.
   * @param imageDescriptor The caller's variable holding the image's descriptor, taken over the same way; its
   *     modality and instance key the sample. A Long of its own holding the variable's
   *     handle: read on entry, written back after the call, also when it fails.
   * @return true on success; codes of the C reference's common frame (5 for a reference copy of the
   *     collection, image or descriptor), 1 for a null variable or a key already in the collection, 2
   *     when a variable holds no live handle of its kind. On failure the variables are left alone.
   */
  public static native boolean cvbImageCollectionAddImage(long h, long sampleId, Long image, Long imageDescriptor);
  /**
   * Files a descriptor without an image (for a descriptor that carries a template:
   * {@code cvbImageDescriptorSetRqMNativeTemplate()} or {@code cvbImageDescriptorSetStandardTemplate()})
   * under a sample id (high half 0). Calls {@code cvbImageCollectionAddSample}.
   * @param h The collection.
   * @param sampleId The sample id.
   * @param imageDescriptor The caller's variable holding the descriptor; the collection takes it over and
   *     empties the variable. Its modality and instance key the sample. A Long of its own
   *     holding the variable's handle: read on entry, written back after the call, also when it fails.
   * @return true on success; codes of the C reference's common frame (5 for a reference copy), 1 for a key
   *     already in the collection, 2 when the variable holds no live descriptor.
   */
  public static native boolean cvbImageCollectionAddSample(long h, long sampleId, Long imageDescriptor);
  /**
   * The image of a sample (sample id high half 0). Calls {@code cvbImageCollectionGetImage}.
   * @param h The collection.
   * @param modality The sample's modality.
   * @param instance The sample's instance.
   * @param sampleId The sample id.
   * @param image The caller's variable: the handle it held is released and a reference copy of the
   *     collection's (see handle rules (C reference)) put there. A Long of its own holding the
   *     variable's handle: read on entry, written back after the call, also when it fails.
   * @return true on success; codes of the C reference's common frame, 1 for an unknown sample, 17 for a
   *     sample filed without an image.
   */
  public static native boolean cvbImageCollectionGetImage(long h, int modality, int instance, long sampleId, Long image);
  /**
   * The descriptor of a sample (sample id high half 0); after template creation it holds the sample's status,
   * landmarks, quality and error text. Calls {@code cvbImageCollectionGetImageDescriptor}.
   * @param h The collection.
   * @param modality The sample's modality.
   * @param instance The sample's instance.
   * @param sampleId The sample id.
   * @param imageDescriptor The caller's variable: the handle it held is released and a reference copy of the
   *     collection's (see handle rules (C reference)) put there. A Long of its own holding
   *     the variable's handle: read on entry, written back after the call, also when it fails.
   * @return true on success; codes of the C reference's common frame, 1 for an unknown sample.
   */
  public static native boolean cvbImageCollectionGetImageDescriptor(long h, int modality, int instance, long sampleId, Long imageDescriptor);
  /**
   * The key of the sample at an index, in the collection's order. Calls
   * {@code cvbImageCollectionGetSampleId}.
   * @param h The collection.
   * @param index 0 to size - 1.
   * @param modality A Long of its own (not a shared instance) that receives the modality when the call
   *     succeeds.
   * @param instance A Long of its own that receives the instance when the call succeeds.
   * @param sampleId A Long of its own that receives the sample id (low half) when the call succeeds.
   * @return true on success; codes of the C reference's common frame, 1 for an index out of range.
   */
  public static native boolean cvbImageCollectionGetSampleId(long h, int index, Long modality, Long instance, Long sampleId);
  /**
   * The number of samples. Calls {@code cvbImageCollectionGetSize}.
   * @param h The collection.
   * @param out The number. An Integer of its own (not a shared instance), written when the call succeeds.
   * @return true on success; codes of the C reference's common frame.
   */
  public static native boolean cvbImageCollectionGetSize(long h, Integer out);
  /**
   * The collection's status after template creation (CVB_STATUS_...; 1 once a sample is added). Calls
   * {@code cvbImageCollectionGetStatus}.
   * @param h The collection.
   * @param out The status. An Integer of its own (not a shared instance), written when the call succeeds.
   * @return true on success; codes of the C reference's common frame.
   */
  public static native boolean cvbImageCollectionGetStatus(long h, Integer out);
  /**
   * The overall quality of one modality's samples: the lowest value among the face or iris samples, the
   * highest among the fingerprint samples, with that sample's pass flag. Calls
   * {@code cvbImageCollectionGetModalityQuality}.
   * @param h The collection.
   * @param modality 1 face, 2 fingerprint, 3 iris.
   * @param quality The caller's variable: the handle it held is released and a reference copy of a quality
   *     the collection keeps put there (only its overall value and pass flag are set). A Long of
   *     its own holding the variable's handle: read on entry, written back after the call, also when it
   *     fails.
   * @return true on success; codes of the C reference's common frame, 1 for another modality, 2 when no
   *     sample of the modality has a quality result.
   */
  public static native boolean cvbImageCollectionGetModalityQuality(long h, int modality, Long quality);
}
