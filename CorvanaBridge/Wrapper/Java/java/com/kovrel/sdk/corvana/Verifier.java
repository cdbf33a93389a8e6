package com.kovrel.sdk.corvana;

/** Verifiers: 1:1 comparison of a probe with one reference record; no in-use guard. */
public final class Verifier {
  static {
    System.loadLibrary("CorvanaJni");
  }

  private Verifier() {}

  /**
   * A new verifier: 1:1 comparison of a probe with one reference record under a pipeline, without a gallery.
   * It has no in-use guard (see thread rules (C reference)). Calls {@code cvbCreateVerifier}.
   * @return The verifier, owned by the caller ({@code cvbDestroyVerifier()}); 0 when it cannot be made.
   */
  public static native long cvbCreateVerifier();
  /**
   * Releases the caller's reference to a verifier. Calls {@code cvbDestroyVerifier}.
   * @param h The handle; the caller's {@code long} keeps its value and is not to be used again after
   *     {@code true}.
   * @return true, also for 0; false for a destroyed handle; false and code 2 recorded in it for a handle of
   *     another kind, which is kept.
   */
  public static native boolean cvbDestroyVerifier(long h);
  /**
   * Readies the verifier with one pipeline of the configuration; may be called again. Calls
   * {@code cvbVerifierInit}.
   * @param h The verifier.
   * @param pipeline The pipeline's name. Passed as UTF-8; null passes null.
   * @return true on success; codes of the C reference's common frame (5 for a reference copy), 1 for a null
   *     {@code pipeline}, 401 for a pipeline without passes in the configuration (an unknown name
   *     included), the framework's code for a configuration that cannot be read.
   */
  public static native boolean cvbVerifierInit(long h, String pipeline);
  /**
   * Compares a probe with a reference record; the result list afterwards holds exactly the one comparison
   * result. Calls {@code cvbVerifierVerify}.
   * @param h An initialised verifier.
   * @param probeIdRecord The probe record.
   * @param referenceIdRecord The reference record.
   * @param resultList The result list.
   * @param argument Not read.
   * @return true on success; codes of the C reference's common frame, the framework's code when the
   *     comparison fails.
   */
  public static native boolean cvbVerifierVerify(long h, long probeIdRecord, long referenceIdRecord, long resultList, long argument);
  /**
   * A copy of the verifier's configuration. Calls {@code cvbVerifierGetConfiguration}.
   * @param h The verifier.
   * @param configuration The caller's variable: the handle it held is released first (also when the call then
   *     fails) and a new configuration, owned by the caller, put there. A Long of its own
   *     holding the variable's handle: read on entry, written back after the call, also when
   *     it fails.
   * @return true on success; codes of the C reference's common frame.
   */
  public static native boolean cvbVerifierGetConfiguration(long h, Long configuration);
  /**
   * Verifies like {@link #cvbVerifierVerify} and renders one picture per algorithm that has a visualisation
   * into the image handles, in order; handles beyond the last picture keep their images. Compares the records'
   * first frontal-face samples. The comparison's result is not returned (cvbVerifierVerify gives it). Calls
   * {@code cvbVerifierScoreVisualization}.
   * @param h An initialised verifier.
   * @param a The probe record.
   * @param b The reference record.
   * @param c The algorithms, an int[] (not empty); each must be in both records' first face samples.
   * @param d The image handles, a long[] with at least as many elements as {@code c}; owned by the caller,
   *     filled in place, none a reference copy (code 5).
   * @param e The landmark list for the rendering; not empty.
   * @param f The pictures' pixels per eye distance.
   * @return true on success; codes of the C reference's common frame, 1 for a null or empty {@code c}, a null
   *     {@code d} or a 0 among its handles, a record without face samples or without one of the algorithms,
   *     2 for an empty landmark list, the framework's code when verification or rendering fails. A
   *     {@code c} that is no int[], a {@code d} that is no long[] or one shorter than {@code c} is refused
   *     with CustomException.
   */
  public static native boolean cvbVerifierScoreVisualization(long h, long a, long b, Object c, Object d, long e, int f);
}
