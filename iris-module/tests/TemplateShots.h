// The inputs and outputs of one IrisEngine::createTemplates call, released
// when the test ends.
#pragma once

#include "CvaImage/ByteImage.h"
#include "iris/IrisQcheckResult.h"

#include <memory>
#include <string>
#include <vector>

namespace iristest {

// Owns the images passed to one createTemplates call and the raw outputs it gives back, which the
// destructor releases; copying is disabled because two copies would delete the same outputs.
struct TemplateShots {
  std::vector<std::unique_ptr<wtimg::ByteImage>> images;
  std::vector<const wtimg::Image*> pointers;
  std::vector<unsigned char*> templates;
  std::vector<unsigned int> sizes;
  std::vector<kqegm::IrisQcheckResult*> results;
  wtimg::Image* iso = nullptr;
  int best = 7;
  std::string progress;

  TemplateShots() = default;
  TemplateShots(const TemplateShots&) = delete;
  TemplateShots& operator=(const TemplateShots&) = delete;
  ~TemplateShots() {
    for (unsigned char* bytes : templates) delete[] bytes;
    for (kqegm::IrisQcheckResult* result : results) delete result;
    delete iso;
  }

  void add(std::unique_ptr<wtimg::ByteImage> imageA) {
    // The raw pointer has to be taken first, since the move leaves imageA null. Both vectors keep
    // the same order.
    pointers.push_back(imageA.get());
    images.push_back(std::move(imageA));
  }
};

}  // namespace iristest
