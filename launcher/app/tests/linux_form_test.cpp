#include "launcher/linux_form.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::ElementsAre;

launcher::JavaApp parsed(std::string_view text) { return std::get<launcher::JavaApp>(launcher::parseJavaApp(text)); }

TEST(LinuxForm, ArvoRuntimeComesFromTheInstallationsJre) {
  launcher::LinuxForm form = launcher::toLinuxForm(parsed(launcher::builtinArvoDescription()), "/srv/client");
  EXPECT_EQ(form.app.jvm_path, "/srv/client/jre/lib/server/libjvm.so");
  EXPECT_EQ(form.app.main_class, "org/orvane/tq/EnrolMain");
  EXPECT_EQ(form.app.encrypt_class, "org/orvane/tq/security/impl/DistributionKeyProviderImpl");
  EXPECT_THAT(form.droppedOptions, ElementsAre("-Djava.ext.dirs=.\\jre\\lib\\ext;.\\ext;"));
  EXPECT_THAT(form.app.options,
              ElementsAre("-verbose:jni,class", "-Djava.library.path=/srv/client/bin", "-Xshare:auto", "-Xverify:none",
                          "-XX:MaxHeapFreeRatio=5", "-XX:MinHeapFreeRatio=5", "-XX:+HeapDumpOnOutOfMemoryError",
                          "-XX:HeapDumpPath=/srv/client/dump/java_pid<pid>.hprof", "-Xms64m", "-Xmx365m", "-DimType=swing",
                          "-Dfile.encoding=UTF-8", "-Djavax.net.ssl.trustStoreType=WINDOWS-ROOT",
                          "-Dsun.java2d.ddscale=true", "-Dsun.java2d.translaccel=true"));
}

TEST(LinuxForm, ZorviksLibraryPathBecomesAColonList) {
  launcher::LinuxForm form = launcher::toLinuxForm(parsed(launcher::builtinZorviksDescription()), "/c");
  EXPECT_THAT(form.droppedOptions, ElementsAre("-Djava.ext.dirs=.\\zorvik\\rp\\bin;.\\zorvik\\rp;.\\jre\\lib\\ext"));
  EXPECT_EQ(form.app.options.size(), 9u);
  EXPECT_EQ(form.app.options[1], "-Djava.library.path=/c/zorvik/rp/bin:/c/zorvik/rp:/c/jre/lib");
}

TEST(LinuxForm, RuntimePaths) {
  struct Case {
    const char* windows;
    const char* linux;
  };
  for (const Case& c : {Case{".\\jre\\bin\\client\\jvm.dll", "/i/jre/lib/server/libjvm.so"},
                        Case{"jre\\bin\\client\\jvm.dll", "/i/jre/lib/server/libjvm.so"},
                        Case{"..\\java\\bin\\client\\jvm.dll", "/java/lib/server/libjvm.so"},
                        Case{"/opt/jdk/lib/server/libjvm.so", "/opt/jdk/lib/server/libjvm.so"},
                        Case{".\\rt\\jvm.dll", "/i/rt/libjvm.so"}}) {
    launcher::JavaApp app{c.windows, "m", "e", {}};
    EXPECT_EQ(launcher::toLinuxForm(app, "/i").app.jvm_path, c.linux) << c.windows;
  }
}

TEST(LinuxForm, LibraryNames) {
  EXPECT_EQ(launcher::linuxLibraryName("libtelvasvc.dll"), "libtelvasvc.so");
  EXPECT_EQ(launcher::linuxLibraryName("jawt.dll"), "libjawt.so");
  EXPECT_EQ(launcher::linuxLibraryName("libfoo.so"), "libfoo.so");
}

TEST(LinuxForm, EndorsedDirsAreDroppedToo) {
  launcher::JavaApp app{"j", "m", "e", {"-Djava.endorsed.dirs=x", "-Dkeep=a;b\\c"}};
  launcher::LinuxForm form = launcher::toLinuxForm(app, "/i");
  EXPECT_THAT(form.droppedOptions, ElementsAre("-Djava.endorsed.dirs=x"));
  EXPECT_THAT(form.app.options, ElementsAre("-Dkeep=a;b/c"));
}

// Paths of the options never resolve against the current directory.
TEST(LinuxForm, RelativeOptionPathsAreTakenAgainstTheInstallation) {
  struct Case {
    const char* option;
    const char* installed;
  };
  for (const Case& c : {Case{"-Djava.class.path=lib/a.jar:./lib/b.jar", "-Djava.class.path=/i/lib/a.jar:/i/lib/b.jar"},
                        Case{"-Djava.class.path=/opt/x.jar:../y.jar", "-Djava.class.path=/opt/x.jar:/y.jar"},
                        Case{"-Djava.library.path=.:bin:", "-Djava.library.path=/i:/i/bin:/i"},
                        Case{"-Djava.library.path=a::b", "-Djava.library.path=/i/a:/i:/i/b"},
                        Case{"-Djava.class.path=", "-Djava.class.path="},
                        Case{"-XX:HeapDumpPath=dump", "-XX:HeapDumpPath=/i/dump"},
                        Case{"-XX:HeapDumpPath=/var/dump", "-XX:HeapDumpPath=/var/dump"},
                        Case{"-Dother.path=lib", "-Dother.path=lib"},
                        Case{"-Xmx1g", "-Xmx1g"}}) {
    EXPECT_EQ(launcher::installedOption(c.option, "/i"), c.installed) << c.option;
  }
}

}  // namespace
