package com.kovrel.sdk.corvana;

/** Images: reading, writing, raw pixels and geometry. */
public final class Image {
  static {
    System.loadLibrary("CorvanaJni");
  }

  private Image() {}

  /**
   * A new image handle without pixels; a load or read gives it an image. Channel sequences: 0 grey, 1 RGB;
   * data orders: 0 pixel, 1 planar; formats of the writers: 0 JPEG, 1 JPEG 2000, 2 PGM, 3 PPM, 4 PNG, 5 BMP,
   * 6 WSQ. Calls {@code cvbCreateImage}.
   * @return The image, owned by the caller ({@code cvbDestroyImage()}); 0 when it cannot be made. Its calls
   *     fail with code 2 until it holds pixels.
   */
  public static native long cvbCreateImage();
  /**
   * Releases the caller's reference to an image. Calls {@code cvbDestroyImage}.
   * @param h The handle; the caller's {@code long} keeps its value and is not to be used again after
   *     {@code true}.
   * @return true, also for 0; false for a destroyed handle; false and code 2 recorded in it for a handle of
   *     another kind, which is kept.
   */
  public static native boolean cvbDestroyImage(long h);
  /**
   * Replaces the image by the one a file holds (JPEG, JPEG 2000, PNG, BMP, PGM, PPM, TIFF, GIF, WSQ, told
   * apart by content). Calls {@code cvbImageRead}.
   * @param h The image.
   * @param path The file. Passed as UTF-8; null passes null.
   * @return true on success; codes of the C reference's common frame, 1 for a null {@code path}, 600 for an
   *     unknown format, 601 or the format's 6x00 code for a file that cannot be read. On failure the
   *     image holds no pixels.
   */
  public static native boolean cvbImageRead(long h, String path);
  /**
   * Replaces the image by the one encoded in a Java array ({@code cvbImageReadMem}).
   * @param h The image.
   * @param data The encoded bytes (JPEG, JPEG 2000, PNG, BMP, PGM, PPM, TIFF, GIF or WSQ).
   * @param checksum Their expected 64-bit checksum ({@link Blob#cvbBlobCalculateChecksum}), or 0 to skip the
   *     check.
   * @return true on success; false without calling the C function for a null array; codes of the C
   *     reference's common frame, 400 for a checksum that does not match, 600 for an unknown format, 601
   *     or the format's 6x00 code for bytes that cannot be read. On failure the image holds no pixels.
   */
  public static native boolean cvbImageReadMem(long h, byte[] data, long checksum);
  /**
   * Replaces the image by the one encoded in a blob ({@code cvbImageReadBlob}).
   * @param h The image.
   * @param blob The blob.
   * @param checksum The bytes' expected 64-bit checksum ({@link Blob#cvbBlobCalculateChecksum}), or 0 to skip
   *     the check.
   * @return true on success; the codes of {@link #cvbImageReadMem}.
   */
  public static native boolean cvbImageReadBlob(long h, long blob, long checksum);
  /**
   * Replaces the image by a copy of raw 8-bit pixels. Calls {@code cvbImageLoadRaw}.
   * @param h The image.
   * @param pixels width x height bytes (grey) or three times as many (RGB, in R, G, B order), rows from row
   *     0, no padding; fewer bytes throw {@link com.kovrel.cvb.CustomException}.
   * @param width Width in pixels, above 0 (else CustomException).
   * @param height Height in pixels, above 0 (else CustomException).
   * @param channelSequence 0 grey, 1 RGB.
   * @param dataOrder 0 pixel (interleaved), 1 planar.
   * @return true on success; false without calling the C function for a null array; codes of the C
   *     reference's common frame, 1 for a channel sequence or data order out of range. On failure the
   *     image holds no pixels.
   */
  public static native boolean cvbImageLoadRaw(long h, byte[] pixels, int width, int height, int channelSequence, int dataOrder);
  /**
   * The image's width. Calls {@code cvbImageGetWidth}.
   * @param h The image.
   * @param out Pixels. An Integer of its own (not a shared instance), written when the call succeeds.
   * @return true on success; codes of the C reference's common frame.
   */
  public static native boolean cvbImageGetWidth(long h, Integer out);
  /**
   * The image's height. Calls {@code cvbImageGetHeight}.
   * @param h The image.
   * @param out Pixels. An Integer of its own (not a shared instance), written when the call succeeds.
   * @return true on success; codes of the C reference's common frame.
   */
  public static native boolean cvbImageGetHeight(long h, Integer out);
  /**
   * The bits per channel of the image's pixels (8 for the images the readers and raw loads make). Calls
   * {@code cvbImageGetBitCount}.
   * @param h The image.
   * @param out Bits per channel. An Integer of its own (not a shared instance), written when the call
   *     succeeds.
   * @return true on success; codes of the C reference's common frame.
   */
  public static native boolean cvbImageGetBitCount(long h, Integer out);
  /**
   * Converts a colour image to grey in place (weights as for {@code cvbImageGetGrayscaleBlob()}); a grey
   * image stays as it is. Calls {@code cvbImageConvertToGray}.
   * @param h The image.
   * @return true on success; codes of the C reference's common frame.
   */
  public static native boolean cvbImageConvertToGray(long h);
  /**
   * Encodes the image into a file, replacing it. Calls {@code cvbImageWrite}.
   * @param h The image.
   * @param format 0 JPEG, 1 JPEG 2000, 2 PGM, 3 PPM, 4 PNG, 5 BMP, 6 WSQ.
   * @param writeDescriptor Encoder settings, or 0 for the library's defaults.
   * @param path The file. Passed as UTF-8; null passes null.
   * @return true on success; codes of the C reference's common frame, 1 for a null {@code path}, 400 for an
   *     unknown format or a file that cannot be written, the encoder's code (602 and others) when it
   *     refuses the image.
   */
  public static native boolean cvbImageWrite(long h, int format, long writeDescriptor, String path);
  /**
   * Encodes the image into a new blob. Calls {@code cvbImageWriteBlob}.
   * @param h The image.
   * @param format As for {@code cvbImageWrite()}.
   * @param writeDescriptor Encoder settings, or 0 for the library's defaults.
   * @param blob The caller's variable; the blob it held is released (a reference copy there is refused, code
   *     5) and the new blob, owned by the caller, put there. A Long of its own holding the variable's
   *     handle: read on entry, written back after the call, also when it fails.
   * @return true on success; codes of the C reference's common frame, 400 for an unknown format, the
   *     encoder's code when it refuses.
   */
  public static native boolean cvbImageWriteBlob(long h, int format, long writeDescriptor, Long blob);
  /**
   * The image's pixels as grey bytes (one per pixel, rows from row 0, no padding); a colour image is
   * converted with the weights 0.212671 red, 0.71516 green, 0.072169 blue. Calls
   * {@code cvbImageGetGrayscaleBlob}.
   * @param h The image.
   * @param blob The caller's variable, emptied as for {@code cvbImageWriteBlob()}; receives a new blob owned
   *     by the caller. A Long of its own holding the variable's handle: read on entry, written back
   *     after the call, also when it fails.
   * @return true on success; codes of the C reference's common frame, 402 when the conversion gives no 8-bit
   *     grey image.
   */
  public static native boolean cvbImageGetGrayscaleBlob(long h, Long blob);
  /**
   * The image's pixels as RGB bytes (R, G, B per pixel, rows from row 0, no padding); a grey value is
   * repeated in all three. Calls {@code cvbImageGetRgbBlob}.
   * @param h The image.
   * @param blob The caller's variable, emptied as for {@code cvbImageWriteBlob()}; receives a new blob owned
   *     by the caller. A Long of its own holding the variable's handle: read on entry, written back
   *     after the call, also when it fails.
   * @return true on success; codes of the C reference's common frame.
   */
  public static native boolean cvbImageGetRgbBlob(long h, Long blob);
  /**
   * A face token image: the face scaled and placed by its eye centres, {@code eyeDistance} wide and
   * tokenWidth / 0.75 high, padded with grey 128. Calls {@code cvbImageGenerateToken}.
   * @param h The face image.
   * @param landmarkList Holds the eye centres, landmarks 193 (right) and 194 (left).
   * @param eyeDistance Width of the token, above 0.
   * @param image The caller's variable; its handle is released and a new image, owned by the caller, put
   *     there (before the checks: on failure it holds an image without pixels). A Long of its own
   *     holding the variable's handle: read on entry, written back after the call, also when it fails.
   * @return true on success; codes of the C reference's common frame, 1 for a missing or invalid eye
   *     landmark, both eyes at one place or a width 0.
   */
  public static native boolean cvbImageGenerateToken(long h, long landmarkList, int eyeDistance, Long image);
  /**
   * Encodes the image as a JPEG token (region-of-interest coding) into a new blob. Calls
   * {@code cvbImageWriteJpegTokenBlob}.
   * @param h The image.
   * @param writeDescriptor Its number of regions and maximum data size, or 0 for the defaults.
   * @param blob The caller's variable, emptied as for {@code cvbImageWriteBlob()}; receives a new blob owned
   *     by the caller. A Long of its own holding the variable's handle: read on entry, written back
   *     after the call, also when it fails.
   * @return true on success; codes of the C reference's common frame, the encoder's code when it refuses.
   */
  public static native boolean cvbImageWriteJpegTokenBlob(long h, long writeDescriptor, Long blob);
  /**
   * Cuts a quadrilateral out of the image into an image of the given size (an affine mapping of the corners).
   * Calls {@code cvbImageCrop}.
   * @param h The image.
   * @param width An Integer of its own (not a shared instance) holding the width of the result, 1 to
   *     100000; reads 0 after success.
   * @param height An Integer of its own holding the height of the result, 1 to 100000; reads 0 after
   *     success.
   * @param x1 x of corner 1.
   * @param y1 y of corner 1.
   * @param x2 x of corner 2.
   * @param y2 y of corner 2.
   * @param x3 x of corner 3.
   * @param y3 y of corner 3.
   * @param x4 x of corner 4.
   * @param y4 y of corner 4.
   * @param image A Long of its own holding the variable's handle: the handle it held is released (a reference
   *     copy there is refused, code 5) and a new image, owned by the caller, put there; written back
   *     after the call, also when it fails.
   * @return true on success; codes of the C reference's common frame, 3 for a side out of range.
   */
  public static native boolean cvbImageCrop(long h, Integer width, Integer height, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, Long image);
  /**
   * The part of the image a region of interest covers, as a new image. Calls {@code cvbImageRoiCrop}.
   * @param h The image.
   * @param roi The region.
   * @param image The caller's variable, filled as for {@code cvbImageCrop()}. A Long of its own holding the
   *     variable's handle: read on entry, written back after the call, also when it fails.
   * @return true on success; codes of the C reference's common frame.
   */
  public static native boolean cvbImageRoiCrop(long h, long roi, Long image);
  /**
   * The image mirrored left to right, as a new image. Calls {@code cvbImageMirror}.
   * @param h The image.
   * @param image The caller's variable, filled as for {@code cvbImageCrop()}. A Long of its own holding the
   *     variable's handle: read on entry, written back after the call, also when it fails.
   * @return true on success; codes of the C reference's common frame.
   */
  public static native boolean cvbImageMirror(long h, Long image);
  /**
   * A deep copy of an image in a new handle. Calls {@code cvbImageClone}.
   * @param h The image.
   * @param image The caller's variable; the handle it held is released and the new image, owned by the
   *     caller, put there. A Long of its own holding the variable's handle: read on entry, written back
   *     after the call, also when it fails.
   * @return true on success; codes of the C reference's common frame.
   */
  public static native boolean cvbImageClone(long h, Long image);
  /**
   * The image rotated about a point, as a new image of the same size. Calls {@code cvbImageRotate}.
   * @param h The image.
   * @param centreX x of the centre, 0 to width - 1.
   * @param centreY y of the centre, 0 to height - 1.
   * @param angle Angle in degrees.
   * @param image The caller's variable, filled as for {@code cvbImageCrop()}. A Long of its own holding the
   *     variable's handle: read on entry, written back after the call, also when it fails.
   * @return true on success; codes of the C reference's common frame, 1 for a centre outside the image.
   */
  public static native boolean cvbImageRotate(long h, int centreX, int centreY, float angle, Long image);
  /**
   * The image scaled to a new size, as a new image. Calls {@code cvbImageResize}.
   * @param h The image.
   * @param width New width, 1 to 100000.
   * @param height New height, 1 to 100000.
   * @param image The caller's variable, filled as for {@code cvbImageCrop()}. A Long of its own holding the
   *     variable's handle: read on entry, written back after the call, also when it fails.
   * @return true on success; codes of the C reference's common frame, 1 for a side out of range.
   */
  public static native boolean cvbImageResize(long h, int width, int height, Long image);
}
