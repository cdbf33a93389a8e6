package com.kovrel.cvb;

/** What a native of the framework binding throws instead of failing the process. */
public class CustomException extends RuntimeException {
  private static final long serialVersionUID = 1L;

  public CustomException(String message) {
    super(message);
  }
}
