// The IMAGEIO settings of the image writers. The framework reads its
// configuration once per process, so each case runs in a child process of
// its own with its own configuration.
#include "BridgeTestSupport.h"
#include "CorvanaBridge.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include <fcntl.h>
#include <unistd.h>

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

// With the shipped configuration, the default number of query attributes
// fits the shipped record size, so a matcher opens a gallery without
// cvbSetQueryLanguageSize; and neither the creators' nor the matcher's init
// writes to the host's standard output (their logs go to logs/framework).
TEST(ShippedConfiguration, InitsNeedNoAttributeCountAndWriteNothingOnStandardOutput) {
  EXPECT_EXIT(
      {
        platform::testsupport::TempDir dir;
        const std::filesystem::path client = dir.path() / "client";
        platform::testsupport::installShippedConfiguration(client);
        ::setenv("STATION_SCRIPTS", (client / "scripts").c_str(), 1);
        const std::filesystem::path out = dir.path() / "stdout.txt";
        const int file = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::fflush(stdout);
        const bool redirected = file >= 0 && ::dup2(file, STDOUT_FILENO) == STDOUT_FILENO;
        bool ok = redirected && cvbSetGlobalConfigurationPath(client.c_str());
        CvbTemplateCreatorHandle creator = cvbCreateTemplateCreator();
        for (const char* section : {"face", "fingerprint", "iris"}) {
          const bool made = cvbTemplateCreatorInitString(creator, section);
          if (!made) std::fprintf(stderr, "creator %s: %s\n", section, lastError(creator).second.c_str());
          ok = ok && made;
        }
        CvbTemplateMatcherHandle matcher = cvbCreateTemplateMatcher();
        const bool opened = cvbTemplateMatcherInit(matcher, "face", (dir.path() / "gallery").c_str(), 0);
        if (!opened) std::fprintf(stderr, "matcher: %s\n", lastError(matcher).second.c_str());
        cvbDestroyTemplateMatcher(&matcher);
        cvbDestroyTemplateCreator(&creator);
        std::fflush(stdout);
        std::cout.flush();
        const auto written = std::filesystem::file_size(out);
        if (written != 0) std::fprintf(stderr, "stdout: %s\n", platform::testsupport::readFile(out).c_str());
        std::exit(ok && opened && written == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Once the configuration is read from one folder, well or not, another is
// refused with a reason that names the file in use; the folder in use is
// still accepted.
TEST(GlobalConfigurationPath, AnotherFolderAfterTheReadIsRefusedNamingTheFileInUse) {
  for (const bool readable : {true, false}) {
    SCOPED_TRACE(readable ? "read" : "read failed");
    EXPECT_EXIT(
        {
          platform::testsupport::TempDir first;
          platform::testsupport::TempDir second;
          configure(second, "useUicForImageEncoding=false\n");
          configure(first, "useUicForImageEncoding=false\n");
          // Without its LOGGING block the first read fails.
          if (!readable) platform::testsupport::writeFile(first.path() / "config/6_0/Corvana.dat", "#ini\n");
          CvbImageHandle image = pattern();
          CvbBlobHandle blob = nullptr;
          const bool written = cvbImageWriteBlob(image, 4, nullptr, &blob);
          const bool refused = !cvbSetGlobalConfigurationPath(second.path().c_str());
          int code = 0;
          const char* text = nullptr;
          cvbGetLastError(nullptr, &code, &text);
          const std::string expected = "cvbSetGlobalConfigurationPath: " + second.path().string() +
                                       " is not used: the framework configuration is read once per process, and "
                                       "this process reads it from " +
                                       first.path().string() + "/config/6_0/Corvana.dat.";
          const bool named = code == 1 && text != nullptr && expected == text;
          const bool kept = std::string(std::getenv("WTRN_COMMON_DIR")) == first.path().string();
          const bool same = cvbSetGlobalConfigurationPath((first.path().string() + "/").c_str());
          std::exit(written == readable && refused && named && kept && same ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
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
