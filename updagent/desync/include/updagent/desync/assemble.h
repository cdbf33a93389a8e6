// Assembly of a file from its chunk index (seeds first, chunks already in
// place next, the store last, with several download threads writing into
// the target at once), and verification of a file against its index.
//
// Both functions block until their threads have ended; the store, the seeds
// and a progress display are used from several threads at once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "updagent/desync/file.h"
#include "updagent/desync/index.h"
#include "updagent/desync/seed.h"
#include "updagent/desync/store.h"

namespace updagent::desync {

struct ExtractStats {
  uint64_t ChunksFromSeeds = 0;
  uint64_t ChunksFromStore = 0;  // sent to the store, counted before the fetch
  uint64_t ChunksInPlace = 0;
  uint64_t BytesCopied = 0;
  uint64_t BytesCloned = 0;
  uint64_t Blocksize = 0;
  int64_t BytesTotal = 0;
  int64_t ChunksTotal = 0;
  int64_t Seeds = 0;

  // {"chunks-from-seeds":…,…,"seeds":…}, fields in this order.
  std::string JSON() const;
};

// A progress display; its calls come from several threads.
class ProgressBar {
 public:
  virtual ~ProgressBar() = default;
  virtual int64_t Add(int64_t n) = 0;
  virtual void Finish() = 0;
  virtual int64_t Increment() = 0;
  virtual void Set(int64_t n) = 0;
  virtual void SetTotal(int64_t n) = 0;
  virtual void Start() = 0;
};

// Opens the per-thread handles on the target; replaceable to inject failures.
using FileOpener = std::function<Result<File>(const std::string& path, int flags)>;
Result<File> OpenFile(const std::string& path, int flags);

// Builds `name` so that it matches `index`, with n download threads (n < 1
// counts as 1). The statistics come back on every path, with the first error.
Result<ExtractStats> AssembleFile(std::stop_token ctx, const std::string& name, const Index& index, Store& s,
                                  const std::vector<std::shared_ptr<Seed>>& seeds, int n, ProgressBar* pb,
                                  const FileOpener& open = OpenFile);

// Checks the length of `name` and every chunk's digest, with n threads.
Error VerifyIndex(std::stop_token ctx, const std::string& name, const Index& index, int n, ProgressBar* pb,
                  const FileOpener& open = OpenFile);

}  // namespace updagent::desync
