// The environment report of the configuration singleton.
#include "core/CorvanaInformation.h"

#include "ProcessorState.h"
#include "core/CpuInfo.h"
#include "platform/common/FloatingPointScope.h"
#include "platform/ipp/types.h"

#include <cstdlib>
#include <sstream>
#include <sys/utsname.h>
#include <unistd.h>

namespace kqutl {
namespace {

constexpr const char* productC = "CvaCore G8.7.2 Rev 19045";
constexpr const char* headUrlC = "station/core (CvaCore)";
constexpr const char* editionC = "Linux x86-64 edition";
// The parentheses matter: with braces this would be a string of two characters, the one with code
// 24 and a dash.
const std::string dashesC(24, '-');

std::string environment(const char* nameA) {
  // getenv returns null for an unset variable, and building a std::string from null is undefined,
  // so an unset variable reads as empty.
  const char* value = std::getenv(nameA);
  return value != nullptr ? value : "";
}

std::string hostName() {
  char name[256] = {};
  // One byte less than the buffer is offered, so the last zero remains and a name cut short
  // without a terminator still ends inside the array.
  return ::gethostname(name, sizeof name - 1) == 0 ? name : "";
}

std::string machine() {
  struct utsname host {};
  return ::uname(&host) == 0 ? host.machine : "";
}

std::string cpuTypeText(int typeA) {
  return std::string(processorstate::cpuTypeName(typeA)) + " (" + std::to_string(typeA) + ")";
}

}  // namespace

unsigned CorvanaInformationSingleton::getCpuFrequency() const { return processorstate::measureCpuMHz(); }

// Both registers are printed as decimal numbers. The usual MXCSR start value 0x1F80 appears as
// 8064; flush-to-zero adds 32768 and denormals-are-zero adds 64, giving 40896 with both on.
std::string CorvanaInformationSingleton::showControlRegister() const {
  return "FPU control word:  " + std::to_string(processorstate::x87ControlWord()) + "\n" +
         "SSE2 Control/Status Register (MXCSR): " + std::to_string(processorstate::mxcsr()) + "\n";
}

std::string CorvanaInformationSingleton::getSettings(bool xmlA) { return xmlA ? xmlSettings() : textSettings(); }

// Builds the text that setUpLogging writes to the debug stream. It uses only the name of the
// configuration file, not its contents, so the report can also be made before the file has been
// read.
std::string CorvanaInformationSingleton::textSettings() {
  using namespace processorstate;
  // Read once, so the processor type and the flags further down come from the same answer.
  const Features cpu = features();
  const int type = cpuType(cpu);
  std::ostringstream out;
  out << dashesC << "\n" << productC << "\n" << "HeadURL: " << headUrlC << "\n" << editionC << "\n" << dashesC << "\n";
  out << "\n\n";
  for (const auto domain : {platform::ipp::Domain::kImage, platform::ipp::Domain::kMatrix, platform::ipp::Domain::kSignal}) {
    const platform::ipp::LibraryVersion version = platform::ipp::Version(domain);
    out << "IPP version: " << version.name << " " << version.version << " " << version.buildDate << "\n";
  }
  out << "\n";
  out << "COMPUTERNAME: " << hostName() << "\n";
  out << "CPU frequency: " << getCpuFrequency() << "\n";
  out << "PROCESSOR_ARCHITECTURE: " << machine() << "\n";
  out << "PROCESSOR_IDENTIFIER: " << cpuIdentifier(0) << ", " << cpuVendor(0) << "\n";
  out << "PROCESSOR_LEVEL: " << family() << "\n";
  out << "PROCESSOR_REVISION: " << revision() << "\n\n";
  // The date and time are those at which this source file was compiled; rebuilding other files
  // does not change them.
  out << "compiled:\t" << __DATE__ << "\t" << __TIME__ << "\n";
  out << "ippCoreGetCpuType: (" << type << ") " << cpuTypeText(type) << "\n\n";
  out << "ippGetCpuFreqMhz: " << cpuSpeedMHz(0) << " MHz\n";
  {
    // The report shows the two modes switched on; the reading thread keeps
    // its own state.
    const platform::fp::FloatingPointScope callersState;
    out << showControlRegister();
    out << "ippSetFlushToZero: \n";
    // Flush-to-zero and denormals-are-zero are bits of MXCSR, so between the printouts the SSE
    // line changes while the x87 control word stays the same.
    setFlushToZero();
    out << showControlRegister();
    out << "ippCoreSetDenormAreZeros: \n";
    setDenormalsAreZero();
    out << showControlRegister();
  }
  out << "\n" << dashesC << "\n";
  out << "hasMMX:    " << cpu.mmx << "\n" << "hasSSE2:   " << cpu.sse2 << "\n" << "hasSSE3:   " << cpu.sse3 << "\n";
  out << "hasPOPCNT: " << cpu.popcnt << "\n" << "hasSSE41:  " << cpu.sse41 << "\n" << "hasSSE42:  " << cpu.sse42 << "\n";
  out << "\n" << dashesC << "\n";
  out << "WTRN_COMMON_DIR  : " << environment("WTRN_COMMON_DIR") << "\n";
  out << "PATH             : " << environment("PATH") << "\n";
  out << "Main Config File : " << corvanaConfigFile() << "\n";
  out << dashesC << "\n";
  return out.str();
}

// The result is a run of elements without a common root, so a caller who needs a well-formed
// document has to wrap it in one. Unlike the text report, it leaves the floating-point modes
// alone.
std::string CorvanaInformationSingleton::xmlSettings() const {
  using namespace processorstate;
  const Features cpu = features();
  std::ostringstream out;
  out << "\t<corvanaVersion>" << productC << "</corvanaVersion>\n";
  out << "\t<compiledDate>" << __DATE__ << "</compiledDate>\n";
  out << "\t<compiledTime>" << __TIME__ << "</compiledTime>\n";
  out << "<version>" << editionC << "</version>\n";
  // If the host name cannot be read the element is still written, but empty.
  out << "\t<hostname>" << hostName() << "</hostname>\n";
  out << "\t<os>Linux</os>\n";
  out << "\t<cpuName>" << cpuTypeText(cpuType(cpu)) << "</cpuName>\n";
  out << "\t<cpuFreq>" << cpuSpeedMHz(0) << " MHz </cpuFreq>\n";
  out << "\t<cpuFlags>\n";
  out << "\thasMMX( " << cpu.mmx << " ),\n" << "\thasSSE2( " << cpu.sse2 << " ),\n";
  out << "\thasSSE3( " << cpu.sse3 << " ),\n" << "\thasPOPCNT( " << cpu.popcnt << " ),\n";
  out << "\thasSSE41( " << cpu.sse41 << " ),\n" << "\thasSSE42( " << cpu.sse42 << " ) \n";
  out << "\t</cpuFlags>\n";
  return out.str();
}

}  // namespace kqutl
