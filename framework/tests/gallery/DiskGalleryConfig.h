// Configuration texts for matchers that keep templates on disk: a storage
// whose left-eye iris templates live in a memory stage and in storage
// "irisStore", a pipeline over that eye, and the lines such a gallery reads
// besides the common ones.
#pragma once

#include <string>

namespace gallerytest {

inline std::string leftEyeMemoryAndDiskStorage(unsigned capacityA, const std::string& folderA) {
  const std::string capacity = std::to_string(capacityA);
  return "<storages><storage id=\"irisGallery\" reserveNumberOfTemplates=\"" + capacity +
         "\" reserveNumberOfReloadedTemplates=\"" + capacity + "\" folder=\"" + folderA +
         "\"><memory modality=\"iris\" instance=\"irisLeft\" algorithm=\"cldIrisHalvekSdk\"/>"
         "<harddisk id=\"irisStore\" sizes=\"1024\">"
         "<disk modality=\"iris\" instance=\"irisLeft\" algorithm=\"cldIrisHalvekSdk\"/>"
         "</harddisk></storage></storages>";
}

// Pipeline "iris": one left-eye stage that keeps the best five.
inline std::string leftEyePipelineXml(unsigned threadsA = 2) {
  return "<config><multipass id=\"iris\"><common processing=\"sequential\"/>"
         "<stage modality=\"iris\" instance=\"irisLeft\" algorithm=\"cldIrisHalvekSdk\" filterScore=\"true\" "
         "globalWeight=\"1\" resultLengthMax=\"5\" resultLengthMin=\"5\" nThreads=\"" +
         std::to_string(threadsA) +
         "\" resultLengthLocalPercent=\"0\" resultLengthGlobalPercent=\"0\" useNormalization=\"false\" "
         "isRequired=\"true\"/></multipass></config>";
}

// Ends the multipass block: the storages' write cache, then the block that
// recovery reads.
inline std::string diskGalleryLines() {
  return "useThreadAffinity=false\nmaxMemoryChunkSize=1048576\nloadingCacheSize=1\n"
         "[FID_DATA_LOGGING]\nenableAnalysis=false\nminIndex=0\nmaxIndex=-1\nintensityLevel=0\n";
}

}  // namespace gallerytest
