/*
 * Collects log records per thread and channel and sends each finished one to a protocol file, a
 * device, or both. Callers stream text and attributes into the buffers from record(); notify()
 * then formats them as plain text or as an XML message, delivers the result and empties the
 * buffers. The XML mode, date option, host name, process id and component are shared by all
 * channels, and one guard, threadGuardS, covers them together with the channel settings. The
 * protocol file is opened anew for each record and stays a complete XML document after each one.
 */
#include "core/Notification.h"

#include "TextMode.h"
#include "XmlText.h"
#include "core/DateTime.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <sstream>
#include <unordered_map>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";

constexpr const char* xmlDeclarationC = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";
constexpr const char* openingLineC = "<protocol>\n";
constexpr const char* closingLineC = "</protocol>\r\n";
// Length of closingLineC: 11 characters plus CR and LF. The two must change together, as the seeks
// and the comparison rely on it.
constexpr long closingLengthC = 13;

// Numbers are not reused, so a new channel never picks up text that a thread left behind for a
// destroyed one.
std::atomic<unsigned long long> nextChannelIdS{1};

std::string attributeLine(const std::string& nameA, const std::string& valueA) {
  return "\t" + nameA + "=\"" + valueA + "\"\n";
}

bool writeAllToFile(std::FILE* fileA, const std::string& textA) {
  return std::fwrite(textA.data(), 1, textA.size(), fileA) == textA.size();
}

