// launcher_cipher_gen: generates the white-box cipher's tables from the wrapping
// key and, when given, the enciphered distribution key, as a C++ source.
//
// launcher_cipher_gen --wrapping-key FILE [--distribution-key FILE] --name NAME --output FILE
#include <cstdio>
#include <exception>
#include <map>
#include <optional>
#include <string>

#include "enciphered_key.h"
#include "key_file.h"
#include "random_source.h"
#include "source_writer.h"
#include "table_builder.h"

namespace {

using Options = std::map<std::string, std::string>;

std::optional<Options> parseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; i += 2) {
    const std::string option = argv[i];
    if (i + 1 >= argc ||
        (option != "--wrapping-key" && option != "--distribution-key" && option != "--name" &&
         option != "--output")) {
      return std::nullopt;
    }
    options[option] = argv[i + 1];
  }
  if (!options.contains("--wrapping-key") || !options.contains("--name") ||
      !options.contains("--output")) {
    return std::nullopt;
  }
  return options;
}

void generate(const Options& options) {
  using namespace launcher::cipher::generator;
  CsprngSource random;
  const Key256 wrappingKey = readKeyFile(options.at("--wrapping-key"));
  std::optional<EncipheredKey> encipheredKey;
  if (options.contains("--distribution-key")) {
    const Key256 distributionKey = readKeyFile(options.at("--distribution-key"));
    encipheredKey = encipherKey(wrappingKey, distributionKey, random);
  }
  writeTablesSource(options.at("--output"), options.at("--name"), buildTables(wrappingKey, random),
                    encipheredKey);
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = parseOptions(argc, argv);
  if (!options) {
    std::fprintf(stderr,
                 "usage: launcher_cipher_gen --wrapping-key FILE [--distribution-key FILE] "
                 "--name NAME --output FILE\n");
    return 2;
  }
  try {
    generate(*options);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "launcher_cipher_gen: %s\n", error.what());
    return 1;
  }
  return 0;
}
