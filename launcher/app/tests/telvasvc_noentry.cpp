// A library build without the entry point.
extern "C" __attribute__((visibility("default"))) int telvasvcVersion() { return 1; }
