package com.kovrel.sdk.corvana;

public final class ProbeDescriptor {
  static {
    System.loadLibrary("CorvanaJni");
  }

  private ProbeDescriptor() {}

  public static native long cvbCreateProbeDescriptor();
  public static native boolean cvbDestroyProbeDescriptor(long h);
  public static native boolean cvbProbeDescriptorSetQueryLanguage(long h, int[] queryLanguage);
  public static native boolean cvbProbeDescriptorSetPersonList(long h, int mode, long[] personIds, int argument);
  public static native boolean cvbProbeDescriptorSetTransactionList(long h, int mode, long[] transactionIds, int argument);
  public static native boolean cvbProbeDescriptorSetConfiguration(long h, Long configuration);
  public static native boolean cvbProbeDescriptorAddSampleDesctiptor(long h, Long probeSampleDescriptor);
  public static native boolean cvbProbeDescriptorEnableMissanalysis(long h, boolean enable);
  public static native boolean cvbProbeDescriptorSetIdForMissanalysis(long h, long id);
  public static native boolean cvbProbeSampleDescriptorSetFingerPalmMaxRotation(long h, int maxRotation);
  public static native boolean cvbProbeSampleDescriptorSetFingerPalmMaxDisplacement(long h, int maxDisplacement);
  public static native boolean cvbProbeDescriptorSelectMatchingPipeline(long h, String pipeline);
}
