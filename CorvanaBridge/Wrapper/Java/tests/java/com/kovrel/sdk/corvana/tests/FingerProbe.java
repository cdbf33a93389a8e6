package com.kovrel.sdk.corvana.tests;

/**
 * Test-only natives: a finger image module for the segmentor natives and a
 * finger module for fingerprint template creators.
 */
public final class FingerProbe {
  static {
    System.loadLibrary("CorvanaJniFingerProbe");
  }

  private FingerProbe() {}

  /**
   * Registers a module whose automatic segmentation finds the given number of
   * fingers: finger i has the box (10i, 1) (10i+5, 1) (10i+5, 9) (10i, 9),
   * instance 2 + i, an image 8 + i pixels wide and the value 70 + i; the two
   * results are 11 and 22. Manual segmentation gives each finger an image as
   * wide as 8 plus its box's second corner's x.
   */
  public static native void register(int fingers);

  public static native void unregister();

  /** Registers (or, with false, removes) a finger module that only prepares its algorithms. */
  public static native void registerCreation(boolean on);

  /** Segmentations the module has run. */
  public static native int calls();
}
