// Over xerces-c 3.2, which differs from the 2.8 interface in these places:
// XMLCh is char16_t (2.8: unsigned short), sizes and indexes are XMLSize_t,
// DOMBuilder became DOMLSParser (not used: XercesDOMParser is unchanged), and
// strings from XMLString::transcode are freed with XMLString::release.
#include "framework/DomXmlParser.h"

#include "FrameworkError.h"

#include <xercesc/dom/DOM.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLString.hpp>

#include <cstdlib>
#include <mutex>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
constexpr unsigned noCodeC = static_cast<unsigned>(-1);

// The XML library's process-wide set-up, done exactly once.
void initialiseXmlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { xercesc::XMLPlatformUtils::Initialize(); });
}

}  // namespace

namespace kqutl {

DomXmlParser::DomXmlParser(std::string fileNameA) {
  initialiseXmlOnce();
  parserM = std::make_unique<xercesc::XercesDOMParser>();
  parserM->parse(fileNameA.c_str());
  documentM = parserM->getDocument();
  // Without an error handler the parser stops at a fatal error and keeps the
  // part read so far: such a document is refused rather than half used.
  const XMLSize_t errors = parserM->getErrorCount();
  if (documentM == nullptr || errors != 0) {
    kqxcp::throwCodedError("Cannot open multipass config file : " + fileNameA +
                               (errors != 0 ? " (" + std::to_string(errors) + " XML errors)" : std::string()),
                           revisionC, noCodeC);
  }
}

DomXmlParser::~DomXmlParser() = default;

xercesc::DOMNodeList* DomXmlParser::getRootNodeList() {
  if (documentM == nullptr) {
    kqxcp::throwCodedError("Internal object is not null. File parse error.", revisionC, noCodeC);
  }
  return documentM->getChildNodes();
}

std::string DomXmlParser::narrow(const XMLCh* textA) {
  if (textA == nullptr) return {};
  char* text = xercesc::XMLString::transcode(textA);
  std::string result = text != nullptr ? text : "";
  xercesc::XMLString::release(&text);
  return result;
}

std::string DomXmlParser::getNodeName(const xercesc::DOMNode* nodeA) {
  return nodeA != nullptr ? narrow(nodeA->getNodeName()) : std::string();
}

std::string DomXmlParser::getAttribute(const std::string& nameA, const xercesc::DOMNode* nodeA, std::string& errorsA) {
  std::string value;
  const xercesc::DOMNamedNodeMap* attributes = nodeA != nullptr ? nodeA->getAttributes() : nullptr;
  if (attributes != nullptr) {
    XMLCh* name = xercesc::XMLString::transcode(nameA.c_str());
    const xercesc::DOMNode* attribute = attributes->getNamedItem(name);
    xercesc::XMLString::release(&name);
    if (attribute != nullptr) value = narrow(attribute->getNodeValue());
  }
  if (value.empty()) errorsA += "attribute not found or empty: " + nameA + "\n";
  return value;
}

int DomXmlParser::getAttributeInt(const std::string& nameA, const xercesc::DOMNode* nodeA, std::string& errorsA) {
  return std::atoi(getAttribute(nameA, nodeA, errorsA).c_str());
}

}  // namespace kqutl
