/*
 * Checks a file against its index: first the length, then the chunks' digests on several threads.
 * The calling thread hands out chunk pointers through a Rendezvous, and the checkers read the
 * chunks through their own handles. An error cancels the group, which stops the handing out;
 * outcome then tells an early stop from a complete check.
 */
#include <sys/stat.h>

#include <cerrno>
#include <thread>

#include "rendezvous.h"
#include "task_group.h"
#include "updagent/desync/assemble.h"

namespace updagent::desync {
namespace {

Error checkChunk(const File& file, const IndexChunk& c, std::vector<uint8_t>& buf) {
  buf.resize(c.Size);
  if (Error err = file.ReadAt(buf, c.Start)) return err;
  if (Digest(buf) != c.ID) return Error("checksum does not match chunk " + c.ID.String());
  return {};
}

}  // namespace

Error VerifyIndex(std::stop_token ctx, const std::string& name, const Index& index, int n, ProgressBar* pb,
                  const FileOpener& open) {
  TaskGroup group(ctx);
  ProgressScope progress(pb, index.Chunks.size());

  struct stat st {};
  if (::stat(name.c_str(), &st) != 0) return OSError("stat", name, errno);
  if (st.st_size != index.Length()) {
    return Error("index size (" + std::to_string(index.Length()) + ") does not match file size (" +
                 std::to_string(st.st_size) + ")");
  }
  Result<std::vector<File>> handles = openHandles(open, name, O_RDONLY, std::max(n, 1));
  if (!handles.ok()) return handles.error();

  Rendezvous<const IndexChunk*> chunks;
  size_t handedOut = 0;
  {
    std::vector<std::jthread> checkers;
    for (File& handle : *handles) {
      checkers.emplace_back([&] {
        // Reused from chunk to chunk, so its allocation is kept.
        std::vector<uint8_t> buf;
        while (std::optional<const IndexChunk*> c = chunks.Receive()) {
          if (pb) pb->Increment();
          if (Error err = checkChunk(handle, **c, buf)) group.recordError(std::move(err));
        }
      });
    }
    for (const IndexChunk& c : index.Chunks) {
      if (group.cancelled() || !chunks.Send(&c)) break;
      ++handedOut;
    }
    // Must come before the block ends, where the jthreads are joined: an open channel would keep
    // checkers waiting in Receive. After the join, outcome sees the errors of all checkers.
    chunks.Close();
  }
  return group.outcome(handedOut == index.Chunks.size());
}

}  // namespace updagent::desync
