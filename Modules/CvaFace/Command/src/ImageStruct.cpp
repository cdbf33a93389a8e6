#include "Command/ImageStruct.h"

#include "Command/CommandError.h"

#include "CvaImage/Image.h"

namespace kqcmd {
namespace {
constexpr const char* revisionC = "$Revision: 1.5 $";
}

ImageStruct::ImageStruct(const ImageStruct& otherA)
    : kindM(otherA.kindM),
      borrowedM(otherA.borrowedM),
      nameM(otherA.nameM),
      setM(otherA.setM),
      personIdM(otherA.personIdM),
      fileSizeM(otherA.fileSizeM) {
  if (otherA.ownedM != nullptr) ownedM = otherA.ownedM->deepCopy();
}

ImageStruct::~ImageStruct() { delete ownedM; }

void ImageStruct::setTexts(const char* nameA, const char* setA, std::uint64_t personIdA, std::uint32_t fileSizeA) {
  nameM = nameA != nullptr ? nameA : "";
  setM = setA != nullptr ? setA : "";
  personIdM = personIdA;
  fileSizeM = fileSizeA;
}

void ImageStruct::hold(wtimg::Image* ownedA, const wtimg::Image* borrowedA, const char* nameA, const char* setA,
                       std::uint64_t personIdA, std::uint32_t fileSizeA) {
  if (ownedA == nullptr && borrowedA == nullptr) {
    // Named as callers and logs know it.
    throwError("ImageStruct::setImage(): empty image", revisionC, {.function = "kqcmd::ImageStruct::setImage"});
  }
  if (ownedM != ownedA && ownedM != borrowedA) delete ownedM;
  ownedM = ownedA;
  borrowedM = borrowedA;
  kindM = ownedA != nullptr ? ownedC : borrowedC;
  setTexts(nameA, setA, personIdA, fileSizeA);
}

void ImageStruct::setImage(wtimg::Image* imageA, const char* nameA, const char* setA, std::uint64_t personIdA,
                           std::uint32_t fileSizeA) {
  hold(imageA, nullptr, nameA, setA, personIdA, fileSizeA);
}

void ImageStruct::setImage(const wtimg::Image* imageA, const char* nameA, const char* setA, std::uint64_t personIdA,
                           std::uint32_t fileSizeA) {
  hold(nullptr, imageA, nameA, setA, personIdA, fileSizeA);
}

wtimg::Image* ImageStruct::image() const {
  if (ownedM != nullptr) return ownedM;
  if (borrowedM != nullptr) throwError("image is const.", revisionC);
  throwError("Image pointers are 0.", revisionC);
}

const wtimg::Image* ImageStruct::constImage() const {
  if (borrowedM != nullptr) return borrowedM;
  if (ownedM != nullptr) return ownedM;
  // Kept without a final period, as callers expect.
  throwError("Image pointers are 0", revisionC);
}

std::uint64_t ImageStruct::imageId() const {
  if (kindM == borrowedC && borrowedM != nullptr) return borrowedM->id();
  if (kindM == ownedC && ownedM != nullptr) return ownedM->id();
  return 0;
}

void ImageStruct::releaseImage() {
  ownedM = nullptr;
  if (kindM == ownedC) kindM = emptyC;
}

}  // namespace kqcmd
