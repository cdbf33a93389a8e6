// The registry of named objects of one face engine: images, graphs,
// matrices, feature objects, model-fitting engines, values, external
// parameters and buffers, each kind in its own table keyed by id. The
// registry owns what is added by pointer (deleting it with the deleter that
// came with it) except const images and the caller's quality result, bit
// strings and log data. It also resolves attribute values, collects the
// errors of a parse and holds two pieces of face geometry.
//
// Not safe for concurrent use: all users of one registry (the parsers of its
// engine id, their commands and the outside callers) serialise their access.
#pragma once

#include "Command/Owned.h"
#include "core/Observable.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace wtimg {
class Image;
class Roi;
class FacialFeaturePoints;
template <class T>
struct Point2DT;
}  // namespace wtimg
namespace kqutl {
class FilePath;
}
namespace kqegm {
class MinimalGraph;
class Graph;
class EGMatch;
class EGMatchConstraint;
class SubspaceTransform;
class FaceClassifier;
class PromatSelector;
class PromatNormalization;
class EyeFinder;
class VultanQcheck;
class VultanQcheckResult;
class DepthImage;
class SharedBuffer;
class ImageQualityCheckBitString;
class ImageQualityCheckLogData;
}  // namespace kqegm
namespace kqfea {
class Transform;
class FeatureImage;
}  // namespace kqfea
namespace kqipp {
class CepstrumSymmetryDerotation;
}
namespace wtmtx {
class Matrix;
}
namespace kqvut {
class Renderer;
class Points;
}  // namespace kqvut
namespace wtilm {
class ILMatch;
class ILMatch3d;
}  // namespace wtilm

namespace kqcmd {

class ImageStruct;

// The three factors that turn eye positions into a face region, in eye
// distances: margin beside each eye, height above the eye line, height.
struct faceDataToRoiFactor {
  float fLeft = 0.0f;
  float fTop = 0.0f;
  float fHeight = 0.0f;
};

class CommandData : public kqutl::Observable {
public:
  static const char* const versionS;

  // A float array; the registry frees values (new[]) and the record.
  struct FeatureArray {
    float* values = nullptr;
    std::uint32_t size = 0;
  };

  CommandData();
  ~CommandData() override;
  CommandData(const CommandData&) = delete;
  CommandData& operator=(const CommandData&) = delete;

  // Graphs.
  void addGraph(const std::string& idA, Owned<kqegm::MinimalGraph> graphA);
  void addMinimalGraph(const std::string& idA, Owned<kqegm::MinimalGraph> graphA);
  kqegm::Graph* getGraphById(const std::string& idA);
  kqegm::MinimalGraph* getMinimalGraphById(const std::string& idA);
  void destroyGraph(const std::string& idA);

  // Images. Null texts give empty ones. A null image is refused and leaves
  // the registered entry as it was.
  void addImage(const std::string& idA, const wtimg::Image* imageA, const char* nameA, const char* setA,
                std::uint64_t personIdA, std::uint32_t fileSizeA);
  void addImage(const std::string& idA, wtimg::Image* imageA, const char* nameA, const char* setA,
                std::uint64_t personIdA, std::uint32_t fileSizeA);
  void addConstImageStruct(const std::string& idA, const ImageStruct& holderA);
  wtimg::Image* getImageById(const std::string& idA);
  const wtimg::Image* getConstImageById(const std::string& idA);
  ImageStruct* getImageMapById(const std::string& idA);
  const ImageStruct* getConstImageMapById(const std::string& idA);
  std::string getImageNameById(const std::string& idA);
  std::string getImageSetById(const std::string& idA);
  std::uint32_t getImageFileSizeById(const std::string& idA);
  void destroyImage(const std::string& idA);
  // Removes the entry without deleting an owned image.
  void unregisterImage(const std::string& idA);

