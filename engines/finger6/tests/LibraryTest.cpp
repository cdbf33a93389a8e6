#include <gtest/gtest.h>

#include <dlfcn.h>

namespace finger6 {
namespace {

TEST(Finger6Library, ExportsOnlyTheCInterface) {
  void* library = dlopen(FYLGOR6T_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  for (const char* name :
       {"VU6Z_IREDinitSDK", "VU6Z_IREDcloseSDK", "VU6Z_IREDsetSearchParams", "VU6Z_IREDgetSearchParams",
        "VU6Z_IREDSetMaskImage", "VU6Z_IREDallocateTemplateFmt", "VU6Z_IREDfreeTemplate", "VU6Z_IREDreadBmp",
        "VU6Z_IREDformatDIB", "VU6Z_IREDprocess", "FG6TprocessDIB", "VU6Z_IREDconvertTemplate",
        "VU6Z_IREDextractFG5CTemplate", "VU6Z_IREDbuildILOBIR", "VU6Z_IREDdecodeILOBIR", "VU6Z_IREDmatch",
        "VU6Z_IREDloadTemplate", "VU6Z_IREDmatchEx", "VU6Z_IREDloadTemplateIntegral",
        "VU6Z_IREDmatchTemplateIntegral"})
    EXPECT_NE(dlsym(library, name), nullptr) << name;
  for (const char* name : {"_ZN7finger618TemplateBufferSizeEi", "_ZN7finger611readBmpFileEPKcPjPh",
                           "_ZN7finger717ChecksumFG6HeaderEPKh"})
    EXPECT_EQ(dlsym(library, name), nullptr) << name;
  dlclose(library);
}

}  // namespace
}  // namespace finger6
