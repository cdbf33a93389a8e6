/*
 * Implements the image handle: each object owns its small record, while the pixel pointer inside
 * is shared between copies. Allocation failure leaves a null record instead of throwing, and the
 * accessors dereference it unchecked, so GetStatus has to be consulted first.
 */
#include "Calder/VoltraImage.h"

#include <new>

#include "face/finding/GrayConversion.h"

namespace Calder {

void VoltraImage::AllocateImage() { record_ = new (std::nothrow) VoltraImageRecord{}; }

VoltraImage::VoltraImage() { AllocateImage(); }

VoltraImage::VoltraImage(const VoltraImage& other) {
  AllocateImage();
  if (record_ != nullptr && other.record_ != nullptr) *record_ = *other.record_;
}

// Copies into the existing record and never allocates, so an image with status 6 keeps that status
// after assignment.
VoltraImage& VoltraImage::operator=(const VoltraImage& other) {
  if (this != &other && record_ != nullptr && other.record_ != nullptr) *record_ = *other.record_;
  return *this;
}

VoltraImage::~VoltraImage() {
  delete record_;
  record_ = nullptr;
}

int VoltraImage::GetStatus() const { return record_ != nullptr ? 0 : 6; }

void VoltraImage::SetImageBuffer(unsigned char* buffer, int width, int height, int bytesPerPixel) {
  *record_ = VoltraImageRecord{platform::GreyView(buffer, width, height), bytesPerPixel};
}

// The caller's own buffer, handed back as it was given.
unsigned char* VoltraImage::GetBuffer() const { return const_cast<unsigned char*>(record_->pixels); }
int VoltraImage::GetWidth() const { return record_->width; }
int VoltraImage::GetHeight() const { return record_->height; }
int VoltraImage::GetStride() const { return record_->bytesPerPixel; }

// The returned image points at the caller's buffer, which must outlive it. If its record cannot be
// allocated, nothing is converted and its status is 6.
VoltraImage VoltraImage::GetGrayscaleImage(unsigned char* out) const {
  VoltraImage gray;
  if (gray.record_ != nullptr) {
    // A refused pixel size leaves the grey image without a buffer.
    ConvertToGray(*gray.record_, record_->pixels, record_->width, record_->height, record_->bytesPerPixel, out);
  }
  return gray;
}

}  // namespace Calder
