// The face template generator: turns one located face (a face descriptor)
// into template blocks of the configured face algorithms, all at once or
// none, each block carrying the face metadata. Graph-based algorithms and
// the illumination-model step run as named sections of the face command
// script; LFA, STA, VFA and pyramid HGM templates come from their engines.
// init throws one kqxcp::Exception "Failed to initialize Template
// Generation." + cause; createFaceTemplate and exportToVersion throw
// kqxcp::Exception (code -1). One thread at a time uses a generator and the
// objects that share its engine id (one registry of named objects).
#pragma once

#include "framework/TemplateCreationMode.h"
#include "framework/TemplateGenerator_Base.h"

#include "core/KQtypes.h"

#include <memory>
#include <string>
#include <vector>

namespace kqcmd {
class CommandParser;
class CommandData;
}  // namespace kqcmd
namespace kqegm {
class LFAEngine;
class STAEngine;
class VFAEngine;
}  // namespace kqegm
namespace RD {
class FaceHGM;
}
namespace wtidy {
class IdRecordImp;
class TemplateImp;
class Simmatwhitening;
class StageMatchEngine_Base;
}  // namespace wtidy

namespace wtcva {

class FaceDescriptor;

class TemplateGenerator : public TemplateGenerator_Base {
public:
  // Settings of the aligned face image generation, read by the script as
  // external parameters.
  enum FaceTemplateCreationParameter : int {
    dstImageWidthC = 1,
    dstImageHeightC,
    distanceAccuracyC,
    zAccuracyC,
    inpaintingRadiusC,
    dilationWidthC,
    shapeScaleFactorC,
    shapeXShiftC,
    shapeYShiftC,
    poseAnglesC,
    poseNamesC,
    inpaintingMethodC,
  };

  static const char* const textureImageIdS;  // "inputTextureImage"
  static const char* const shapeImageIdS;    // "inputShapeImage"

  TemplateGenerator();
  TemplateGenerator(const TemplateGenerator&) = delete;
  TemplateGenerator& operator=(const TemplateGenerator&) = delete;
  ~TemplateGenerator() override;

  // Reads the configuration, fills the algorithm map (algorithmsA when not
  // null and countA > 0, else the configured defaults unless modeA is 4) and
  // creates the engines those algorithms need. A second call releases the
  // engines of the first. faceParameterA > 0 sets the script's shape scale
  // factor to faceParameterA x 6.352375 (six significant digits).
  void init(const char* customInitKeyA, KQuint64 engineIdA, TemplateCreationMode modeA,
            const wtidy::Algorithm* algorithmsA, unsigned countA, float faceParameterA);

  // REQUIRES for both: a successful init; otherwise "Object is not
  // Initialized" (11001).
  // Adds the blocks of requestedA (empty: every algorithm of the map) to
  // idRecordA as one template of the descriptor's sample, and writes the
  // illumination-model results into descriptorA. On failure no block
  // reaches the record; the registry's input images are removed.
  void createFaceTemplate(FaceDescriptor& descriptorA, wtidy::IdRecordImp& idRecordA,
                          const wtidy::AlgorithmMap& requestedA);

  // The template in record layout version 1 (every block not symmetric), as
  // a new[] buffer the caller deletes with delete[].
  void exportToVersion(const wtidy::TemplateImp& templateA, int versionA, KQuint8*& bufferA, int& sizeA);

  void enableSireIlmImageCreation(bool enableA) { sireIlmImageCreationM = enableA; }
  bool sireIlmImageCreation() const { return sireIlmImageCreationM; }
  bool lfaUsesIlmEyepos() const { return lfaUsesIlmEyeposM; }
  // The command engine's registry; null without a command engine.
  kqcmd::CommandData* commandData() const { return commandDataPtrM; }

  // The external parameter's name; the empty name for values outside 1..12.
  static std::string parameterName(FaceTemplateCreationParameter parameterA);

protected:
  // REQUIRES: a command engine (init with a script algorithm or the
  // illumination-model switch); otherwise "Object is not Initialized" (11001).
  void setParameter(FaceTemplateCreationParameter parameterA, const std::string& valueA);
  std::string getParameter(FaceTemplateCreationParameter parameterA) const;

private:
  class Creation;

  void releaseEngines();
  void setUpEngines(KQuint64 engineIdA, const std::string& scriptA, float faceParameterA);
  void setUpCommandEngine(KQuint64 engineIdA, const std::string& scriptA, float faceParameterA);
  void setUpSimmatwhitening();
  void setUpHgmSections();
  void setUpPyramidEngines();
  void setUpSubspaceEngines();
  void runSection(const char* nameA);
  kqcmd::CommandData& registry(const char* functionA) const;

  bool initializedM = false;  // the last init succeeded
  // Why the hgm projection matrices did not load at set-up; empty when they did.
  std::string hgmPromatsMissingM;
  bool lfaUsesIlmEyeposM = true;
  bool sireIlmImageCreationM = false;
  std::unique_ptr<kqegm::LFAEngine> lfaEnginePtrM;
  std::unique_ptr<kqegm::LFAEngine> lfaLowResEnginePtrM;
  std::unique_ptr<kqegm::LFAEngine> lfaIlmEnginePtrM;
  std::unique_ptr<kqegm::STAEngine> staEnginePtrM;
  std::unique_ptr<kqegm::VFAEngine> vfaEnginePtrM;
  std::unique_ptr<kqegm::VFAEngine> vfa2EnginePtrM;
  std::unique_ptr<kqegm::VFAEngine> vfa3EnginePtrM;
  std::unique_ptr<kqcmd::CommandParser> commandParserPtrM;
  kqcmd::CommandData* commandDataPtrM = nullptr;  // the parser's registry
  std::unique_ptr<RD::FaceHGM> hgmPyrBitEnginePtrM;
  std::unique_ptr<RD::FaceHGM> hgmPyrEnginePtrM;
  std::unique_ptr<wtidy::Simmatwhitening> simmatwhiteningPtrM;
  std::vector<std::unique_ptr<wtidy::StageMatchEngine_Base>> smwStageEnginesM;
};

}  // namespace wtcva
