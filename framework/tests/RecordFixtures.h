// Small records, blocks and byte helpers shared by the data-model tests.
#pragma once

#include "framework/IdRecordImp.h"
#include "framework/TemplateBlock_Common.h"
#include "framework/TemplateMetaDataFinger.h"

#include "core/Exception.h"

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fixtures {

using Bytes = std::vector<unsigned char>;

inline std::unique_ptr<wtidy::TemplateBlockImp> makeBlock(wtidy::Algorithm algorithmA, const Bytes& galleryA,
                                                           const Bytes& probeA = {}, const Bytes& metaA = {},
                                                           bool symmetricA = false) {
  std::unique_ptr<wtidy::TemplateBlockImp> block(wtidy::TemplateBlockImp::createTemplateBlock(algorithmA));
  block->setData(probeA.data(), static_cast<unsigned>(probeA.size()), galleryA.data(),
                 static_cast<unsigned>(galleryA.size()), symmetricA);
  block->setMetaData(metaA.data(), static_cast<unsigned>(metaA.size()));
  return block;
}

// The bytes createData (or another producer of that signature) hands out.
template <class Meta>
Bytes encode(Meta& metaA, void (Meta::*createA)(unsigned char*&, unsigned&) = &Meta::createData) {
  unsigned char* data = nullptr;
  unsigned size = 0;
  (metaA.*createA)(data, size);
  Bytes bytes(data, data + size);
  delete[] data;
  return bytes;
}

inline Bytes fingerMetaData(float qualityA, wtidy::FingerImpressionType impressionA) {
  wtidy::TemplateMetaDataFinger meta;
  meta.setQuality(qualityA);
  meta.setImpressionType(impressionA);
  return encode(meta);
}

inline wtidy::TemplateImp makeTemplate(KQuint128 idA, std::initializer_list<wtidy::Algorithm> algorithmsA) {
  wtidy::TemplateImp result;
  result.setSampleId(idA);
  unsigned char seed = static_cast<unsigned char>(idA.low);
  for (wtidy::Algorithm algorithm : algorithmsA) {
    Bytes gallery{seed, static_cast<unsigned char>(algorithm), 3};
    Bytes probe{static_cast<unsigned char>(algorithm), 9, 9, seed};
    result.addTemplateBlock(makeBlock(algorithm, gallery, probe).release());
  }
  return result;
}

// A record with two BioRecords (face, right thumb), three templates, a
// finger block with metadata and a sample-level metadata string.
inline wtidy::IdRecordImp makeSampleRecord() {
  wtidy::IdRecordImp record;
  record.setPersonId(1);
  record.setTransactionId(2);
  record.setSId("ab", 2);
  wtidy::TemplateImp faceTemplate = makeTemplate({0, 7}, {wtidy::hgm, wtidy::lfa});
  record.addTemplate(&faceTemplate, wtidy::face, wtidy::faceFrontal);
  wtidy::TemplateImp finger = makeTemplate({1, 2}, {wtidy::rpb});
  const unsigned char sampleMeta[] = {'s', 'm'};
  finger.setMetaData(sampleMeta, 2);
  record.addTemplate(&finger, wtidy::fingerprint, wtidy::fingerRightThumb);
  auto rqm = makeBlock(wtidy::rqm, {1, 2, 3, 4}, {}, fingerMetaData(0.5f, wtidy::liveRolled), true);
  record.addTemplateBlock(rqm.release(), wtidy::fingerprint, wtidy::fingerRightThumb, {0, 3});
  return record;
}

template <class T>
std::string bytesOf(const T& objectA) {
  std::ostringstream out(std::ios::binary);
  objectA.write(out);
  return out.str();
}

template <class T>
void readFrom(T& objectA, const std::string& bytesA) {
  std::istringstream in(bytesA, std::ios::binary);
  objectA.read(in);
}

// The text of the framework exception the call throws ("" when none).
inline std::string thrownText(const std::function<void()>& callA) {
  try {
    callA();
  } catch (const kqxcp::Exception& e) {
    return e.getMessage() != nullptr ? e.getMessage() : "";
  }
  return "";
}

inline bool startsWith(const std::string& textA, const std::string& prefixA) {
  return textA.compare(0, prefixA.size(), prefixA) == 0;
}

inline std::string repeat(const std::string& textA, int countA) {
  std::string result;
  for (int i = 0; i < countA; ++i) result += textA;
  return result;
}

}  // namespace fixtures
