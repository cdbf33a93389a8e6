package com.kovrel.sdk.corvana.tests;

/**
 * Run with a class path that lacks com.kovrel.cvb.CustomException: a failing
 * native must leave the class-loading error pending, not crash or throw
 * something else.
 */
public final class ExceptionClassAbsent {
  private ExceptionClassAbsent() {}

  public static void main(String[] args) {
    try {
      FrameProbe.throwBadAlloc();
    } catch (NoClassDefFoundError expected) {
      if (!expected.getMessage().contains("com/kovrel/cvb/CustomException")) {
        throw new AssertionError("unexpected class error: " + expected.getMessage());
      }
      return;
    }
    throw new AssertionError("no class-loading error was thrown");
  }
}
