// The IMAGEIO settings of the image writers. The framework reads its
// configuration once per process, so each case runs in a child process of
// its own with its own configuration.
#include "BridgeTestSupport.h"
#include "CorvanaBridge.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using bridgetest::blobBytes;
using bridgetest::lastError;

// Writes a configuration with the IMAGEIO lines given and points the
// framework at it (in the calling process only).
void configure(const platform::testsupport::TempDir& dirA, const std::string& imageIoLinesA) {
  const auto configDir = dirA.path() / "config" / "6_0";
  std::filesystem::create_directories(configDir);
  platform::testsupport::writeFile(configDir / "Corvana.dat",
                                   "#ini\n[LOGGING]\nlogPath=" + dirA.path().string() +
                                       "\ndebugLevel=0\nwriteInitialError=false\n[IMAGEIO]\n" + imageIoLinesA);
  cvbSetGlobalConfigurationPath(dirA.path().c_str());
}

CvbImageHandle pattern() {
  std::string rgb(48 * 32 * 3, '\0');
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = char(i / 7);
  CvbImageHandle image = cvbCreateImage();
  cvbImageLoadRaw(image, rgb.data(), 48, 32, 1, 0);
  return image;
}

TEST(ImageIoConfiguration, SecondEncoderFamilyWritesTheSameFormats) {
  EXPECT_EXIT(
      {
        platform::testsupport::TempDir dir;
        configure(dir, "useUicForImageEncoding=true\nuicJpeg=true\nuicJ2k=true\nuicPng=true\nuicBmp=true\n");
        CvbImageHandle image = pattern();
        CvbBlobHandle blob = nullptr;
        CvbImageHandle back = cvbCreateImage();
        bool ok = true;
        for (int format : {0, 1, 4, 5, 3}) {
          const auto file = dir.path() / ("f" + std::to_string(format));
          ok = ok && cvbImageWriteBlob(image, format, nullptr, &blob) && cvbImageWrite(image, format, nullptr, file.c_str());
          const std::string bytes = blobBytes(blob);
          ok = ok && cvbImageReadMem(back, bytes.data(), int(bytes.size()), 0, 0) && cvbImageRead(back, file.c_str());
        }
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(ImageIoConfiguration, MissingKeyFailsTheWrite) {
  EXPECT_EXIT(
      {
        platform::testsupport::TempDir dir;
        configure(dir, "someOtherKey=1\n");
        CvbImageHandle image = pattern();
        CvbBlobHandle blob = nullptr;
        const bool written = cvbImageWriteBlob(image, 4, nullptr, &blob);
        const auto error = lastError(image);
        std::exit(!written && error.first != 0 && error.second.find("useUicForImageEncoding") != std::string::npos ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(ImageIoConfiguration, FileWriterReadsThePerFormatKeyBlobWriterDoesNot) {
  EXPECT_EXIT(
      {
        platform::testsupport::TempDir dir;
        configure(dir, "useUicForImageEncoding=true\n");
        CvbImageHandle image = pattern();
        CvbBlobHandle blob = nullptr;
        const auto file = dir.path() / "f.png";
        const bool fileWritten = cvbImageWrite(image, 4, nullptr, file.c_str());
        const bool namesKey = lastError(image).second.find("uicPng") != std::string::npos;
        const bool ppmWritten = cvbImageWrite(image, 3, nullptr, file.c_str());
        const bool blobWritten = cvbImageWriteBlob(image, 4, nullptr, &blob);
        std::exit(!fileWritten && namesKey && ppmWritten && blobWritten ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(ImageIoConfiguration, PerFormatKeyIsReadOnlyWhenTheFamilyIsOn) {
  EXPECT_EXIT(
      {
        platform::testsupport::TempDir dir;
        configure(dir, "useUicForImageEncoding=false\n");
        CvbImageHandle image = pattern();
        const auto file = dir.path() / "plain.png";
        std::exit(cvbImageWrite(image, 4, nullptr, file.c_str()) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace

// Without WTRN_COMMON_DIR a call fails as an error whose table message names
// the configuration, not as an unknown warning.
TEST(MissingConfiguration, FailsAsAnErrorThatNamesTheConfiguration) {
  EXPECT_EXIT(
      {
        unsetenv("WTRN_COMMON_DIR");
        CvbTemplateMatcherHandle matcher = cvbCreateTemplateMatcher();
        const bool initialised = cvbTemplateMatcherInit(matcher, "face", "", 0);
        int code = 0;
        int severity = 0;
        const char* message = nullptr;
        const char* text = nullptr;
        cvbGetLastErrorVerbose(matcher, &code, &message, &text, &severity);
        const bool named = !initialised && code == 11000 && std::string(message) == "Configuration Not Found" &&
                           severity == 3 && std::string(text).find("WTRN_COMMON_DIR") != std::string::npos;
        if (!named) std::fprintf(stderr, "code %d (%s), severity %d: %s\n", code, message, severity, text);
        std::exit(named ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}
