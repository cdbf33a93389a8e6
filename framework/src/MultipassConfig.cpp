#include "framework/MultipassConfig.h"

#include "FrameworkError.h"
#include "core/StringUtils.h"
#include "framework/DomXmlParser.h"

#include <xercesc/dom/DOM.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLString.hpp>

#include <cstdlib>
#include <ostream>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
// The name callers and logs know for the operation its helpers throw for.
constexpr const char* readFunctionC = "wtcva::MultipassConfig::read";
constexpr unsigned configErrorCodeC = static_cast<unsigned>(-1);

using wtcva::MultipassConfig;
using wtidy::Types;

using kqutl::DomXmlParser;

// An element's attribute; present tells whether it exists at all.
std::string configAttribute(const xercesc::DOMElement& elementA, const char* nameA, bool& presentA) {
  XMLCh* name = xercesc::XMLString::transcode(nameA);
  const xercesc::DOMAttr* node = elementA.getAttributeNode(name);
  xercesc::XMLString::release(&name);
  presentA = node != nullptr;
  return presentA ? DomXmlParser::narrow(node->getValue()) : std::string();
}

template <class T, class Parse>
std::vector<T> parseList(const std::string& textA, Parse parseA) {
  std::vector<T> values;
  for (const std::string& part : kqutl::separateString(textA, ",")) values.push_back(parseA(part.c_str()));
  return values;
}

// Reads the attributes of one stage element; names of missing ones go to missingA.
class StageReader {
 public:
  StageReader(const xercesc::DOMElement& elementA, std::string& missingA) : elementM(elementA), missingM(missingA) {}

  // The attribute's text, or null with its name added to the missing list.
  bool text(const char* nameA, std::string& valueA) {
    bool present = false;
    valueA = configAttribute(elementM, nameA, present);
    if (!present) missingM += std::string(nameA) + " ";
    return present;
  }
  void flag(const char* nameA, bool& valueA) {
    std::string value;
    if (text(nameA, value)) valueA = value == "true";
  }
  // Refuses an empty list: a stage value needs a first element.
  template <class T, class Parse>
  void list(const char* nameA, T& firstA, std::vector<T>& valuesA, Parse parseA) {
    std::string value;
    if (!text(nameA, value)) return;
    valuesA = parseList<T>(value, parseA);
    if (valuesA.empty()) {
      missingM += std::string("empty ") + nameA + " ";
      return;
    }
    firstA = valuesA.front();
  }

 private:
  const xercesc::DOMElement& elementM;
  std::string& missingM;
};

MultipassConfig::Matchmode readStage(const xercesc::DOMElement& elementA, std::string& missingA) {
  MultipassConfig::Matchmode stage;
  StageReader reader(elementA, missingA);
  std::string value;
  if (reader.text("modality", value)) {
    stage.modality = Types::text2Modality(value.c_str());
    if (stage.modality == wtidy::unknownModality) missingA += "unknown modality";
  }
  if (reader.text("instance", value)) stage.instance = Types::text2Instance(value.c_str());
  if (reader.text("algorithm", value)) {
    stage.algorithm = Types::text2Algorithm(value.c_str());
    if (stage.algorithm == wtidy::unknownAlgorithm) missingA += "unknown algorithm";
  }
  reader.flag("filterScore", stage.filterScore);
  if (reader.text("globalWeight", value)) stage.globalWeight = static_cast<float>(std::atof(value.c_str()));
  const auto toUnsigned = [](const char* textA) { return static_cast<KQuint32>(std::atoi(textA)); };
  const auto toFloat = [](const char* textA) { return static_cast<float>(std::atof(textA)); };
  reader.list("resultLengthMax", stage.resultLengthMax, stage.resultLengthMaxList, toUnsigned);
  reader.list("resultLengthMin", stage.resultLengthMin, stage.resultLengthMinList, toUnsigned);
  if (reader.text("nThreads", value)) stage.nThreads = static_cast<float>(std::atoi(value.c_str()));
  reader.list("resultLengthLocalPercent", stage.resultLengthLocalPercent, stage.resultLengthLocalPercentList, toFloat);
  reader.list("resultLengthGlobalPercent", stage.resultLengthGlobalPercent, stage.resultLengthGlobalPercentList,
              toFloat);
  reader.flag("useNormalization", stage.useNormalization);
  reader.flag("isRequired", stage.isRequired);
  return stage;
}

