// The samples of one person for one processing call: image and descriptor
// handles filed by modality, instance and sample id, a status and the
// quality of one modality over the collection.
#pragma once

#include "ImageDescriptorStruct.h"

#include "framework/TemplateKey.h"

#include <map>
#include <memory>

namespace cvb {

struct ImageCollectionStruct : BaseStruct {
  static constexpr const char* kindNameC = "ImageCollectionStruct";

  // One sample: the collection holds one reference of each handle.
  struct IC : BaseStruct {
    static constexpr const char* kindNameC = "IC";
    HeldHandle<ImageStruct> imageStructM;  // none for a sample without image
    HeldHandle<ImageDescriptorStruct> descStructM;
    const char* className() const override { return "IC"; }
  };

  std::map<wtidy::TemplateKey, HandlePtr<IC>> sampleMapM;
  std::int32_t statusM = 0;
  HeldHandle<QualityStruct> modalityQualityM;

  const char* className() const override { return kindNameC; }
};

}  // namespace cvb
