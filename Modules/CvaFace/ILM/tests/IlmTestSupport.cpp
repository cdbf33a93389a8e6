#include "IlmTestSupport.h"

#include <cstdlib>
#include <functional>
#include <unistd.h>
#include <fstream>
#include <iterator>
#include <sstream>

#include "core/Exception.h"

namespace ilmtest {

namespace {

std::string python() {
  const char* p = std::getenv("ILM_PYTHON");
  return p != nullptr ? p : "/usr/bin/python3";
}

}  // namespace

std::vector<float> floatsOfLine(std::istream& inA) {
  std::string line;
  std::getline(inA, line);
  std::istringstream s(line);
  std::vector<float> out;
  for (double v; s >> v;) out.push_back(float(v));
  return out;
}

GeneratedModel::GeneratedModel(const std::string& argumentsA, bool sharedA) : folderM(dirM.path()) {
  const char* cache = std::getenv("ILM_CACHE_DIR");
  std::filesystem::path target;
  if (sharedA && cache != nullptr) {
    std::ifstream script(ILM_TESTS_DIR "/ilm_model.py");
    const std::string text((std::istreambuf_iterator<char>(script)), {});
    target = std::filesystem::path(cache) / std::to_string(std::hash<std::string>{}(text + "|" + argumentsA));
    if (std::filesystem::exists(target / "done")) {
      folderM = target;
      okM = true;
      return;
    }
  }
  const std::string check = python() + " -c 'import numpy, scipy' > /dev/null 2>&1";
  if (std::system(check.c_str()) != 0) {
    reasonM = python() + " with numpy and scipy is not available";
    return;
  }
  if (target.empty()) {
    okM = generate(folderM, argumentsA);
    return;
  }
  const std::string key = target.filename().string();
  {
    // Made aside and renamed into place: a parallel process that wins keeps its copy.
    std::filesystem::create_directories(cache);
    if (!generate(folderM, argumentsA)) return;
    std::ofstream(folderM / "done") << "ok\n";
    std::error_code error;
    const std::filesystem::path aside = std::filesystem::path(cache) / (key + ".tmp" + std::to_string(::getpid()));
    std::filesystem::copy(folderM, aside, std::filesystem::copy_options::recursive, error);
    if (!error) std::filesystem::rename(aside, target, error);
    if (error) std::filesystem::remove_all(aside, error);
  }
  folderM = std::filesystem::exists(target / "done") ? target : folderM;
  okM = true;
}

bool GeneratedModel::generate(const std::filesystem::path& folderA, const std::string& argumentsA) {
  const std::string log = (folderA / "log.txt").string();
  const std::string run =
      python() + " " ILM_TESTS_DIR "/ilm_model.py " + folderA.string() + " " + argumentsA + " > " + log + " 2>&1";
  if (std::system(run.c_str()) == 0) return true;
  std::ifstream in(log);
  reasonM = "ilm_model.py failed: " + std::string(std::istreambuf_iterator<char>(in), {});
  return false;
}

std::vector<char> GeneratedModel::modelBytes() const {
  std::ifstream in(modelFile(), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::size_t> GeneratedModel::bounds() const {
  std::ifstream in(path("bounds.txt"));
  std::vector<std::size_t> out;
  for (std::size_t v; in >> v;) out.push_back(v);
  return out;
}

RenderedCase readCase(const GeneratedModel& modelA, int indexA) {
  RenderedCase c;
  std::ifstream truth(modelA.path("truth" + std::to_string(indexA) + ".txt"));
  c.noise = floatsOfLine(truth).at(0);
  c.truth = floatsOfLine(truth);
  c.start = floatsOfLine(truth);
  c.vertices = floatsOfLine(truth);
  c.appearance = floatsOfLine(truth);
  std::ifstream raw(modelA.path("case" + std::to_string(indexA) + ".raw"), std::ios::binary);
  c.pixels.assign(std::istreambuf_iterator<char>(raw), {});
  return c;
}

void writeBytes(const std::string& fileA, const std::vector<char>& bytesA) {
  std::ofstream out(fileA, std::ios::binary | std::ios::trunc);
  out.write(bytesA.data(), std::streamsize(bytesA.size()));
}

}  // namespace ilmtest