struct FileCloser {
  void operator()(std::FILE* fileA) const { std::fclose(fileA); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// True when the file ends with the closing line of a protocol document.
bool endsWithClosingLine(std::FILE* fileA) {
  char tail[closingLengthC];
  // Fails for a file shorter than the closing line, which therefore counts as not closed.
  if (std::fseek(fileA, -closingLengthC, SEEK_END) != 0) return false;
  const bool closed = std::fread(tail, 1, sizeof tail, fileA) == sizeof tail &&
                      std::memcmp(tail, closingLineC, sizeof tail) == 0;
  // An update stream needs a seek between reading and writing; this one also puts the position
  // back at the end.
  std::fseek(fileA, 0, SEEK_END);
  return closed;
}

}  // namespace

namespace kqntc {

struct Notification::Record {
  std::ostringstream text;
  std::ostringstream attributes;
  RuntimeType runtimeType = none;
};

// Defined ahead of the channels: objects of one source file are built in the order of definition
// and destroyed in reverse, so the channels never outlive this shared state.
bool Notification::xmlModeS = false;
bool Notification::appendDateToFileNameS = false;
std::string Notification::hostnameS;
std::string Notification::processIdS;
std::string Notification::componentS;
wtsys::RWLock Notification::threadGuardS;

// Created in this order when the library is loaded.
Notification error(Notification::error);
Notification warning(Notification::warning);
Notification info(Notification::info);
Notification debug(Notification::debug);
Notification log(Notification::log);

Notification::Notification(NotificationType typeA) : typeM(typeA), idM(nextChannelIdS++) {}

Notification::~Notification() = default;

// Each thread collects its records in buffers of its own, keyed by channel
// id, so that worker threads writing into one channel never mix their text.
Notification::Record& Notification::record() {
  thread_local std::unordered_map<unsigned long long, Record> recordsS;
  // The first use by a thread creates an empty record. References into the map stay valid when
  // further channels are added.
  return recordsS[idM];
}

std::ostream& Notification::text() { return record().text; }
std::ostream& Notification::attributes() { return record().attributes; }
void Notification::setRuntimeType(RuntimeType typeA) { record().runtimeType = typeA; }

Notification& Notification::operator<<(std::ostream& (*manipulatorA)(std::ostream&)) {
  text() << manipulatorA;
  return *this;
}

Notification& notify(Notification& channelA) {
  channelA.notify();
  return channelA;
}

void Notification::notify() {
  wtsys::RWLockGuard guard(threadGuardS);
  Record& current = record();
  try {
    std::string content = current.text.str();
    if (xmlModeS) {
      content = buildXmlMsg(content, current);
    } else {
      // In text mode the terminator is part of the content, so the file and the device both
      // receive it.
      content.push_back('\0');
    }
    if (protocolOnM) writeProtocol(content);
    // The device is called with the guard held. In XML mode it gets the declaration with each
    // record, so that each one is a document by itself.
    if (deviceM != nullptr) deviceM->notify(xmlModeS ? xmlDeclarationC + content : content);
  } catch (...) {
    // Logging never fails toward the caller.
  }
  // Runs after failures too, and also when neither file nor device is set, so old text never leaks
  // into the next record. Format settings of the streams, such as std::hex, are not reset by this.
  current.runtimeType = none;
  current.text.str("");
  current.text.clear();
  current.attributes.str("");
  current.attributes.clear();
}

void Notification::writeProtocol(const std::string& recordA) {
  if (appendDateToFileNameS) protocolFileNameM = datedName();
  const char* name = protocolFileNameM.c_str();
  bool existed = File(std::fopen(name, "rb")) != nullptr;
  if (!existed) {
    File created(std::fopen(name, "wb"));
    if (created == nullptr) return;
    // The opening line is written without its closing line; the first record, written just below,
    // brings that along.
    writeAllToFile(created.get(), kqutl::toCrLf(xmlModeS ? xmlDeclarationC + stylesheetM + openingLineC : "\n"));
  }
  // Append mode would not do, since it writes at the end of the file whatever the position and
  // could not replace the closing line.
  File file(std::fopen(name, "r+b"));
  if (file == nullptr || std::fseek(file.get(), 0, SEEK_END) != 0) return;
  if (xmlModeS) {
    // The record takes the place of the closing line. A file that does not
    // end with it is not overwritten: the record is appended.
    if (existed && endsWithClosingLine(file.get())) std::fseek(file.get(), -closingLengthC, SEEK_END);
    writeAllToFile(file.get(), kqutl::toCrLf(recordA) + closingLineC);
  } else {
    std::ostringstream stamp;
    kqutl::DateTime now;
    now.now();
    stamp << '\n' << now << "\n\n";
    writeAllToFile(file.get(), kqutl::toCrLf(recordA) + kqutl::toCrLf(stamp.str()));
  }
}

std::string Notification::buildXmlMsg(const std::string& textA, const Record& recordA) const {
  static constexpr const char* wordsC[] = {"error", "warning", "info", "debug", "log"};
  std::string typeLine = mapRuntimeType(recordA.runtimeType);
  // A runtime type of system info or user action replaces the channel's own type word, so the
  // message has one type attribute.
  if (typeLine.empty()) {
    typeLine = attributeLine("type", unsigned(typeM) < 5 ? wordsC[typeM] : "undefined");
  }
  kqutl::DateTime now;
  now.now();
  const std::string escaped = kqutl::xmlText(textA);
  // Each attribute piece begins with a tab and ends with a line feed, so unset ones can simply be
  // empty. What callers streamed into attributes() goes in as written and must already be escaped,
  // complete attribute text.
  return "<msg" + typeLine + hostnameS + processIdS + componentS + recordA.attributes.str() + "\ttimestamp=\"" +
         now.shortIsoDateTimeString() + "\">\n" + escaped + "\n</msg>\n";
}

std::string Notification::mapRuntimeType(RuntimeType typeA) const {
  if (typeA == systemInfo) return attributeLine("type", "system info");
  if (typeA == userAction) return attributeLine("type", "user action");
  return {};
}

std::string Notification::currentDateStr() {
  kqutl::DateTime today;
  today.now();
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", today.year(), today.month(), today.day());
  return text;
}

// The base name with "_" and today's date in front of the extension of its
// file name, or at its end when the file name has none.
std::string Notification::datedName() const {
  const std::string date = "_" + currentDateStr();
  const auto slash = protocolBaseNameM.find_last_of("/\\");
  const auto dot = protocolBaseNameM.rfind('.');
  // A dot before the last slash belongs to a directory: "run.d/app" gets the date at its end,
  // while "logs/app.log" becomes "logs/app_YYYY-MM-DD.log".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return protocolBaseNameM + date;
  return protocolBaseNameM.substr(0, dot) + date + protocolBaseNameM.substr(dot);
}

void Notification::startProtocol(const char* nameA) { startProtocol(std::string(nameA != nullptr ? nameA : "")); }

// Creates no file; the first notify() afterwards does. If the date option is switched off later,
// the last dated name stays in use until the next start.
void Notification::startProtocol(const std::string& nameA) {
  wtsys::RWLockGuard guard(threadGuardS);
  protocolOnM = true;
  protocolBaseNameM = nameA;
  protocolFileNameM = appendDateToFileNameS ? datedName() : nameA;
}

void Notification::stopProtocol() {
  wtsys::RWLockGuard guard(threadGuardS);
  protocolOnM = false;
}

// notify() renames the file when the date changes: callers get a copy that
// stays valid for the life of the process (one per name ever used).
const char* Notification::protocolFilename() const {
  // Never deleted, so the pointers handed out hold even while the process shuts down. Set elements
  // do not move when others are added.
  static auto* namesS = new std::set<std::string>;
  wtsys::RWLockGuard guard(threadGuardS);
  return namesS->insert(protocolFileNameM).first->c_str();
}

void Notification::setDevice(Device* deviceA) {
  wtsys::RWLockGuard guard(threadGuardS);
  // Only the pointer is kept: the device must live until another one, or null, is set.
  deviceM = deviceA;
}

DeviceType Notification::deviceType() const {
  wtsys::RWLockGuard guard(threadGuardS);
  return deviceM == nullptr ? noDevice : deviceM->type();
}

void Notification::setXmlStylesheet(const std::string& hrefA) {
  wtsys::RWLockGuard guard(threadGuardS);
  // Inside the instruction a ">" could close it ("?>").
  std::string href = kqutl::xmlText(hrefA);
  // The replacement contains no ">", so searching on from the same position comes to an end.
  for (auto at = href.find('>'); at != std::string::npos; at = href.find('>', at)) href.replace(at, 1, "&gt;");
  // Takes effect only in protocol files created afterwards, because the line is written once, at
  // creation.
  stylesheetM = "<?xml-stylesheet type=\"text/xsl\" href=\"" + href + "\"?>\n";
}

void Notification::setXmlMode(bool onA) {
  wtsys::RWLockGuard guard(threadGuardS);
  xmlModeS = onA;
}

bool Notification::xmlMode() {
  wtsys::RWLockGuard guard(threadGuardS);
  return xmlModeS;
}

void Notification::appendDateToFileName(bool onA) {
  wtsys::RWLockGuard guard(threadGuardS);
  appendDateToFileNameS = onA;
}

bool Notification::appendDateToFileName() {
  wtsys::RWLockGuard guard(threadGuardS);
  return appendDateToFileNameS;
}

void Notification::setHostname(const std::string& nameA) {
  // Escaped once here, before the guard is taken, so that buildXmlMsg can insert the line
  // unchanged.
  const std::string escaped = kqutl::xmlText(nameA);
  wtsys::RWLockGuard guard(threadGuardS);
  hostnameS = attributeLine("hostname", escaped);
}

void Notification::setComponent(const std::string& componentA) {
  const std::string escaped = kqutl::xmlText(componentA);
  wtsys::RWLockGuard guard(threadGuardS);
  componentS = attributeLine("component", escaped);
}

void Notification::setProcessId(unsigned pidA) {
  wtsys::RWLockGuard guard(threadGuardS);
  processIdS = attributeLine("pid", std::to_string(pidA));
}

}  // namespace kqntc