void readCommon(const xercesc::DOMElement& elementA, KQint32& processingA) {
  if (elementA.getAttributes()->getLength() == 0) return;
  bool present = false;
  const std::string value = configAttribute(elementA, "processing", present);
  std::string missing;
  if (!present) {
    missing = "processing (set to parallel/sequential) ";
  } else if (value == "parallel") {
    processingA = wtcva::processingParallel;
  } else if (value == "sequential") {
    processingA = wtcva::processingSequential;
  } else if (value == "filtering") {
    processingA = wtcva::processingFiltering;
  } else {
    missing = "processing (set to parallel/sequential/queryFiltering) ";
  }
  if (!missing.empty())
    kqxcp::throwCodedError("Missing parameter(s) in tag <common> :" + missing, revisionC, configErrorCodeC,
                           kqxcp::knownAs(readFunctionC));
}

const xercesc::DOMElement* asElement(const xercesc::DOMNode* nodeA) {
  return nodeA != nullptr && nodeA->getNodeType() == xercesc::DOMNode::ELEMENT_NODE
             ? static_cast<const xercesc::DOMElement*>(nodeA)
             : nullptr;
}

void readSection(const xercesc::DOMElement& multipassA, MultipassConfig& configA) {
  for (const xercesc::DOMNode* child = multipassA.getFirstChild(); child != nullptr; child = child->getNextSibling()) {
    const xercesc::DOMElement* element = asElement(child);
    if (element == nullptr) continue;
    const std::string name = DomXmlParser::narrow(element->getTagName());
    if (name == "common") {
      readCommon(*element, configA.processing);
    } else if (name == "stage" && element->getAttributes()->getLength() != 0) {
      std::string missing;
      MultipassConfig::Matchmode stage = readStage(*element, missing);
      stage.additionalParameters = DomXmlParser::narrow(element->getTextContent());
      configA.stages.push_back(stage);
      if (!missing.empty()) {
        kqxcp::throwCodedError(
            "Missing parameter(s) in tag <stage> (" + std::to_string(configA.stages.size()) + ") : " + missing,
            revisionC, configErrorCodeC, kqxcp::knownAs(readFunctionC));
      }
    }
  }
}

void walkDocument(kqutl::DomXmlParser& parserA, const std::string& sectionA, MultipassConfig& configA) {
  xercesc::DOMNodeList* roots = parserA.getRootNodeList();
  for (XMLSize_t i = 0; i < roots->getLength(); ++i) {
    for (const xercesc::DOMNode* child = roots->item(i)->getFirstChild(); child != nullptr;
         child = child->getNextSibling()) {
      const xercesc::DOMElement* element = asElement(child);
      if (element == nullptr || DomXmlParser::narrow(element->getTagName()) != "multipass") continue;
      bool present = false;
      if (configAttribute(*element, "id", present) == sectionA && present) readSection(*element, configA);
    }
  }
}

// The error text of what the walk threw, by its kind.
std::string caughtText() {
  try {
    throw;
  } catch (const xercesc::XMLException& exceptionA) {
    return "XMLDomParser: XMLException: " + DomXmlParser::narrow(exceptionA.getMessage());
  } catch (const xercesc::DOMException& exceptionA) {
    return "XMLDomParser: DOMException: " + DomXmlParser::narrow(exceptionA.getMessage());
  } catch (const kqxcp::Exception& exceptionA) {
    return std::string("kqxcp exc caught:") + (exceptionA.getMessage() ? exceptionA.getMessage() : "");
  } catch (...) {
    return "unknown exc caught.";
  }
}

