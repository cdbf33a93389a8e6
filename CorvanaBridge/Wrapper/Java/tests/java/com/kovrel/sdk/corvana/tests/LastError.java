package com.kovrel.sdk.corvana.tests;

import com.kovrel.sdk.corvana.CustomException;

/** The error a handle keeps, for assertion messages. */
final class LastError {
  private LastError() {}

  @SuppressWarnings("removal")
  static String of(long handle) {
    Integer code = new Integer(0);
    Integer severity = new Integer(0);
    StringBuffer message = new StringBuffer();
    StringBuffer detail = new StringBuffer();
    CustomException.cvbGetLastErrorVerbose(handle, code, message, detail, severity);
    return code + " " + message + ": " + detail;
  }
}
