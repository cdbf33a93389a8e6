#include "VtkUtil/ExportImage.h"

#include "VtkSupport.h"

#include "CvaImage/ByteImage.h"

#include <vtkAlgorithmOutput.h>
#include <vtkImageData.h>
#include <vtkImageExport.h>
#include <vtkImageFlip.h>
#include <vtkType.h>

#include <memory>
#include <string>

namespace kqvut {

namespace {

constexpr const char* revisionC = "$Revision: 1.8 $";

[[noreturn]] void exportFailure(const std::string& messageA,
                                std::source_location whereA = std::source_location::current()) {
  detail::raiseLogged("ExportImage::updateImage:\n" + messageA, revisionC, whereA);
}

}  // namespace

ExportImage::ExportImage() : exporterM(vtkImageExport::New()), flipM(vtkImageFlip::New()) {
  exporterM->ImageLowerLeftOn();
  flipM->SetFilteredAxis(1);
  exporterM->SetInputConnection(flipM->GetOutputPort());
}

ExportImage::~ExportImage() {
  exporterM->SetInputConnection(nullptr);
  exporterM->Delete();
  flipM->Delete();
}

void ExportImage::SetInput(vtkImageData* dataA) {
  if (dataA == nullptr)
    flipM->RemoveAllInputConnections(0);
  else
    flipM->SetInputData(dataA);
}

void ExportImage::SetInputConnection(vtkAlgorithmOutput* portA) { flipM->SetInputConnection(portA); }

void ExportImage::UpdateImage(wtimg::Image& imageA) {
  if (flipM->GetNumberOfInputConnections(0) == 0) exportFailure("no vtk image to export");
  if (imageA.type() != wtimg::byteImage)
    exportFailure("only byte images can be filled, not image type " + std::to_string(int(imageA.type())));
  exporterM->Update();
  const int* extent = exporterM->GetDataExtent();
  if (extent[5] != extent[4]) exportFailure("Can't convert vtk data type to 2d images");
  const int components = exporterM->GetDataNumberOfScalarComponents();
  if (components != 1 && components != 3) exportFailure("vtk image must either have 1 or 3 channels");
  const long width = long(extent[1]) - extent[0] + 1, height = long(extent[3]) - extent[2] + 1;
  if (width <= 0 || height <= 0) exportFailure("the vtk image is empty");
  imageA.reallocate(unsigned(width), unsigned(height), unsigned(components),
                    components == 1 ? wtimg::channelSequenceGray : wtimg::channelSequenceRgb, wtimg::dataOrderPixel);
  if (exporterM->GetDataScalarType() != VTK_UNSIGNED_CHAR) exportFailure("Can't convert vtk data type to unsigned char");
  if (std::size_t(exporterM->GetDataMemorySize()) != imageA.byteCount())
    exportFailure("the vtk image holds " + std::to_string(exporterM->GetDataMemorySize()) + " bytes, not " +
                  std::to_string(imageA.byteCount()));
  exporterM->Export(imageA.bytePixelPtr());
}

wtimg::Image* ExportImage::UpdateImage() {
  auto image = std::make_unique<wtimg::ByteImage>(1, 1, 0, 0, nullptr, wtimg::unitNone, 0, 0);
  UpdateImage(*image);
  return image.release();
}

}  // namespace kqvut