std::string orUnknown(const std::string& textA) {
  return textA.empty() ? "unknown" : textA;
}

void attributeLine(std::ostream& outA, const char* labelA, const auto& valueA) {
  outA << labelA << "=  \"" << valueA << "\"\n";
}

}  // namespace

namespace wtcva {

void MultipassConfig::read(const std::string& xmlFileA, const std::string& sectionA) {
  stages.clear();
  id = sectionA;
  std::string error;
  try {
    kqutl::DomXmlParser parser(xmlFileA);
    walkDocument(parser, sectionA, *this);
  } catch (const kqxcp::Exception& exceptionA) {
    // The reader's own refusal of an unreadable or malformed file.
    const std::string text = exceptionA.getMessage() ? exceptionA.getMessage() : "";
    if (text.rfind("Cannot open multipass config file : ", 0) == 0) {
      kqxcp::throwCodedError("Cannot open multipass config file : " + xmlFileA, revisionC, configErrorCodeC);
    }
    error = "kqxcp exc caught:" + text;
  } catch (...) {
    error = caughtText();
  }
  if (!error.empty()) kqxcp::throwCodedError(error, revisionC, configErrorCodeC);
  configuredTriples.clear();
  for (const Matchmode& stage : stages) configuredTriples[stage.triple()] = true;
}

MultipassConfig::Matchmode MultipassConfig::getConfig(wtidy::Modality modalityA, wtidy::Instance instanceA,
                                                      wtidy::Algorithm algorithmA) const {
  for (const Matchmode& stage : stages) {
    if (stage.modality == modalityA && stage.instance == instanceA && stage.algorithm == algorithmA) return stage;
  }
  return Matchmode();
}

bool MultipassConfig::getData(unsigned stageA, ParametersToChange parameterA, float& valueA) const {
  if (stageA >= stages.size()) return false;
  const Matchmode& stage = stages[stageA];
  switch (parameterA) {
    case changeResultLengthMin:
      valueA = static_cast<float>(static_cast<KQint32>(stage.resultLengthMin));
      return true;
    case changeResultLengthMax:
      valueA = static_cast<float>(stage.resultLengthMax);
      return true;
    case changeResultLengthLocalPercent:
      valueA = stage.resultLengthLocalPercent;
      return true;
    case changeResultLengthGlobalPercent:
      valueA = stage.resultLengthGlobalPercent;
      return true;
    case changeUseNormalization:
      valueA = stage.useNormalization ? 1.0f : 0.0f;
      return true;
  }
  return false;
}

bool MultipassConfig::setData(unsigned stageA, ParametersToChange parameterA, float valueA) {
  if (stageA >= stages.size()) return false;
  if (parameterA < changeResultLengthMin || parameterA > changeUseNormalization) return false;
  if (parameterA != changeUseNormalization && valueA < 0.0f) return false;
  Matchmode& stage = stages[stageA];
  switch (parameterA) {
    case changeResultLengthMin:
      stage.resultLengthMin = static_cast<KQuint32>(valueA);
      break;
    case changeResultLengthMax:
      stage.resultLengthMax = static_cast<KQuint32>(valueA);
      break;
    case changeResultLengthLocalPercent:
      stage.resultLengthLocalPercent = valueA;
      break;
    case changeResultLengthGlobalPercent:
      stage.resultLengthGlobalPercent = valueA;
      break;
    case changeUseNormalization:
      stage.useNormalization = valueA > 0.999f;
      break;
  }
  return true;
}

bool MultipassConfig::stageMatches(const Matchmode& stageA, wtidy::Modality modalityA, wtidy::Instance instanceA,
                                   wtidy::Algorithm algorithmA) const {
  return (modalityA == wtidy::anyModality || stageA.modality == modalityA) &&
         (instanceA == wtidy::anyInstance || stageA.instance == instanceA) &&
         (algorithmA == wtidy::unknownAlgorithm || stageA.algorithm == algorithmA);
}

bool MultipassConfig::getData(wtidy::Modality modalityA, wtidy::Instance instanceA, wtidy::Algorithm algorithmA,
                              ParametersToChange parameterA, float& valueA) const {
  bool matched = false;
  for (unsigned i = 0; i < stages.size(); ++i) {
    if (!stageMatches(stages[i], modalityA, instanceA, algorithmA)) continue;
    if (!getData(i, parameterA, valueA)) return false;
    matched = true;
  }
  return matched;
}

bool MultipassConfig::setData(wtidy::Modality modalityA, wtidy::Instance instanceA, wtidy::Algorithm algorithmA,
                              ParametersToChange parameterA, float valueA) {
  bool matched = false;
  bool stored = true;
  for (unsigned i = 0; i < stages.size(); ++i) {
    if (!stageMatches(stages[i], modalityA, instanceA, algorithmA)) continue;
    matched = true;
    stored = setData(i, parameterA, valueA) && stored;
  }
  return matched && stored;
}

bool MultipassConfig::setDataToAllStages(ParametersToChange parameterA, float valueA) {
  if (stages.empty()) return false;
  bool stored = true;
  for (unsigned i = 0; i < stages.size(); ++i) stored = setData(i, parameterA, valueA) && stored;
  return stored;
}

std::string MultipassConfig::isCompatibe(const MultipassConfig& otherA) const {
  std::string differences;
  const auto compare = [&differences](const char* whatA, std::size_t stageA, KQint32 ownA, KQint32 otherValueA) {
    if (ownA == otherValueA) return;
    differences += std::string(whatA) + std::to_string(stageA) + " are different (est/conf) = (" +
                   std::to_string(ownA) + "/" + std::to_string(otherValueA) + ")\n";
  };
  const Matchmode missing;
  for (std::size_t j = 0; j < otherA.stages.size(); ++j) {
    const Matchmode& own = j < stages.size() ? stages[j] : missing;
    const Matchmode& other = otherA.stages[j];
    compare("Modality of stage ", j, own.modality, other.modality);
    compare("Instance of stage ", j, own.instance, other.instance);
    compare("Algorithm of stage ", j, own.algorithm, other.algorithm);
  }
  return differences;
}

std::ostream& MultipassConfig::info(std::ostream& outA) const {
  attributeLine(outA, "<multipass", id);
  outA << ">\n<common \n\t />\n";
  for (const Matchmode& stage : stages) {
    outA << "\t<stage \n";
    attributeLine(outA, "\t\t modality                 ", orUnknown(Types::modality2Text(stage.modality)));
    attributeLine(outA, "\t\t instance                 ", orUnknown(Types::instance2Text(stage.instance)));
    attributeLine(outA, "\t\t algorithm                ", orUnknown(Types::algorithm2Text(stage.algorithm)));
    attributeLine(outA, "\t\t resultLengthMax          ", stage.resultLengthMax);
    attributeLine(outA, "\t\t resultLengthMin          ", stage.resultLengthMin);
    attributeLine(outA, "\t\t resultLengthPercent      ", stage.resultLengthGlobalPercent);
    attributeLine(outA, "\t\t resultLengthPercent      ", stage.resultLengthLocalPercent);
    attributeLine(outA, "\t\t isRequired               ", stage.isRequired ? 1 : 0);
    attributeLine(outA, "\t\t filterScore              ", stage.filterScore ? 1 : 0);
    attributeLine(outA, "\t\t nThreads                 ", stage.nThreads);
    outA << "\t\t >\n\t\t " << stage.additionalParameters << "\n\t</stage>\n";
  }
  return outA << "</multipass>\n";
}

}  // namespace wtcva
