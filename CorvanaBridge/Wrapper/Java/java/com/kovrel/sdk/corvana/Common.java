package com.kovrel.sdk.corvana;

/** The process-wide settings and the release ({@code cvbSetGlobalConfigurationPath}, {@code cvbSetQueryLanguageSize}, {@code cvbGetCorvanaVersion}). */
public final class Common {
  static {
    System.loadLibrary("CorvanaJni");
  }

  private Common() {}

  /**
   * Sets the number of query attributes per gallery record, process-wide. Needed only to change the count the
   * configuration gives. Calls {@code cvbSetQueryLanguageSize}.
   * @param size The number, not negative and at most what the configured template size allows.
   * @return true when set; false for a negative size, one above the limit or once query objects (galleries,
   *     probe queries) exist.
   * <p>Threads: Process-wide: once, at start-up (see thread rules (C reference)).
   */
  public static native boolean cvbSetQueryLanguageSize(int size);
  /**
   * Sets WTRN_COMMON_DIR, the folder that holds the framework's configuration (config/6_0/Corvana.dat and the
   * files it names). Calls {@code cvbSetGlobalConfigurationPath}.
   * @param path The folder. Passed as UTF-8; null passes null.
   * @return true when set; false, nothing changed, for a null {@code path} or one that is not a folder.
   * <p>Threads: Process-wide: once, at start-up, before any handle is initialised (see thread rules (C
   * reference)).
   */
  public static native boolean cvbSetGlobalConfigurationPath(String path);
  /**
   * The release text "CorvanaBridge 8.7.2.19045". Calls {@code cvbGetCorvanaVersionStr}.
   * @return The text as a new String; null where the C function gives null.
   * <p>Threads: Any thread.
   */
  public static native String cvbGetCorvanaVersionStr();
  /**
   * The framework release: 8.7.2, build 19045. Calls {@code cvbGetCorvanaVersion}.
   * @param major Major number. An Integer of its own (not a shared instance), written after the call.
   * @param minor Minor number. An Integer of its own (not a shared instance), written after the call.
   * @param patch Revision number. An Integer of its own (not a shared instance), written after the call.
   * @param build Build number. An Integer of its own (not a shared instance), written after the call.
   * @param text "CorvanaBridge 8.7.2.19045", a library text, or null. The text is appended.
   * <p>Threads: Any thread.
   */
  public static native void cvbGetCorvanaVersion(Integer major, Integer minor, Integer patch, Integer build, StringBuffer text);
}
