package com.kovrel.sdk.corvana;

public final class ResultList {
  static {
    System.loadLibrary("CorvanaJni");
  }

  private ResultList() {}

  public static native long cvbCreateResultList();
  public static native boolean cvbDestroyResultList(long h);
  public static native boolean cvbResultListNumberResults(long h, Integer out);
  public static native boolean cvbResultListGetIds(long h, int index, Long personId, Long transactionId);
  public static native boolean cvbResultListGetScore(long h, int index, int argument, Float out);
  public static native boolean cvbResultListGetBestSampleScore(long h, int index, int modality, int instance, Long sampleId, Float score);
  public static native boolean cvbResultListNumberInstances(long h, int index, int modality, Integer out);
  public static native boolean cvbResultListGetInstance(long h, int index, int modality, int instanceIndex, Integer out);
  public static native boolean cvbResultListNumberSamples(long h, int index, int modality, int instance, Integer out);
  public static native boolean cvbResultListGetSampleId(long h, int index, int modality, int instance, int sampleIndex, Long out);
  public static native boolean cvbResultListGetSampleScore(long h, int index, int modality, int instance, long sampleId, Float out);
  public static native boolean cvbResultListGetAlgorithmScore(long h, int index, int modality, int instance, long sampleId, int algorithm, Float out);
  public static native byte[] cvbResultListGetSID(long h, int index);
  public static native boolean cvbResultListGetSIDSize(long h, Integer out);
  public static native boolean cvbResultListToString(long h, long blob);
  public static native boolean cvbResultListToCsvString(long h, long blob);
  public static native boolean cvbProbeAnalysisGetXmlFormatedResultString(long h, long blob);
}