  // The pointer kinds: add replaces (deleting the old object unless it is the
  // same), get throws for an id not registered, destroy ignores such ids.
#define KQCMD_POINTER_KIND(Type, Add, Get, Destroy)       \
  void Add(const std::string& idA, Owned<Type> objectA); \
  Type* Get(const std::string& idA) const;                \
  void Destroy(const std::string& idA);
  KQCMD_POINTER_KIND(kqfea::Transform, addTransform, getTransformById, destroyTransform)
  KQCMD_POINTER_KIND(kqfea::FeatureImage, addFeatureImage, getFeatureImageById, destroyFeatureImage)
  KQCMD_POINTER_KIND(kqegm::SubspaceTransform, addSubspace, getSubspaceById, destroySubspace)
  KQCMD_POINTER_KIND(wtimg::Roi, addRoi, getRoiById, destroyRoi)
  KQCMD_POINTER_KIND(kqegm::EGMatchConstraint, addMatchConstraint, getMatchConstraintById, destroyMatchConstraint)
  KQCMD_POINTER_KIND(kqipp::CepstrumSymmetryDerotation, addDerotation, getDerotationById, destroyDerotation)
  KQCMD_POINTER_KIND(wtmtx::Matrix, addMatrix, getMatrixById, destroyMatrix)
  KQCMD_POINTER_KIND(kqvut::Renderer, addRenderer, getRendererById, destroyRenderer)
  KQCMD_POINTER_KIND(kqvut::Points, addDepthModel, getDepthModelById, destroyDepthModel)
  KQCMD_POINTER_KIND(wtimg::FacialFeaturePoints, addFacialFeaturePoints, getFacialFeaturePointsById,
                     destroyFacialFeaturePoints)
  KQCMD_POINTER_KIND(kqegm::FaceClassifier, addFaceClassifier, getFaceClassifierById, destroyFaceClassifier)
  KQCMD_POINTER_KIND(kqegm::PromatSelector, addPromatSelector, getPromatSelectorById, destroyPromatSelector)
  KQCMD_POINTER_KIND(kqegm::PromatNormalization, addPromatNormalization, getPromatNormalizationById,
                     destroyPromatNormalization)
  KQCMD_POINTER_KIND(kqegm::EyeFinder, addEyeFinder, getEyeFinderById, destroyEyeFinder)
  // An empty id means "DefaultQcheckObjectId".
  KQCMD_POINTER_KIND(kqegm::VultanQcheck, addQcheck, getQcheckById, destroyQcheck)
  KQCMD_POINTER_KIND(kqegm::DepthImage, addDepthImage, getDepthImageById, destroyDepthImage)
  KQCMD_POINTER_KIND(FeatureArray, addFeatureArray, getFeatureArrayById, destroyFeatureArray)
#undef KQCMD_POINTER_KIND

  // Values.
  // Throws when the name holds a different value (which stays).
  void addExternalParameter(const std::string& nameA, const std::string& valueA);
  std::string getExternalParameter(const std::string& nameA) const;
  void destroyExternalParameter(const std::string& nameA);
  void addFloat(const std::string& idA, double valueA);
  float getFloatById(const std::string& idA) const;
  void destroyFloat(const std::string& idA);
  void addBool(const std::string& idA, bool valueA);
  bool getBoolById(const std::string& idA) const;
  void destroyBool(const std::string& idA);
  void addBuffer(const std::string& idA, const std::string& bytesA);
  const std::string& getBufferById(const std::string& idA) const;
  void destroyBuffer(const std::string& idA);

  // Model-fitting engine sets, owned from here on (a registered set under
  // the id is destroyed first, whatever it holds).
  void addIlmCmd(const std::string& idA, std::vector<Owned<wtilm::ILMatch>> enginesA);
  const std::vector<wtilm::ILMatch*>& getIlmCmdById(const std::string& idA) const;
  void destroyIlmCmd(const std::string& idA);
  void addIlm3dCmd(const std::string& idA, std::vector<Owned<wtilm::ILMatch3d>> enginesA);
  const std::vector<wtilm::ILMatch3d*>& getIlm3dCmdById(const std::string& idA) const;
  void destroyIlm3dCmd(const std::string& idA);

  // Destroys the script objects; keeps values, external parameters, feature
  // arrays, required files, factors, result path, buffer and quality slots.
  void reset();

  // Throw "... not available" when the face module did not register them.
  kqegm::EGMatch* getMatch() const;
  kqegm::SharedBuffer* getSharedBuffer() const;
  kqutl::FilePath* getResultPath() const { return resultPathM.get(); }
  // The folder a saving command's "path" names, ending with "/": an absolute
  // path as it stands, a relative one below the result folder (the working
  // folder when no result folder was set).
  std::string savingFolder(const std::string& pathA) const;

  // Attribute values: "$NAME" environment, "@name" external parameter or
  // float, "#name" float, anything else literal. Throws for an empty text
  // and for what is not found.
  std::string checkEnvironment(const std::string& textA) const;
  [[nodiscard]] bool stringToBool(const char* textA, std::string& errorA) const;
  [[nodiscard]] int stringToInt(const char* textA, std::string& errorA) const;
  [[nodiscard]] float stringToFloat(const char* textA, std::string& errorA) const;
  [[nodiscard]] double stringToDouble(const char* textA, std::string& errorA) const;
  // Normalised with a trailing separator, which is then removed; "" gives "".
  [[nodiscard]] std::string stringToPath(const char* textA, std::string& errorA) const;
  std::string removePath(const std::string& pathA) const;
  std::string removeFileExtension(const std::string& pathA) const;

