// The framework's configuration and environment. CorvanaInformation is a
// facade of static operations over one process-wide
// CorvanaInformationSingleton, created on first use: it finds the framework's
// folders from WTRN_COMMON_DIR, reads the configuration file
// "Corvana<custom key>.dat" once (plain INI text when it begins with "#ini",
// otherwise Blowfish-enciphered with the configuration key), sets up the log
// files from its LOGGING block, answers typed look-ups by block and key, and
// reports the build and the machine as text or XML.
// Paths read from the file (getStdStringFromConfigFile, anchoredPath) that
// are relative are taken from WTRN_COMMON_DIR, so a moved or copied folder
// keeps working; absolute paths are kept as written.
// Errors are kqxcp::Exception with the codes 11000 (no WTRN_COMMON_DIR),
// 11002 (block or key missing) and 11003 (file not readable, bad bool value,
// second custom key).
// Safe for concurrent use: creation, the custom key and reading the file run
// under one lock; once read, the model is only read.
#pragma once

#include "core/KQtypes.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace wtsys {
class RWLock;
}
namespace kqntc {
class StdErr;
}

namespace kqutl {

class IniFile;
class CorvanaInformationSingleton;
class CorvanaInformationInspector;

class CorvanaInformation {
public:
  enum CustomInitKeyEnum { otherInitKey = 0, initKey4_0_0 = 1, noInitKey = 2 };

  // Read by every thread, set by the first configuration read.
  static std::atomic<KQuint32> debugLevelS;
  static const char* const corvanaVersionS;
  static CorvanaInformationSingleton* fiImpPtrS;

  CorvanaInformation();

  // With commonDirA, first sets WTRN_COMMON_DIR to it.
  static void setCustomInitKey(const char* keyA, const char* commonDirA);
  static CustomInitKeyEnum customInitKey();
  static unsigned currentProcessId();
  static void sleep(int millisecondsA);
  static std::string corvanaCommonDir();
  static std::string corvanaConfigDir();
  static std::string corvanaConfigFile();
  static const IniFile& iniFile();
  static int getIntFromConfigFile(const std::string& blockA, const std::string& keyA);
  static float getFloatFromConfigFile(const std::string& blockA, const std::string& keyA);
  static bool getBoolFromConfigFile(const std::string& blockA, const std::string& keyA);
  static std::string getStringFromConfigFile(const std::string& blockA, const std::string& keyA);
  static std::string getStdStringFromConfigFile(const std::string& blockA, const std::string& keyA);
  // A relative path from the configuration put below WTRN_COMMON_DIR; an
  // absolute or empty one as given.
  static std::string anchoredPath(const std::string& pathA);
  // The folder the configuration is taken from, once this process has set
  // it up; empty before.
  static std::string commonDirInUse();
  // Why the framework configuration under commonDirA cannot be used (it
  // cannot be opened, is empty, or does not read as INI text, with the first
  // line that does not); empty when it reads.
  static std::string configurationProblem(const std::string& commonDirA);
  // Points the process at commonDirA while its configuration has not been
  // read (a failed read does not count); false once it has been.
  static bool moveCommonDir(const std::string& commonDirA);
  static std::vector<unsigned> getUintVectorFromConfigFile(const std::string& blockA, const std::string& keyA);
  static std::vector<float> getFloatVectorFromConfigFile(const std::string& blockA, const std::string& keyA);
  // The text form measures the processor clock for one second and shows the
  // control registers with flush-to-zero, then denormals-are-zero switched
  // on; the calling thread keeps its own state.
  static std::string getSettings(bool xmlA);
};

class CorvanaInformationSingleton {
public:
  static CorvanaInformationSingleton* instance();

  void setCustomInitKey(const char* keyA);
  CorvanaInformation::CustomInitKeyEnum customInitKey() const { return customInitKeyM; }
  const std::string& corvanaCommonDir() const { return commonDirM; }
  const std::string& corvanaConfigDir() const { return configDirM; }
  std::string corvanaConfigFile() const;
  unsigned currentProcessId() const;
  // Busy-waits one second.
  unsigned getCpuFrequency() const;
  std::string showControlRegister() const;
  const IniFile& iniFile();
  // See CorvanaInformation::moveCommonDir.
  bool moveCommonDir(const std::string& commonDirA);
  int getIntFromConfigFile(const std::string& blockA, const std::string& keyA);
  float getFloatFromConfigFile(const std::string& blockA, const std::string& keyA);
  bool getBoolFromConfigFile(const std::string& blockA, const std::string& keyA);
  std::string getStringFromConfigFile(const std::string& blockA, const std::string& keyA);
  std::string getStdStringFromConfigFile(const std::string& blockA, const std::string& keyA);
  std::string anchoredPath(const std::string& pathA) const;
  std::vector<unsigned> getUintVectorFromConfigFile(const std::string& blockA, const std::string& keyA);
  std::vector<float> getFloatVectorFromConfigFile(const std::string& blockA, const std::string& keyA);
  std::string getSettings(bool xmlA);

  static std::atomic<CorvanaInformationSingleton*> instancePtrS;
  static wtsys::RWLock instanceLockS;

private:
  friend class CorvanaInformationInspector;

  CorvanaInformationSingleton();
  ~CorvanaInformationSingleton();
  CorvanaInformationSingleton(const CorvanaInformationSingleton&) = delete;
  CorvanaInformationSingleton& operator=(const CorvanaInformationSingleton&) = delete;

  void readConfigFile();
  std::unique_ptr<IniFile> loadConfigFile() const;
  void setUpLogging();
  std::string getValueFromConfigFile(const std::string& blockA, const std::string& keyA);
  std::string textSettings();
  std::string xmlSettings() const;

  std::atomic<IniFile*> modelM{nullptr};
  // Models whose set-up failed: withdrawn, so that the next call reads the
  // file again, but kept, since a thread may still hold one.
  std::vector<std::unique_ptr<IniFile>> withdrawnModelsM;
  std::string commonDirM;
  std::string configDirM;
  std::string customInitKeyTextM;
  bool customInitKeySetM = false;
  CorvanaInformation::CustomInitKeyEnum customInitKeyM = CorvanaInformation::noInitKey;
  std::unique_ptr<kqntc::StdErr> logDeviceM;
  std::unique_ptr<kqntc::StdErr> errorDeviceM;
  std::unique_ptr<kqntc::StdErr> warningDeviceM;
  std::unique_ptr<kqntc::StdErr> infoDeviceM;
  std::unique_ptr<kqntc::StdErr> debugDeviceM;
};

}  // namespace kqutl
