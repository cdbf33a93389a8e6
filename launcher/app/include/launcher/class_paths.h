// The built-in class-path tables, one per application key.
//
// Keys are compared exactly. The tables are constant; safe for concurrent use.
#pragma once

extern "C" {

// Number of class-path entries for `key`: 225 for "arvo", "arvadm" and "zorviks",
// 239 for "pxm", 0 for "updagent" and -1 for any other key.
// REQUIRES: key is a zero-terminated text.
int getClassPathCount(const char* key);

// The class-path table for `key` (entries are zero-terminated jar paths with
// forward slashes), or null where the count is 0 or -1. The caller reads exactly
// getClassPathCount(key) entries.
const char* const* getClassPaths(const char* key);
}
