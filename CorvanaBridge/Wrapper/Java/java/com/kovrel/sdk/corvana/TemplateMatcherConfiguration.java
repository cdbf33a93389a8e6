package com.kovrel.sdk.corvana;

/** Matcher configurations: a copy of a matcher's passes and their parameters. */
public final class TemplateMatcherConfiguration {
  static {
    System.loadLibrary("CorvanaJni");
  }

  private TemplateMatcherConfiguration() {}

  /**
   * Releases the caller's reference to a matcher configuration. Calls
   * {@code cvbDestroyCvbTemplateMatcherConfigurationHandle}.
   * @param h The handle; the caller's {@code long} keeps its value and is not to be used again after
   *     {@code true}.
   * @return true, also for 0; false, nothing changed, for a destroyed handle, the last reference of a
   *     reference copy (it stays with its holder) or a handle of another kind (code 2 recorded in it).
   * <p>Threads: Any thread (see thread rules (C reference)).
   */
  public static native boolean cvbDestroyCvbTemplateMatcherConfigurationHandle(long h);
  /**
   * The number of passes (stages) of the configuration. Calls
   * {@code cvbTemplateMatcherConfigurationGetNumberOfPasses}.
   * @param h The configuration ({@code cvbTemplateMatcherGetConfiguration()},
   *     {@code cvbVerifierGetConfiguration()}).
   * @param out The number. An Integer of its own (not a shared instance), written when the call succeeds.
   * @return true on success; codes of the C reference's common frame.
   */
  public static native boolean cvbTemplateMatcherConfigurationGetNumberOfPasses(long h, Integer out);
  /**
   * Modality, instance and algorithm of a pass. Calls
   * {@code cvbTemplateMatcherConfigurationGetModalityInstanceAlgorithm}.
   * @param h The configuration.
   * @param pass 0 to the number of passes - 1.
   * @param modality The modality. An Integer of its own (not a shared instance), written when the call
   *     succeeds.
   * @param instance The instance. An Integer of its own (not a shared instance), written when the call
   *     succeeds.
   * @param algorithm The algorithm. An Integer of its own (not a shared instance), written when the call
   *     succeeds.
   * @return true on success; codes of the C reference's common frame, 401 for a pass out of range.
   */
  public static native boolean cvbTemplateMatcherConfigurationGetModalityInstanceAlgorithm(long h, int pass, Integer modality, Integer instance, Integer algorithm);
  /**
   * Sets a parameter of every selected pass. Passes are selected by modality, instance and algorithm; 65535,
   * 65535 and 255 match any. Calls {@code cvbTemplateMatcherConfigurationSetParameter}.
   * @param h The configuration.
   * @param modality The modality, or 65535.
   * @param instance The instance, or 65535.
   * @param algorithm The algorithm, or 255.
   * @param parameter 0 result length min, 1 result length max (both truncated to whole numbers), 2 local and
   *     3 global result length percent (none negative), 4 normalisation (on above 0.999).
   * @param value The value.
   * @return true on success; codes of the C reference's common frame (5 for a reference copy), 1 ("Set
   *     parameter failed.") for an unknown parameter, a value the parameter does not take or no pass
   *     selected.
   */
  public static native boolean cvbTemplateMatcherConfigurationSetParameter(long h, int modality, int instance, int algorithm, int parameter, float value);
  /**
   * A parameter of the last selected pass (selection and parameters as for
   * {@code cvbTemplateMatcherConfigurationSetParameter()}). Calls
   * {@code cvbTemplateMatcherConfigurationGetParameter}.
   * @param h The configuration.
   * @param modality The modality, or 65535.
   * @param instance The instance, or 65535.
   * @param algorithm The algorithm, or 255.
   * @param parameter 0 to 4.
   * @param out The value. A Float of its own (not a shared instance), written when the call succeeds.
   * @return true on success; codes of the C reference's common frame, 1 ("Get parameter failed.") for an
   *     unknown parameter or no pass selected.
   */
  public static native boolean cvbTemplateMatcherConfigurationGetParameter(long h, int modality, int instance, int algorithm, int parameter, Float out);
  /**
   * Writes the configuration's text form to the process's standard output. Calls
   * {@code cvbTemplateMatcherConfigurationDump}.
   * @param h The configuration.
   * @return true on success; codes of the C reference's common frame.
   */
  public static native boolean cvbTemplateMatcherConfigurationDump(long h);
}
