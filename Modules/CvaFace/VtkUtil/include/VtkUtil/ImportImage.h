// Presents a framework image as a VTK image source: the image flipped so
// that VTK's row 0 is the image's bottom row. The importer reads the image's
// pixel memory in place, so the image must outlive every use of the output.
// Copies share the importer and the flip (VTK reference counts). Failures
// throw kqxcp::Exception. One pipeline, one thread at a time.
#pragma once

class vtkAlgorithmOutput;
class vtkImageData;
class vtkImageFlip;
class vtkImageImport;

namespace wtimg {
class Image;
}

namespace kqvut {

class ImportImage {
public:
  static const char* const versionS;

  // flagA is kept and not consulted.
  explicit ImportImage(bool flagA = true);
  ImportImage(const ImportImage& otherA);
  ImportImage& operator=(const ImportImage& otherA);
  ~ImportImage();

  // Byte and colour images (8-bit samples) are taken; an image of any other
  // type code is refused and the previous input stays.
  void SetInput(const wtimg::Image& imageA);
  // The same object for the importer's lifetime.
  vtkImageData* GetOutput();
  vtkAlgorithmOutput* GetOutputPort();

private:
  vtkImageImport* importerM;
  vtkImageFlip* flipM;
  bool flagM;
};

}  // namespace kqvut
