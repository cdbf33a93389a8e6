#include "VtkUtil/ImportImage.h"

#include "VtkSupport.h"

#include "CvaImage/Image.h"

#include <vtkAlgorithmOutput.h>
#include <vtkImageData.h>
#include <vtkImageFlip.h>
#include <vtkImageImport.h>
#include <vtkType.h>

#include <string>

namespace kqvut {

namespace {
constexpr const char* revisionC = "$Revision: 1.6 $";
}  // namespace

const char* const ImportImage::versionS = revisionC;

ImportImage::ImportImage(bool flagA) : importerM(vtkImageImport::New()), flipM(vtkImageFlip::New()), flagM(flagA) {
  flipM->SetInputConnection(importerM->GetOutputPort());
  flipM->SetFilteredAxis(1);
}

ImportImage::ImportImage(const ImportImage& otherA)
    : importerM(otherA.importerM), flipM(otherA.flipM), flagM(otherA.flagM) {
  importerM->Register(nullptr);
  flipM->Register(nullptr);
}

ImportImage& ImportImage::operator=(const ImportImage& otherA) {
  if (this == &otherA) return *this;
  otherA.importerM->Register(nullptr);
  otherA.flipM->Register(nullptr);
  importerM->Delete();
  flipM->Delete();
  importerM = otherA.importerM;
  flipM = otherA.flipM;
  flagM = otherA.flagM;
  return *this;
}

ImportImage::~ImportImage() {
  flipM->Delete();
  importerM->Delete();
}

void ImportImage::SetInput(const wtimg::Image& imageA) {
  // Every image type of the image library holds 8-bit samples.
  const int code = imageA.type();
  if (code != wtimg::byteImage && code != wtimg::colorImage)
    detail::raise("ImportImage::SetInput: unknown image type code " + std::to_string(code), revisionC);
  if (imageA.width() == 0 || imageA.height() == 0 || imageA.padded() ||
      imageA.byteCount() < std::size_t(imageA.width()) * imageA.height() * imageA.channelsPerPixel())
    detail::raise("ImportImage::SetInput: an unpadded image of at least 1 x 1 pixels is needed, not " +
                      std::to_string(imageA.width()) + " x " + std::to_string(imageA.height()), revisionC);
  importerM->SetNumberOfScalarComponents(int(imageA.channelsPerPixel()));
  importerM->SetWholeExtent(0, int(imageA.width()) - 1, 0, int(imageA.height()) - 1, 0, 0);
  importerM->SetDataExtentToWholeExtent();
  importerM->SetDataScalarType(VTK_UNSIGNED_CHAR);
  // Read in place; the importer never frees the image's memory.
  importerM->SetImportVoidPointer(const_cast<std::uint8_t*>(imageA.bytePixelPtr()), 1);
  importerM->Modified();
  flipM->Update();
}

vtkImageData* ImportImage::GetOutput() { return flipM->GetOutput(); }

vtkAlgorithmOutput* ImportImage::GetOutputPort() { return flipM->GetOutputPort(); }

}  // namespace kqvut
