extern "C" __attribute__((visibility("default"))) int platform_dl_test_add(int a, int b) { return a + b; }
