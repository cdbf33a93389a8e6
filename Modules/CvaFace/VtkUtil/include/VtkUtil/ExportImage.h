// Copies the output of a VTK image pipeline (1 or 3 unsigned 8-bit
// components, one slice) into a framework byte image, top row first.
// Failures are written to the error channel and thrown as kqxcp::Exception.
// One pipeline, one thread at a time; not copyable.
#pragma once

class vtkAlgorithmOutput;
class vtkImageData;
class vtkImageExport;
class vtkImageFlip;

namespace wtimg {
class Image;
}

namespace kqvut {

class ExportImage {
public:
  ExportImage();
  ExportImage(const ExportImage&) = delete;
  ExportImage& operator=(const ExportImage&) = delete;
  ~ExportImage();

  // Data taken as it is (the caller updates it); null detaches.
  void SetInput(vtkImageData* dataA);
  // A filter's output, updated on every export; null detaches.
  void SetInputConnection(vtkAlgorithmOutput* portA);
  // Only byte images (type code 0) are filled; others are refused untouched.
  // A scalar type other than unsigned 8-bit fails after the reallocation.
  void UpdateImage(wtimg::Image& imageA);
  // A new grey or RGB byte image owned by the caller.
  wtimg::Image* UpdateImage();

private:
  vtkImageExport* exporterM;
  vtkImageFlip* flipM;
};

}  // namespace kqvut
