// Reads one XML file into a DOM document (xerces-c) and hands out the
// document's top-level nodes, node names and attribute values as narrow
// strings. The reader owns its parser and document; nodes handed out stay
// valid while the reader lives.
// The XML library is initialised once, by the first reader of the process
// (threads creating their first readers at once wait for it), and never
// terminated. One reader serves one thread at a time.
#pragma once

#include <xercesc/util/XercesDefs.hpp>

#include <memory>
#include <string>

XERCES_CPP_NAMESPACE_BEGIN
class DOMDocument;
class DOMNode;
class DOMNodeList;
class XercesDOMParser;
XERCES_CPP_NAMESPACE_END

namespace kqutl {

class DomXmlParser {
public:
  // Throws kqxcp::Exception when the parser gives no document; what the XML
  // library throws while parsing passes through unchanged.
  explicit DomXmlParser(std::string fileNameA);
  ~DomXmlParser();
  DomXmlParser(const DomXmlParser&) = delete;
  DomXmlParser& operator=(const DomXmlParser&) = delete;

  // The document node's children: the root element and any comments or
  // processing instructions beside it.
  xercesc::DOMNodeList* getRootNodeList();
  static std::string getNodeName(const xercesc::DOMNode* nodeA);
  // The XML library's text in the local code page; empty for null.
  static std::string narrow(const XMLCh* textA);
  // Empty, with "attribute not found or empty: <name>\n" appended to
  // errorsA, when the attribute is missing or empty.
  static std::string getAttribute(const std::string& nameA, const xercesc::DOMNode* nodeA, std::string& errorsA);
  // getAttribute read with atoi rules.
  static int getAttributeInt(const std::string& nameA, const xercesc::DOMNode* nodeA, std::string& errorsA);

private:
  std::unique_ptr<xercesc::XercesDOMParser> parserM;
  xercesc::DOMDocument* documentM = nullptr;
};

}  // namespace kqutl
