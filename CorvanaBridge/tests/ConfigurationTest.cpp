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
#include <sys/stat.h>
#include <unistd.h>

namespace {

using bridgetest::blobBytes;
using bridgetest::lastError;

// Every byte of a string literal, the embedded zeros too, without its end.
template <std::size_t N>
std::string literalBytes(const char (&text)[N]) {
  // N counts the closing zero of the literal, so N - 1 is the length of the text. Passing it
  // explicitly keeps embedded zeros: "a\0b" has N = 4 and gives 3 bytes, where the constructor
  // without a length would stop after "a".
  return std::string(text, N - 1);
}

// Writes a configuration with the IMAGEIO lines given and points the
// framework at it (in the calling process only).
void configure(const platform::testsupport::TempDir& dirA, const std::string& imageIoLinesA) {
  // The framework folder is the parent of config/6_0, so the path set at the end is that of dirA
  // and not configDir.
  const auto configDir = dirA.path() / "config" / "6_0";
  std::filesystem::create_directories(configDir);
  // The caller's lines come last and so fall under IMAGEIO; each must bring its own line end. The
  // log path points into the temporary folder to keep a case's logs with its configuration.
  platform::testsupport::writeFile(configDir / "Corvana.dat",
                                   "#ini\n[LOGGING]\nlogPath=" + dirA.path().string() +
                                       "\ndebugLevel=0\nwriteInitialError=false\n[IMAGEIO]\n" + imageIoLinesA);
  cvbSetGlobalConfigurationPath(dirA.path().c_str());
}

// Gives an image of 48 x 32 pixels with three bytes each, 4608 bytes in all. The byte value rises
// by one every 7 bytes and wraps around, so the encoders get changing content and not a flat area.
CvbImageHandle pattern() {
  std::string rgb(48 * 32 * 3, '\0');
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = char(i / 7);
  CvbImageHandle image = cvbCreateImage();
  cvbImageLoadRaw(image, rgb.data(), 48, 32, 1, 0);
  return image;
}

// Switches the second family on for all four of its formats, then sends each image through a full
// round: write to blob and file, and read both back.
TEST(ImageIoConfiguration, SecondEncoderFamilyWritesTheSameFormats) {
  // The block runs in a child process, where a failed gtest assertion would not reach the parent.
  // The outcome is therefore collected in a flag and handed over as the exit code, 0 for success.
  EXPECT_EXIT(
      {
        platform::testsupport::TempDir dir;
        configure(dir, "useUicForImageEncoding=true\nuicJpeg=true\nuicJ2k=true\nuicPng=true\nuicBmp=true\n");
        CvbImageHandle image = pattern();
        CvbBlobHandle blob = nullptr;
        CvbImageHandle back = cvbCreateImage();
        bool ok = true;
        for (int format : {0, 1, 4, 5, 3}) {
          // The names f0, f1 and so on have no extension, so the writer can take the format just
          // from its number.
          const auto file = dir.path() / ("f" + std::to_string(format));
          // The flag comes first in each condition, so after a failure the remaining writes and
          // reads are skipped. From the second round on, blob already holds a handle, which the
          // writer must accept as it did the null one.
          ok = ok && cvbImageWriteBlob(image, format, nullptr, &blob) && cvbImageWrite(image, format, nullptr, file.c_str());
          const std::string bytes = blobBytes(blob);
          // The same image handle takes every result, so reading must also work into an image that
          // is already filled.
          ok = ok && cvbImageReadMem(back, bytes.data(), int(bytes.size()), 0, 0) && cvbImageRead(back, file.c_str());
        }
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The IMAGEIO block is there but lacks the key. The writer must not fall back to a default: it
// returns false, and the error on the image handle has to name useUicForImageEncoding.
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

// The family is on but no per-format key is given. Writing format 4 to a file fails and names
// uicPng, format 3 goes to a file without such a key, and format 4 to a blob succeeds. The error
// text is read right after the failed call, before the next calls on the same image can replace
// it.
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

// Counterpart to the case before: again uicPng is missing and format 4 goes to a file, but with
// the family off the write succeeds.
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
  // The output is redirected at descriptor level, so writes that bypass stdio and std::cout are
  // caught too. Flushing before the redirect keeps text buffered earlier out of the file; flushing
  // both streams before the size is taken makes sure that nothing still waits in a buffer.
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
          // The same creator is initialised three times in a row, so a new section must be
          // accepted on a creator already in use.
          const bool made = cvbTemplateCreatorInitString(creator, section);
          // Diagnostics go to standard error, because a line on standard output would land in the
          // measured file and fail the test by itself.
          if (!made) std::fprintf(stderr, "creator %s: %s\n", section, lastError(creator).second.c_str());
          // The init has already run when the flag is combined, so a failing section does not keep
          // the later ones from being tried and reported.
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

// Once the configuration is read from one folder, another is refused with a
// reason that names the file in use; the folder in use is still accepted. A
// read that failed does not count: a corrected folder is taken.
TEST(GlobalConfigurationPath, AnotherFolderAfterTheReadIsRefusedNamingTheFileInUse) {
  // Both cases share one body and differ in what is expected. After a good read the second folder
  // is refused with code 1 and the first stays in use. After a failed read the second is taken,
  // the code is 0 and the next write works.
  for (const bool readable : {true, false}) {
    // The line numbers of both rounds are the same, so the trace is what tells in a failure report
    // which case it was.
    SCOPED_TRACE(readable ? "read" : "read failed");
    // The first folder is configured last, so it is the one set when the first image write
    // triggers the read. The folder in use is later set again with a slash at its end, which must
    // count as the same folder.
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
          const bool taken = cvbSetGlobalConfigurationPath(second.path().c_str());
          int code = 0;
          const char* text = nullptr;
          cvbGetLastError(nullptr, &code, &text);
          const std::string expected = "cvbSetGlobalConfigurationPath: " + second.path().string() +
                                       " is not used: the framework configuration is read once per process, and "
                                       "this process reads it from " +
                                       first.path().string() + "/config/6_0/Corvana.dat.";
          const bool named = readable ? code == 1 && text != nullptr && expected == text : code == 0;
          const std::string inUse = readable ? first.path().string() : second.path().string();
          const bool kept = std::string(std::getenv("WTRN_COMMON_DIR")) == inUse;
          const bool same = cvbSetGlobalConfigurationPath((inUse + "/").c_str());
          const bool writes = cvbImageWriteBlob(image, 4, nullptr, &blob);
          if (!(written == readable && taken != readable && named && kept && same && writes))
            std::fprintf(stderr, "%d %d %d %d %d %d: %s\n", written, taken, named, kept, same, writes,
                         text != nullptr ? text : "");
          std::exit(written == readable && taken != readable && named && kept && same && writes ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

// A configuration that is there but cannot be used is refused at the set
// with its true cause and changes nothing; a corrected folder is taken after
// it, and a success reads as "No Error".
TEST(GlobalConfigurationPath, AnUnreadableConfigurationIsRefusedAtTheSetWithItsCause) {
  // The name labels the case and also selects the special handling of the unreadable file. The
  // content is a std::string because it may hold zero bytes. The cause is the middle part of the
  // expected message, between the file path and the closing words.
  struct Case {
    const char* name;
    std::string content;
    std::string cause;
  };
  const Case cases[] = {
      {"garbage", literalBytes("\x13\x9f garbage \x00\x01 bytes, not a configuration...\n"),
       "is neither INI text (opening with \"#ini\") nor enciphered (its 44 bytes are no whole number of 8-byte "
       "cipher blocks)"},
      {"garbage in whole blocks", literalBytes("\x13\x9f garbage \x00\x01 bytes, not a configuration file..\n"),
       "is not an INI file once deciphered: line 1 is no header, key or comment"},
      {"plain text", "#ini\n[LOGGING]\nlogPath=/tmp\nthis is no ini line\n",
       "is not an INI file: line 4 is no header, key or comment"},
      {"empty", "", "is empty"},
      {"unreadable", "#ini\n", "cannot be read (Permission denied)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Mode 000 does not keep the superuser from reading.
    if (std::string(c.name) == "unreadable" && ::geteuid() == 0) {
      std::cout << "the unreadable file is not tried: the test runs as the superuser\n";
      // Leaves out just this case. For the superuser the file would be readable, so the expected
      // "Permission denied" could not occur.
      continue;
    }
    // The variable is set to the good folder before the bad one is tried, so an unchanged value
    // proves that the refusal had no effect on it. Setting the good folder afterwards must clear
    // code 11003 from the last error, and the final write shows that the refused attempt did not
    // use up the one read per process.
    EXPECT_EXIT(
        {
          platform::testsupport::TempDir bad;
          platform::testsupport::TempDir good;
          configure(good, "useUicForImageEncoding=false\n");
          const auto file = bad.path() / "config/6_0/Corvana.dat";
          std::filesystem::create_directories(file.parent_path());
          platform::testsupport::writeFile(file, c.content);
          if (std::string(c.name) == "unreadable") ::chmod(file.c_str(), 0);
          ::setenv("WTRN_COMMON_DIR", good.path().c_str(), 1);
          const bool refused = !cvbSetGlobalConfigurationPath(bad.path().c_str());
          int code = 0;
          const char* text = nullptr;
          cvbGetLastError(nullptr, &code, &text);
          const std::string expected = "cvbSetGlobalConfigurationPath: the framework configuration " +
                                       file.string() + " " + c.cause + "; the folder is not used.";
          const bool named = code == 11003 && text != nullptr && expected == text;
          if (!named) std::fprintf(stderr, "%d: %s\n", code, text != nullptr ? text : "");
          const bool kept = std::string(std::getenv("WTRN_COMMON_DIR")) == good.path().string();
          const bool corrected = cvbSetGlobalConfigurationPath(good.path().c_str());
          int severity = -1;
          const char* message = nullptr;
          cvbGetLastErrorVerbose(nullptr, &code, &message, &text, &severity);
          const bool noError = code == 0 && std::string(message) == "No Error" && severity == 0;
          CvbImageHandle image = pattern();
          CvbBlobHandle blob = nullptr;
          const bool writes = cvbImageWriteBlob(image, 4, nullptr, &blob);
          std::exit(refused && named && kept && corrected && noError && writes ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

// A relative folder is made absolute at the set: a later change of the
// working folder does not move the configuration.
TEST(GlobalConfigurationPath, ARelativeFolderIsMadeAbsoluteAtTheSet) {
  // The file is written by hand because configure would set an absolute path. The working folder
  // moves to "/" before the first image write: a path kept as "client" would then mean /client,
  // and the read would fail. Both folder changes stay within the child process.
  EXPECT_EXIT(
      {
        platform::testsupport::TempDir dir;
        const auto folder = dir.path() / "client";
        std::filesystem::create_directories(folder);
        const auto configDir = folder / "config" / "6_0";
        std::filesystem::create_directories(configDir);
        platform::testsupport::writeFile(configDir / "Corvana.dat",
                                         "#ini\n[LOGGING]\nlogPath=" + dir.path().string() +
                                             "\ndebugLevel=0\nwriteInitialError=false\n[IMAGEIO]\n"
                                             "useUicForImageEncoding=false\n");
        std::filesystem::current_path(dir.path());
        const bool set = cvbSetGlobalConfigurationPath("client");
        const bool absolute = std::string(std::getenv("WTRN_COMMON_DIR")) == folder.string();
        std::filesystem::current_path("/");
        CvbImageHandle image = pattern();
        CvbBlobHandle blob = nullptr;
        const bool writes = cvbImageWriteBlob(image, 4, nullptr, &blob);
        if (!(set && absolute && writes)) std::fprintf(stderr, "%d %d %d %s\n", set, absolute, writes, std::getenv("WTRN_COMMON_DIR"));
        std::exit(set && absolute && writes ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace

// Without WTRN_COMMON_DIR a call fails as an error whose table message names
// the configuration, not as an unknown warning.
TEST(MissingConfiguration, FailsAsAnErrorThatNamesTheConfiguration) {
  // The variable is removed in the child, so other tests keep theirs. The code is compared before
  // the message is turned into a string, so with any other code the comparison stops there. The
  // message is the fixed text for code 11000, while the detail text has to name the variable.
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
