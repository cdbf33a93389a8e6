#include "Failures.h"
#include "framework/DomXmlParser.h"
#include "platform/testsupport.h"

#include <gtest/gtest.h>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/util/XMLException.hpp>

namespace {

using gallerytest::failureOf;
using kqutl::DomXmlParser;
using platform::testsupport::TempDir;
using platform::testsupport::writeFile;

const xercesc::DOMNode* rootElement(DomXmlParser& parserA) {
  xercesc::DOMNodeList* nodes = parserA.getRootNodeList();
  for (XMLSize_t i = 0; i < nodes->getLength(); ++i) {
    if (nodes->item(i)->getNodeType() == xercesc::DOMNode::ELEMENT_NODE) return nodes->item(i);
  }
  return nullptr;
}

TEST(DomXmlParser, TopLevelNodesAndAttributes) {
  TempDir dir;
  const std::string path = dir.path("multipass.xml");
  writeFile(path,
            "<?xml version=\"1.0\"?>\n<!-- stages -->\n<?keep this?>\n"
            "<multipass count=\"12abc\" name=\"face\" empty=\"\" word=\"abc\" padded=\"  7\"><stage/></multipass>\n");
  DomXmlParser parser(path);
  xercesc::DOMNodeList* nodes = parser.getRootNodeList();
  ASSERT_EQ(nodes->getLength(), 3u);
  EXPECT_EQ(DomXmlParser::getNodeName(nodes->item(0)), "#comment");
  EXPECT_EQ(DomXmlParser::getNodeName(nodes->item(1)), "keep");
  const xercesc::DOMNode* root = rootElement(parser);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(DomXmlParser::getNodeName(root), "multipass");

  std::string errors;
  EXPECT_EQ(DomXmlParser::getAttribute("name", root, errors), "face");
  EXPECT_EQ(DomXmlParser::getAttribute("mode", root, errors), "");
  EXPECT_EQ(errors, "attribute not found or empty: mode\n");
  EXPECT_EQ(DomXmlParser::getAttribute("empty", root, errors), "");
  EXPECT_EQ(errors, "attribute not found or empty: mode\nattribute not found or empty: empty\n");
  errors.clear();
  EXPECT_EQ(DomXmlParser::getAttributeInt("count", root, errors), 12);
  EXPECT_EQ(DomXmlParser::getAttributeInt("word", root, errors), 0);
  EXPECT_EQ(DomXmlParser::getAttributeInt("padded", root, errors), 7);
  EXPECT_EQ(errors, "");
  EXPECT_EQ(DomXmlParser::getAttributeInt("missing", root, errors), 0);
  EXPECT_EQ(errors, "attribute not found or empty: missing\n");
  EXPECT_EQ(DomXmlParser::getAttribute("name", nodes->item(0), errors), "");  // a comment has no attributes
}

TEST(DomXmlParser, BadFilesFailCleanly) {
  TempDir dir;
  const struct {
    const char* name;
    const char* content;
  } cases[] = {{"missing.xml", nullptr}, {"empty.xml", ""}, {"broken.xml", "<a><b></a>"}, {"binary.xml", "\x01\x02<\xff"}};
  for (const auto& c : cases) {
    const std::string path = dir.path(c.name);
    if (c.content != nullptr) writeFile(path, c.content);
    std::string outcome;
    try {
      DomXmlParser parser(path);
      std::string errors;
      const xercesc::DOMNode* root = rootElement(parser);
      outcome = root != nullptr ? "parsed" : "no root";
    } catch (const kqxcp::Exception& e) {
      outcome = e.getMessage();
    } catch (const xercesc::XMLException& e) {
      outcome = "xml exception";
    } catch (const xercesc::DOMException& e) {
      outcome = "dom exception";
    }
    EXPECT_EQ(outcome.rfind("Cannot open multipass config file : " + path, 0), 0u) << c.name << ": " << outcome;
  }
}

}  // namespace
