// Gallery data entries as the gallery container writes them into a storage:
// a block count, then per block its triple, sample id (low half first) and
// gallery form (olderLayoutA: the older block layout, algorithm version 1).
// An algorithm of 255 writes a triple without block data.
#pragma once

#include "framework/BioMetricTriple.h"
#include "framework/TemplateBlockImp.h"

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace gallerytest {

inline std::string dataEntry(const std::vector<std::pair<wtidy::BioMetricTriple, std::string>>& blocksA,
                             KQuint64 sampleLowA = 7, bool olderLayoutA = false) {
  std::ostringstream out;
  const auto u32 = [&](KQuint32 vA) { for (int i = 0; i < 4; ++i) out.put(static_cast<char>(vA >> (8 * i))); };
  const auto u64 = [&](KQuint64 vA) { u32(static_cast<KQuint32>(vA)); u32(static_cast<KQuint32>(vA >> 32)); };
  u32(static_cast<KQuint32>(blocksA.size()));
  for (const auto& [triple, data] : blocksA) {
    u32(triple.modality);
    u32(triple.instance);
    u32(triple.algorithm);
    u64(sampleLowA);
    u64(0);
    if (triple.algorithm == 255) continue;
    std::unique_ptr<wtidy::TemplateBlockImp> block(wtidy::TemplateBlockImp::createTemplateBlock(triple.algorithm));
    block->setData(nullptr, 0, reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned>(data.size()),
                   false);
    if (olderLayoutA) {
      block->write_8_5_3(out);
    } else {
      block->writeGalleryTB(out);
    }
  }
  return out.str();
}

}  // namespace gallerytest
