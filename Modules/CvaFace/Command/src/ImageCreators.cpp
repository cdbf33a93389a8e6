#include "Command/ImageCreators.h"

#include "Command/CommandData.h"
#include "Command/ImageStruct.h"
#include "Command/CommandError.h"

#include "CvaImage/ByteImage.h"
#include "CvaImage/IOImage.h"

#include "core/Notification.h"
#include "core/StringUtils.h"

#include <memory>
#include <vector>

namespace kqcmd {
namespace {
constexpr const char* revisionC = "$Revision: 1.4 $";

}  // namespace

void CreateImage::init(const char** attributesA) {
  std::string error;
  for (const char** a = attributesA; a != nullptr && a[0] != nullptr; a += 2) {
    const std::string name = a[0];
    if (a[1] == nullptr) continue;
    if (name == "imageId") {
      imageIdM = a[1];
    } else if (name == "width") {
      widthM = dataM->stringToInt(a[1], error);
    } else if (name == "height") {
      heightM = dataM->stringToInt(a[1], error);
    } else if (name == "grayValue") {
      grayValueM = dataM->stringToInt(a[1], error);
      if (grayValueM != -1 && (grayValueM < 0 || grayValueM > 255)) error += "\tgrayValue invalid\n";
    } else if (name == "type") {
      typeM = a[1];
    } else {
      error += "\tunknown parameter: " + name + "\n";
    }
  }
  if (imageIdM.empty()) error += "\timageId unspecified.\n";
  if (typeM.empty()) {
    error += "\ttype unspecified (gray,rgb).\n";
  } else if (typeM != "rgb" && typeM != "gray") {
    error += "\tunknown type: " + typeM + "\nuse 'gray' or 'rgb'";
  }
  // A size of 0 or below has no image.
  if (widthM <= 0) error += "\twidth " + std::to_string(widthM) + " invalid (must be > 0).\n";
  if (heightM <= 0) error += "\theight " + std::to_string(heightM) + " invalid (must be > 0).\n";
  if (!error.empty()) dataM->addErrorString("CreateImage::init()\n\terr msg:\n" + error);
}

float CreateImage::execute() {
  try {
    int sequence = wtimg::channelSequenceGray;
    if (typeM == "rgb") {
      sequence = wtimg::channelSequenceRgb;
    } else if (typeM != "gray") {
      throwError("unknown type: " + typeM + "\nuse 'gray' or 'rgb'\n", revisionC);
    }
    if (widthM <= 0 || heightM <= 0) {
      throwError("image size " + std::to_string(widthM) + " x " + std::to_string(heightM) + " invalid", revisionC);
    }
    std::unique_ptr<wtimg::Image> image;
    if (grayValueM == -1) {
      image = std::make_unique<wtimg::ByteImage>(unsigned(widthM), unsigned(heightM), sequence, ~std::uint64_t(0),
                                                 nullptr, wtimg::unitNone, 0, 0);
    } else {
      const std::size_t channels = sequence == wtimg::channelSequenceGray ? 1 : 3;
      const std::vector<std::uint8_t> bytes(std::size_t(widthM) * std::size_t(heightM) * channels,
                                            std::uint8_t(grayValueM));
      image = std::make_unique<wtimg::ByteImage>(unsigned(widthM), unsigned(heightM), sequence, 0, bytes.data(),
                                                 wtimg::unitNone, 0, 0);
    }
    dataM->addImage(imageIdM, image.get(), nullptr, nullptr, 0, 0);
    image.release();
  } catch (const kqxcp::Exception& e) {
    throwError("kqxcp caught!\n" + detail::fullText(e), revisionC);
  } catch (...) {
    throwError("unknown exc caught!\n", revisionC);
  }
  return 1.0f;
}

void CreateImage::destroy(const char** attributesA) {
  for (const char** a = attributesA; a != nullptr && a[0] != nullptr; a += 2) {
    if (std::string(a[0]) == "imageId" && a[1] != nullptr) dataM->destroyImage(a[1]);
  }
}

void CreateImageFromFile::init(const char** attributesA) {
  std::string error;
  for (const char** a = attributesA; a != nullptr && a[0] != nullptr; a += 2) {
    const std::string name = a[0];
    if (a[1] == nullptr) continue;
    if (name == "imageId") {
      imageIdM = a[1];
    } else if (name == "byFilename") {
      byFilenameM = dataM->stringToPath(a[1], error);
    } else if (name == "byImageId") {
      byImageIdM = a[1];
    } else if (name == "fileExtension") {
      fileExtensionM = a[1];
    } else if (name == "path") {
      pathM = dataM->stringToPath(a[1], error);
    } else {
      error += "\tunknown parameter: " + name + "\n";
    }
  }
  if (imageIdM.empty()) error += "\timageId unspecified.\n";
  if (!byFilenameM.empty() && !byImageIdM.empty()) {
    error += "\tOnly one of the attributes 'byImageId','byFileNameM' allowed.\n";
  } else if (byFilenameM.empty() && byImageIdM.empty()) {
    error += "\tOne of the attributes 'byImageId','byFileNameM' needed.\n";
  }
  if (!byImageIdM.empty()) {
    if (fileExtensionM.empty()) error += "\tfileExtension unspecified.\n";
    if (pathM.empty()) error += "\tpath unspecified.\n";
  }
  if (!error.empty()) dataM->addErrorString("CreateImageFromFile::init(...)\n\terror message    :\n" + error);
}

float CreateImageFromFile::execute() {
  // The function name callers and logs know, also where a helper throws.
  constexpr const char* functionC = "kqcmd::CreateImageFromFile::execute";
  const auto head = [this] {
    return "\nCreateImageFromFile::execute() : \nimageId  : " + imageIdM + "\nfileName : " + byFilenameM;
  };
  try {
    if (!byImageIdM.empty()) {
      const ImageStruct* holder = dataM->getImageMapById(byImageIdM);
      std::string name = holder->imageName();
      if (name.empty()) {
        char digits[24];
        name = kqutl::ui64toa(holder->imageId(), digits);
      }
      byFilenameM = pathM + "/" + dataM->removeFileExtension(dataM->removePath(name)) + fileExtensionM;
    }
    std::unique_ptr<wtimg::Image> image(kqioi::IOImageFactory::createFromFile(byFilenameM));
    dataM->addImage(imageIdM, image.get(), nullptr, nullptr, 0, 0);
    image.release();
  } catch (const kqxcp::IOException& e) {
    const std::string text = head() + "\n\nkqxcp::IOException caught!\n\n" + detail::fullText(e);
    kqntc::error << text << kqntc::notify;
    throwIOError(text, revisionC, {.function = functionC});
  } catch (const kqioi::ImageIOException& e) {
    // The image library's reading failures are this system's IO failures.
    const std::string text = head() + "\n\nkqxcp::IOException caught!\n\n" + e.what();
    kqntc::error << text << kqntc::notify;
    throwIOError(text, revisionC, {.function = functionC});
  } catch (const kqxcp::Exception& e) {
    throwError(head() + "\n\nkqxcp::Exception caught!\n\n" + detail::fullText(e), revisionC);
  } catch (...) {
    throwError(head() + "\n\nunknown exception caught!\n", revisionC);
  }
  return 1.0f;
}

}  // namespace kqcmd
