// The framework's five logging channels kqntc::error, warning, info, debug
// and log. A caller writes values into a channel as into an output stream
// and closes the record with the manipulator kqntc::notify:
//   kqntc::error << "cannot read " << name << kqntc::notify;
// Closing a record appends it to the channel's protocol file (plain text or
// an XML protocol document) and hands it to the channel's device.
//
// Safe for concurrent use: each thread collects its own record text, and
// every notify and every change or read of the settings runs under one
// process-wide lock, so records never interleave. In XML mode every text is
// made fit for the document, whatever bytes it holds.
#pragma once

#include "core/RWLock.h"

#include <ostream>
#include <string>

namespace kqntc {

enum DeviceType { noDevice = 0, stdErrDevice = 1 };

// An output device of a channel.
class Device {
public:
  virtual ~Device();
  virtual DeviceType type() const = 0;
  virtual void notify(const std::string& textA) = 0;
};

// The standard error console, writing in a colour (ANSI sequences, and only
// when standard error is a terminal).
class StdErr : public Device {
public:
  enum ConsoleColor { red = 0, green = 1, grey = 2 };

  explicit StdErr(ConsoleColor colourA);
  StdErr(const StdErr&) = delete;
  StdErr& operator=(const StdErr&) = delete;

  DeviceType type() const override { return stdErrDevice; }
  void notify(const std::string& textA) override;

private:
  ConsoleColor colourM;
};

class Notification {
public:
  enum NotificationType { error = 0, warning = 1, info = 2, debug = 3, log = 4 };
  enum RuntimeType { none = 0, systemInfo = 1, userAction = 2 };

  explicit Notification(NotificationType typeA);
  Notification(const Notification&) = delete;
  Notification& operator=(const Notification&) = delete;
  ~Notification();

  template <class T>
  Notification& operator<<(const T& valueA) {
    text() << valueA;
    return *this;
  }
  Notification& operator<<(std::ostream& (*manipulatorA)(std::ostream&));
  Notification& operator<<(Notification& (*manipulatorA)(Notification&)) { return manipulatorA(*this); }

  // The calling thread's record text and extra XML attribute text.
  std::ostream& text();
  std::ostream& attributes();
  // Marks the calling thread's next record of this channel.
  void setRuntimeType(RuntimeType typeA);

  // Closes the calling thread's record. Throws nothing.
  void notify();

  void startProtocol(const char* nameA);
  void startProtocol(const std::string& nameA);
  void stopProtocol();
  // The current file name, dated when date-appending is on; the text stays
  // valid for the life of the process, whatever records rename the file.
  const char* protocolFilename() const;
  void setDevice(Device* deviceA);
  DeviceType deviceType() const;
  void setXmlStylesheet(const std::string& hrefA);

  static void setXmlMode(bool onA);
  static bool xmlMode();
  static void appendDateToFileName(bool onA);
  static bool appendDateToFileName();
  static void setHostname(const std::string& nameA);
  static void setComponent(const std::string& componentA);
  static void setProcessId(unsigned pidA);

  static bool xmlModeS;
  static bool appendDateToFileNameS;
  static std::string hostnameS;
  static std::string processIdS;
  static std::string componentS;
  static wtsys::RWLock threadGuardS;

private:
  struct Record;
  Record& record();
  static std::string currentDateStr();
  std::string mapRuntimeType(RuntimeType typeA) const;
  std::string buildXmlMsg(const std::string& textA, const Record& recordA) const;
  std::string datedName() const;
  void writeProtocol(const std::string& recordA);

  NotificationType typeM;
  Device* deviceM = nullptr;
  bool protocolOnM = false;
  std::string protocolBaseNameM;
  std::string protocolFileNameM;
  std::string stylesheetM;
  unsigned long long idM;
};

// Closes the record of channelA.
Notification& notify(Notification& channelA);

extern Notification error;
extern Notification warning;
extern Notification info;
extern Notification debug;
extern Notification log;

}  // namespace kqntc
