package com.kovrel.sdk.corvana;

public final class ProbeSampleDescriptor {
  static {
    System.loadLibrary("CorvanaJni");
  }

  private ProbeSampleDescriptor() {}

  public static native long cvbCreateProbeSampleDescriptor();
  public static native boolean cvbDestroyProbeSampleDescriptor(long h);
  public static native boolean cvbProbeSampleDescriptorSetSampleId(long h, int modality, int instance, long sampleId);
  public static native boolean cvbProbeSampleDescriptorSetFingerPalmMaxRotation(long h, int maxRotation);
  public static native boolean cvbProbeSampleDescriptorSetFingerPalmMaxDisplacement(long h, int maxDisplacement);
}
