package com.kovrel.sdk.corvana;

/** Encoder settings of the image writers. */
public final class WriteImageDescriptor {
  static {
    System.loadLibrary("CorvanaJni");
  }

  private WriteImageDescriptor() {}

  /**
   * New encoder settings for the image writers: JPEG quality 80, JPEG 2000 fraction 0.8, PNG level 6, WSQ
   * ratio 2, JPEG token 0 regions and 51200 bytes. Calls {@code cvbCreateWriteImageDescriptor}.
   * @return The descriptor, owned by the caller ({@code cvbDestroyWriteImageDescriptor()}); 0 when it cannot
   *     be made.
   */
  public static native long cvbCreateWriteImageDescriptor();
  /**
   * Releases the caller's reference to encoder settings. Calls {@code cvbDestroyWriteImageDescriptor}.
   * @param h The handle; the caller's {@code long} keeps its value and is not to be used again after
   *     {@code true}.
   * @return true, also for 0; false for a destroyed handle, a reference copy (code 5) or a handle of another
   *     kind (code 2 recorded in it).
   * <p>Threads: Any thread (see thread rules (C reference)).
   */
  public static native boolean cvbDestroyWriteImageDescriptor(long h);
  /**
   * Sets the JPEG quality (format 0) or, as quality / 100, the JPEG 2000 compression fraction (format 1).
   * Calls {@code cvbWriteImageDescriptorSetCompressionQuality}.
   * @param h The settings.
   * @param format 0 or 1.
   * @param quality The quality, 0 to 100.
   * @return true on success; false for a null, destroyed or other handle (code 2 in another kind), code 5 for
   *     a reference copy, 400 for another format.
   */
  public static native boolean cvbWriteImageDescriptorSetCompressionQuality(long h, int format, int quality);
  /**
   * Sets the WSQ compression ratio (the encoder's bit rate is 11.25 / ratio). Calls
   * {@code cvbWriteImageDescriptorSetCompressionRatio}.
   * @param h The settings.
   * @param format 6 (WSQ).
   * @param ratio The ratio.
   * @return true on success; failures as for {@code cvbWriteImageDescriptorSetCompressionQuality()}, 400 for
   *     another format.
   */
  public static native boolean cvbWriteImageDescriptorSetCompressionRatio(long h, int format, float ratio);
  /**
   * Sets the JPEG 2000 compression fraction. Calls {@code cvbWriteImageDescriptorSetCompressionFraction}.
   * @param h The settings.
   * @param format 1 (JPEG 2000).
   * @param fraction The fraction.
   * @return true on success; failures as for {@code cvbWriteImageDescriptorSetCompressionQuality()}, 400 for
   *     another format.
   */
  public static native boolean cvbWriteImageDescriptorSetCompressionFraction(long h, int format, float fraction);
  /**
   * Sets the number of regions of a JPEG token ({@code cvbImageWriteJpegTokenBlob()}). Calls
   * {@code cvbWriteImageDescriptorSetNumberOfRegions}.
   * @param h The settings.
   * @param format 0 (JPEG).
   * @param regions Number of regions.
   * @return true on success; failures as for {@code cvbWriteImageDescriptorSetCompressionQuality()}, 400 for
   *     another format.
   */
  public static native boolean cvbWriteImageDescriptorSetNumberOfRegions(long h, int format, int regions);
  /**
   * Sets the largest encoded size of a JPEG token in bytes. Calls
   * {@code cvbWriteImageDescriptorSetMaximumDataSize}.
   * @param h The settings.
   * @param format 0 (JPEG).
   * @param bytes Bytes.
   * @return true on success; failures as for {@code cvbWriteImageDescriptorSetCompressionQuality()}, 400 for
   *     another format.
   */
  public static native boolean cvbWriteImageDescriptorSetMaximumDataSize(long h, int format, int bytes);
  /**
   * Sets the PNG compression level. Calls {@code cvbWriteImageDescriptorSetPngCompressionLevel}.
   * @param h The settings.
   * @param level 0 to 9.
   * @return true on success; failures as for {@code cvbWriteImageDescriptorSetCompressionQuality()}, code 1
   *     for a level out of range.
   */
  public static native boolean cvbWriteImageDescriptorSetPngCompressionLevel(long h, int level);
}
