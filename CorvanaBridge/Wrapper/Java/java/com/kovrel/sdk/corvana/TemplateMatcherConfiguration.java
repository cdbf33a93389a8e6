package com.kovrel.sdk.corvana;

public final class TemplateMatcherConfiguration {
  static {
    System.loadLibrary("CorvanaJni");
  }

  private TemplateMatcherConfiguration() {}

  public static native boolean cvbDestroyCvbTemplateMatcherConfigurationHandle(long h);
  public static native boolean cvbTemplateMatcherConfigurationGetNumberOfPasses(long h, Integer out);
  public static native boolean cvbTemplateMatcherConfigurationGetModalityInstanceAlgorithm(long h, int pass, Integer modality, Integer instance, Integer algorithm);
  public static native boolean cvbTemplateMatcherConfigurationSetParameter(long h, int modality, int instance, int algorithm, int parameter, float value);
  public static native boolean cvbTemplateMatcherConfigurationGetParameter(long h, int modality, int instance, int algorithm, int parameter, Float out);
  public static native boolean cvbTemplateMatcherConfigurationDump(long h);
}
