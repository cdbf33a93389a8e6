package com.kovrel.sdk.corvana;

public final class Verifier {
  static {
    System.loadLibrary("CorvanaJni");
  }

  private Verifier() {}

  public static native long cvbCreateVerifier();
  public static native boolean cvbDestroyVerifier(long h);
  public static native boolean cvbVerifierInit(long h, String pipeline);
  public static native boolean cvbVerifierVerify(long h, long probeIdRecord, long referenceIdRecord, long resultList, long argument);
  public static native boolean cvbVerifierGetConfiguration(long h, Long configuration);
  public static native boolean cvbVerifierScoreVisualization(long h, long a, long b, Object c, Object d, long e, int f);
}
