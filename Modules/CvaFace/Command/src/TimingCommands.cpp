#include "Command/TimingCommands.h"

#include "Command/CommandData.h"
#include "Command/CommandError.h"
#include "Command/NumberText.h"

#include "core/Notification.h"
#include "core/PerfCount.h"

#include <fstream>
#include <malloc.h>

namespace kqcmd {

// ---- PerfCount

PerfCount::~PerfCount() {
  kqntc::log << messageM << "average Time : " << detail::floatText(average()) << " s -- Called " << callsM
             << " times." << kqntc::notify;
}

void PerfCount::init(const char** attributesA) {
  for (const char** a = attributesA; a != nullptr && a[0] != nullptr; a += 2) {
    const std::string name = a[0];
    if ((name == "comment" || name == "message") && a[1] != nullptr) messageM = a[1];
  }
}

float PerfCount::execute() {
  kqutl::PerfCount watch;
  watch.restart();
  executeChilds();
  const float elapsed = float(watch.elapsedSec());
  ++callsM;
  totalTimeM += elapsed;
  kqntc::log << messageM << " : " << detail::floatText(elapsed) << " s .. average : " << detail::floatText(average())
             << " s " << kqntc::notify;
  return 1.0f;
}

// ---- MemoryCmd

std::uint64_t MemoryCmd::heapInUse() { return std::uint64_t(mallinfo2().uordblks); }

void MemoryCmd::init(const char** attributesA) {
  std::string error;
  for (const char** a = attributesA; a != nullptr && a[0] != nullptr; a += 2) {
    const std::string name = a[0];
    const char* value = a[1] != nullptr ? a[1] : "";
    if (name == "comment") {
      commentM = value;
    } else if (name == "logFile") {
      logFileM = dataM->stringToPath(value, error);
    } else if (name == "imageId") {
      imageIdM = value;
    } else {
      error += "\tunknown parameter: " + name + "\n";
    }
  }
  if (logFileM.empty()) error += "\tParameter 'logFile' not specified.\n";
  if (commentM.empty()) error += "\tParameter 'comment' not specified.\n";
  if (!error.empty()) dataM->addErrorString("MemoryCmd::init(...)\n\terror message    :\n" + error);

  const std::string base = dataM->removeFileExtension(logFileM);
  dataFileM = base + ".dat";
  std::ofstream plot(base + ".gnu", std::ios::app);
  if (!plot) return;
  plot << "set terminal png color\n"
       << "set output \"" << base << ".png\"\n"
       << "set xlabel \"time\"\n"
       << "set ylabel \"memory in blocks\"\n"
       << "set mxtics 4\n"
       << "set mytics 4\n"
       << "set grid xtics ytics mxtics mytics\n"
       << "set title \"Memory monitoring (" << commentM << ")\"\n"
       << "set nokey\n"
       << "plot \"" << dataFileM << "\" w l\n";
}

float MemoryCmd::execute() {
  std::ofstream log(logFileM, std::ios::app);
  if (!log) {
    kqntc::error << "Cannot open file for memory log" << logFileM << kqntc::notify;
    return 0.0f;
  }
  try {
    log << commentM << separatorM;
    if (!imageIdM.empty()) log << dataM->removePath(dataM->getImageNameById(imageIdM)) << separatorM;
    log << heapInUse() << "\n";
    log.close();
    std::ofstream data(dataFileM, std::ios::app);
    if (data) {
      ++samplesM;
      data << samplesM << " " << heapInUse() << "\n";
    }
  } catch (const kqxcp::Exception& e) {
    kqntc::error << "MemoryCmd::execute() : \n\nkqxcp::Exception caught!\n\n" << detail::fullText(e) << kqntc::notify;
  } catch (...) {
    kqntc::error << "MemoryCmd::execute() :\n\nunknown exception caught!\n" << kqntc::notify;
  }
  return 1.0f;
}

}  // namespace kqcmd
