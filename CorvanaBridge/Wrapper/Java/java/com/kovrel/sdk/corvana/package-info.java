/**
 * The Java binding of the flat C interface: one class per kind of handle, each a set of static natives named and
 * behaving as the C functions of the same name (the C reference, installed beside this one, describes each
 * function's codes and the rules that hold for all of them).
 *
 * <h2>Handles</h2>
 * A handle is a {@code long} holding the C handle's address, 0 for none. A {@code cvbCreate...} native gives a new
 * handle that the caller owns and frees with the matching {@code cvbDestroy...} native. A destroy native takes the
 * handle by value: the caller's {@code long} keeps its value and must not be used again once the native returned
 * {@code true}.
 *
 * <h2>Out values</h2>
 * Where the C function writes through a pointer, the native takes a wrapper object ({@code Integer}, {@code Long},
 * {@code Float}, {@code Boolean}) and writes the value into it; the native's description says when (on success,
 * or always). Such a wrapper must be an instance of its own, made with {@code new}: a null one, or one the JVM
 * shares ({@code Boolean.TRUE}/{@code FALSE}, the {@code valueOf} caches) is refused with a
 * {@link com.kovrel.cvb.CustomException} naming the native and the argument, since writing it would change every
 * boxed value of it. A {@code Long} that stands for a C handle variable is read on entry and written back as the C
 * variable ends. A {@code StringBuffer} receives its text appended. Texts are passed and returned as UTF-8; a
 * {@code String} holding U+0000 is refused.
 *
 * <h2>Failures</h2>
 * A native returns what its C function returns; the code and text of the failure stay in the handle and are read
 * with {@link com.kovrel.sdk.corvana.CustomException#cvbGetLastErrorVerbose}. The binding's own refusals (a null or
 * shared wrapper, an array shorter than the C function reads, a count outside an array) throw
 * {@link com.kovrel.cvb.CustomException} before the C function runs; anything else that escapes a native throws it
 * with "Unknown exception caught in JNI method.". The native then returns false, 0 or null.
 *
 * <h2>Threads</h2>
 * Natives keep nothing between calls and may run on any number of threads at once. The C interface's thread rules
 * hold for the handles: one handle is used by one thread at a time (a template matcher refuses a second caller
 * with the busy error 16); the process-wide settings ({@link com.kovrel.sdk.corvana.Common}) are made once at
 * start-up.
 */
package com.kovrel.sdk.corvana;
