#include "updagent/desync/assemble.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "chunk_decoder.h"
#include "null_chunk_seed.h"
#include "rendezvous.h"
#include "self_seed.h"
#include "sequencer.h"
#include "sha512_256.h"
#include "task_group.h"

namespace updagent::desync {
namespace {

constexpr uint64_t kBlocksize = 4096;

struct Job {
  IndexSegment segment;
  std::shared_ptr<SeedSegment> source;
};

struct Counters {
  std::atomic<uint64_t> chunksFromSeeds{0};
  std::atomic<uint64_t> chunksFromStore{0};
  std::atomic<uint64_t> chunksInPlace{0};
  std::atomic<uint64_t> bytesCopied{0};
  std::atomic<uint64_t> bytesCloned{0};
};

// The download threads' side of one assembly.
class Downloader {
 public:
  Downloader(TaskGroup& group, Counters& counters, SelfSeed& self, Store& store, ProgressBar* pb, bool isBlank)
      : group_(group), counters_(counters), self_(self), store_(store), pb_(pb), isBlank_(isBlank) {}

  void run(const File& target, Rendezvous<Job>& jobs) {
    std::vector<uint8_t> buf;  // one chunk; its capacity is reused across jobs
    while (std::optional<Job> job = jobs.Receive()) {
      if (pb_) pb_->Add(static_cast<int64_t>(job->segment.LengthChunks()));
      Error err = job->source ? fromSeed(target, *job) : oneChunk(target, job->segment, buf);
      if (err) group_.recordError(std::move(err));
    }
  }

 private:
  Error fromSeed(const File& target, const Job& job) {
    counters_.chunksFromSeeds += job.segment.LengthChunks();
    SegmentWrite w = job.source->WriteInto(target, job.segment.Start(), job.segment.LengthBytes(), kBlocksize, isBlank_);
    if (w.err) return w.err;
    counters_.bytesCopied += w.copied;
    counters_.bytesCloned += w.cloned;
    self_.add(job.segment);
    return {};
  }

  Error oneChunk(const File& target, const IndexSegment& segment, std::vector<uint8_t>& buf) {
    const IndexChunk& c = segment.index->Chunks[segment.first];
    buf.resize(c.Size);
    if (!isBlank_) {
      if (Error err = target.ReadAt(buf, c.Start)) return err;
      if (Digest(buf) == c.ID) {
        self_.add(segment);
        ++counters_.chunksInPlace;
        return {};
      }
    }
    ++counters_.chunksFromStore;
    Result<std::vector<uint8_t>> object = store_.GetChunk(c.ID);
    if (!object.ok()) return object.error();
    Result<DecodedChunk> decoded = ChunkDecoder::ForThisThread().Decode(*object, buf);
    if (!decoded.ok()) return Error::Wrap(c.ID.String(), decoded.error());
    if (decoded->digest != c.ID) {
      return Error("unexpected sha512/256 " + decoded->digest.String() + " for chunk id " + c.ID.String());
    }
    if (decoded->length != c.Size) return Error("unexpected size for chunk " + c.ID.String());
    if (Error err = target.WriteAt(buf, c.Start)) return err;
    self_.add(segment);
    return {};
  }

  TaskGroup& group_;
  Counters& counters_;
  SelfSeed& self_;
  Store& store_;
  ProgressBar* pb_;
  bool isBlank_;
};

// Creates a missing target; a missing or empty target is blank.
Result<bool> prepareTarget(const std::string& name, uint64_t length) {
  bool isBlank = false;
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0) {
    if (errno != ENOENT) return OSError("stat", name, errno);
    Result<File> created = File::Open(name, O_WRONLY | O_CREAT);
    if (!created.ok()) return created.error();
    isBlank = true;
  } else if (st.st_size == 0) {
    isBlank = true;
  }
  if (::truncate(name.c_str(), static_cast<off_t>(length)) != 0) return OSError("truncate", name, errno);
  return isBlank;
}

ExtractStats snapshot(ExtractStats stats, const Counters& c) {
  stats.ChunksFromSeeds = c.chunksFromSeeds;
  stats.ChunksFromStore = c.chunksFromStore;
  stats.ChunksInPlace = c.chunksInPlace;
  stats.BytesCopied = c.bytesCopied;
  stats.BytesCloned = c.bytesCloned;
  return stats;
}

// Feeds the sequencer's jobs to the download threads until the last job
// (true) or a cancellation (false).
bool dispatch(TaskGroup& group, SeedSequencer& sequencer, Rendezvous<Job>& jobs) {
  for (;;) {
    if (group.cancelled()) return false;
    SequencedJob next = sequencer.Next();
    if (!jobs.Send(Job{next.segment, std::move(next.source)})) return false;
    if (next.done) return true;
  }
}

}  // namespace

