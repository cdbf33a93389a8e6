// The holder of one registered image: the image, owned or borrowed, with the
// file name, image set, person id and file size that came with it.
// A value; not safe for concurrent modification.
#pragma once

#include <cstdint>
#include <string>

namespace wtimg {
class Image;
}

namespace kqcmd {

class ImageStruct {
public:
  ImageStruct() = default;
  // An owned image is deep-copied; a borrowed one is shared.
  ImageStruct(const ImageStruct& otherA);
  ImageStruct& operator=(const ImageStruct&) = delete;
  ~ImageStruct();

  // Takes ownership of imageA. Throws for a null image (the holder is
  // unchanged then); null texts give empty ones.
  void setImage(wtimg::Image* imageA, const char* nameA, const char* setA, std::uint64_t personIdA,
                std::uint32_t fileSizeA);
  // Borrows imageA (deleting an owned image first). Throws for a null image.
  void setImage(const wtimg::Image* imageA, const char* nameA, const char* setA, std::uint64_t personIdA,
                std::uint32_t fileSizeA);

  // The owned image; throws "image is const." for a borrowed one.
  wtimg::Image* image() const;
  // The borrowed image, else the owned one.
  const wtimg::Image* constImage() const;
  const std::string& imageName() const { return nameM; }
  const std::string& imageSet() const { return setM; }
  std::uint64_t personId() const { return personIdM; }
  std::uint32_t fileSize() const { return fileSizeM; }
  // id() of the held image; 0 when empty.
  std::uint64_t imageId() const;
  bool isConst() const { return kindM == borrowedC; }
  // Forgets the owned image without deleting it.
  void releaseImage();

private:
  static constexpr int emptyC = 0;
  static constexpr int borrowedC = 1;
  static constexpr int ownedC = 2;

  // Exactly one of the two images is set; the other is null.
  void hold(wtimg::Image* ownedA, const wtimg::Image* borrowedA, const char* nameA, const char* setA,
            std::uint64_t personIdA, std::uint32_t fileSizeA);
  void setTexts(const char* nameA, const char* setA, std::uint64_t personIdA, std::uint32_t fileSizeA);

  int kindM = emptyC;
  wtimg::Image* ownedM = nullptr;
  const wtimg::Image* borrowedM = nullptr;
  std::string nameM;
  std::string setM;
  std::uint64_t personIdM = 0;
  std::uint32_t fileSizeM = 0;
};

}  // namespace kqcmd
