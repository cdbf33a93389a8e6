package com.kovrel.cvb;

/** What a native of the framework binding throws instead of failing the process. */
public class CustomException extends RuntimeException {
  private static final long serialVersionUID = 1L;

  /** @param message What the native refused or what failed, as "&lt;native&gt;: &lt;argument&gt; &lt;reason&gt;" for a refused argument. */
  public CustomException(String message) {
    super(message);
  }
}
