// Chunk-store releases served by the test server, for the updater's tests.
#pragma once

#include <string>

#include "updagent/arvoclient/testing/test_server.h"
#include "updagent/desync/chunk_id.h"
#include "updagent/desync/index.h"
#include "updagent/desync/io.h"

namespace updagent::updater::testing {

inline std::string IndexBytes(const desync::Index& index) {
  desync::VectorWriter out;
  EXPECT_TRUE(desync::WriteTo(index, out).ok());
  return std::string(out.Bytes().begin(), out.Bytes().end());
}

inline arvoclient::testing::Reply Binary(std::string body, int status = 200) {
  arvoclient::testing::Reply reply;
  reply.status = status;
  reply.body = std::move(body);
  reply.contentType = "application/octet-stream";
  return reply;
}

// Where a chunk store under `storeFolder` keeps the chunk's object.
inline std::string ChunkPath(const std::string& storeFolder, const desync::ChunkID& id) {
  std::string hex = id.String();
  return storeFolder + "/" + hex.substr(0, 4) + "/" + hex + ".cacnk";
}

}  // namespace updagent::updater::testing
