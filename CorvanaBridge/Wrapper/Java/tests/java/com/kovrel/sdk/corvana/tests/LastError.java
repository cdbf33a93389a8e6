package com.kovrel.sdk.corvana.tests;

import com.kovrel.sdk.corvana.CustomException;

/** The error a handle keeps: its code and its own text. */
final class LastError {
  final int code;
  final String message;
  final String detail;

  @SuppressWarnings("removal")
  private LastError(long handle) {
    Integer codeOut = new Integer(0);
    Integer severity = new Integer(0);
    StringBuffer messageOut = new StringBuffer();
    StringBuffer detailOut = new StringBuffer();
    CustomException.cvbGetLastErrorVerbose(handle, codeOut, messageOut, detailOut, severity);
    code = codeOut;
    message = messageOut.toString();
    detail = detailOut.toString();
  }

  static LastError read(long handle) {
    return new LastError(handle);
  }

  /** For assertion messages. */
  static String of(long handle) {
    LastError error = read(handle);
    return error.code + " " + error.message + ": " + error.detail;
  }
}
