package com.kovrel.sdk.corvana;

/** The report of the live handles ({@code cvbGetObjectInformation}). */
public final class Core {
  static {
    System.loadLibrary("CorvanaJni");
  }

  private Core() {}

  /**
   * A report of the live handles: per kind the sum of their reference counts, and with {@code detail} above 0
   * also one line per handle. Calls {@code cvbGetObjectInformation}.
   * @param detail 0 the summary only, above 0 every handle too.
   * @return The text as a new String; null where the C function gives null.
   * <p>Threads: Any thread; each thread has its own report.
   */
  public static native String cvbGetObjectInformation(int detail);
}