  // Error collection of a parse.
  void addErrorString(const std::string& messageA);
  std::uint32_t nErrors() const { return errorCountM; }
  const std::string& getErrorString() const { return errorTextM; }
  void clearErrorString();

  void addToRequiredFiles(const std::string& pathA) { requiredFilesM.push_back(pathA); }
  const std::vector<std::string>& requiredFiles() const { return requiredFilesM; }

  // The caller's quality objects (never deleted here).
  void setVultanQcheckResult(kqegm::VultanQcheckResult* resultA) { qualityResultM = resultA; }
  kqegm::VultanQcheckResult* getVultanQcheckResult() const { return qualityResultM; }
  // The result's quality; -1 without a result.
  float quality() const;
  void setTokenImageQualityChecksAppliedBitString(kqegm::ImageQualityCheckBitString* bitsA) { tokenAppliedM = bitsA; }
  kqegm::ImageQualityCheckBitString* getTokenImageQualityChecksAppliedBitString() const { return tokenAppliedM; }
  void setTokenImageQualityChecksPassedBitString(kqegm::ImageQualityCheckBitString* bitsA) { tokenPassedM = bitsA; }
  kqegm::ImageQualityCheckBitString* getTokenImageQualityChecksPassedBitString() const { return tokenPassedM; }
  void setFullFrontalImageQualityChecksAppliedBitString(kqegm::ImageQualityCheckBitString* bitsA) {
    fullFrontalAppliedM = bitsA;
  }
  kqegm::ImageQualityCheckBitString* getFullFrontalImageQualityChecksAppliedBitString() const {
    return fullFrontalAppliedM;
  }
  void setFullFrontalImageQualityChecksPassedBitString(kqegm::ImageQualityCheckBitString* bitsA) {
    fullFrontalPassedM = bitsA;
  }
  kqegm::ImageQualityCheckBitString* getFullFrontalImageQualityChecksPassedBitString() const {
    return fullFrontalPassedM;
  }
  void setTokenImageQualityCheckLogData(kqegm::ImageQualityCheckLogData* dataA) { tokenLogM = dataA; }
  kqegm::ImageQualityCheckLogData* getTokenImageQualityCheckLogData() const { return tokenLogM; }
  void setFullFrontalImageQualityCheckLogData(kqegm::ImageQualityCheckLogData* dataA) { fullFrontalLogM = dataA; }
  kqegm::ImageQualityCheckLogData* getFullFrontalImageQualityCheckLogData() const { return fullFrontalLogM; }

  // Regions, images, points and graphs, one block each, for diagnosis.
  std::string debugListRegistedObjects() const;

  // Face geometry.
  void setFaceDataToRoiFactor(faceDataToRoiFactor factorsA) { factorsM = factorsA; }
  faceDataToRoiFactor getFaceDataToRoiFactor() const { return factorsM; }
  // Any face type with leftEye() and rightEye() as integer points.
  template <class FaceData>
  auto calculateRoiFromFaceData(const FaceData& faceA) const {
    return calculateRoiFromEyes(faceA.leftEye(), faceA.rightEye());
  }
  wtimg::Roi calculateRoiFromEyes(const wtimg::Point2DT<int>& leftEyeA, const wtimg::Point2DT<int>& rightEyeA) const;
  // The convex hull of the graph's nodes walked clockwise from the top-most
  // node, each point clamped into [0, W] x [0, H] of the graph's image.
  std::vector<wtimg::Point2DT<int>> getClipNodesByGraphId(const std::string& idA);
  // The hull walk's node indices, ending with the start node.
  static std::vector<int> calculateClipNodesIdx(const std::vector<wtimg::Point2DT<int>>& nodesA);
  static double relAngle(int vxA, int vyA, int axA, int ayA, int bxA, int byA);

private:
  struct Slots;

  void warnReplace(const std::string& textA, bool alwaysA = false) const;
  void destroyAllObjects();

  std::string errorTextM;
  std::uint32_t errorCountM = 0;
  std::uint32_t warningLevelM = 8;
  std::unique_ptr<Slots> slotsM;
  std::unique_ptr<kqutl::FilePath> resultPathM;
  kqegm::VultanQcheckResult* qualityResultM = nullptr;
  std::vector<std::string> requiredFilesM;
  faceDataToRoiFactor factorsM;
  kqegm::ImageQualityCheckBitString* tokenAppliedM = nullptr;
  kqegm::ImageQualityCheckBitString* tokenPassedM = nullptr;
  kqegm::ImageQualityCheckBitString* fullFrontalAppliedM = nullptr;
  kqegm::ImageQualityCheckBitString* fullFrontalPassedM = nullptr;
  kqegm::ImageQualityCheckLogData* fullFrontalLogM = nullptr;
  kqegm::ImageQualityCheckLogData* tokenLogM = nullptr;
};

}  // namespace kqcmd