Result<File> OpenFile(const std::string& path, int flags) { return File::Open(path, flags); }

Result<std::vector<File>> openHandles(const FileOpener& open, const std::string& path, int flags, int n) {
  std::vector<File> handles;
  for (int i = 0; i < n; ++i) {
    Result<File> f = open(path, flags);
    if (!f.ok()) return Error("unable to open file " + path + ", " + f.error().Text());
    handles.push_back(std::move(*f));
  }
  return handles;
}

std::string ExtractStats::JSON() const {
  return "{\"chunks-from-seeds\":" + std::to_string(ChunksFromSeeds) +
         ",\"chunks-from-store\":" + std::to_string(ChunksFromStore) +
         ",\"chunks-in-place\":" + std::to_string(ChunksInPlace) +
         ",\"bytes-copied-from-seeds\":" + std::to_string(BytesCopied) +
         ",\"bytes-cloned-from-seeds\":" + std::to_string(BytesCloned) +
         ",\"blocksize\":" + std::to_string(Blocksize) + ",\"bytes-total\":" + std::to_string(BytesTotal) +
         ",\"chunks-total\":" + std::to_string(ChunksTotal) + ",\"seeds\":" + std::to_string(Seeds) + "}";
}

Result<ExtractStats> AssembleFile(std::stop_token ctx, const std::string& name, const Index& index, Store& s,
                                  const std::vector<std::shared_ptr<Seed>>& seeds, int n, ProgressBar* pb,
                                  const FileOpener& open) {
  TaskGroup group(ctx);
  ProgressScope progress(pb, index.Chunks.size());

  ExtractStats stats;
  stats.BytesTotal = index.Length();
  stats.ChunksTotal = static_cast<int64_t>(index.Chunks.size());
  stats.Blocksize = kBlocksize;
  stats.Seeds = static_cast<int64_t>(seeds.size()) + 2;
  auto fail = [&](Error err) { return Result<ExtractStats>(stats, std::move(err)); };

  Result<bool> isBlank = prepareTarget(name, static_cast<uint64_t>(stats.BytesTotal));
  if (!isBlank.ok()) return fail(isBlank.error());
  if (index.Chunks.empty()) return stats;  // the target is cut to length 0; nothing to place

  Result<std::unique_ptr<NullChunkSeed>> nullSeed = newNullChunkSeed(name, kBlocksize, index.Index.ChunkSizeMax);
  if (!nullSeed.ok()) return fail(nullSeed.error());
  SelfSeed self(name, index);
  std::vector<Seed*> order{nullSeed->get(), &self};
  for (const std::shared_ptr<Seed>& seed : seeds) order.push_back(seed.get());

  Result<std::vector<File>> handles = openHandles(open, name, O_RDWR, std::max(n, 1));
  if (!handles.ok()) return fail(handles.error());

  Counters counters;
  Downloader downloader(group, counters, self, s, pb, *isBlank);
  Rendezvous<Job> jobs;
  bool allHandedOut = false;
  {
    std::vector<std::jthread> workers;
    for (File& handle : *handles) workers.emplace_back([&] { downloader.run(handle, jobs); });
    SeedSequencer sequencer(index, order);
    allHandedOut = dispatch(group, sequencer, jobs);
    jobs.Close();
  }
  return Result<ExtractStats>(snapshot(stats, counters), group.outcome(allHandedOut));
}

}  // namespace updagent::desync
