#include "RecordFixtures.h"
#include "platform/testsupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>

#include <unistd.h>

using namespace wtidy;
using fixtures::makeBlock;

namespace {

IdRecordImp smallRecord() {
  IdRecordImp record;
  record.setPersonId(1);
  record.setTransactionId(2);
  record.setSId("ab", 2);
  TemplateImp sample;
  sample.setSampleId({0, 7});
  sample.addTemplateBlock(makeBlock(hgm, {1, 2, 3}).release());
  record.addTemplate(&sample, face, faceFrontal);
  return record;
}

const char* const blockDumpC =
    "<TemplateBlock\n"
    "      algorithm                   = \"hgm (1)\"\n"
    "      algorithmVersionM           = \"1\"\n"
    "      version                     = \"4\"\n"
    "      quality                     = \"0\"\n"
    "      isSymmetric                 = \"false\"\n"
    "      gallerySize                 = \"3\"\n"
    "      probeSize                   = \"0\"\n"
    "      metaDataSize                = \"0\"\n"
    "      storedGalleryChecksum       = \"6\"\n"
    "      storedProbeChecksum         = \"0\"\n"
    "      storedMetaDataChecksum      = \"0\"\n"
    "      calculatedGalleryChecksum   = \"6\"\n"
    "      galleryChecksumCheck        = \"true\"\n"
    "      calculatedProbeChecksum     = \"0\"\n"
    "      probeChecksumCheck          = \"true\"\n"
    "      calculatedMetaDataChecksum  = \"0\"\n"
    "      metaDataChecksumCheck       = \"true\"\n"
    "      validationSuccessful        = \"true\"    >\n"
    "</TemplateBlock>\n";

const char* const templateDumpC =
    "<Template\n"
    "      sampleIdLow             = \"7\"\n"
    "      sampleIdHigh            = \"0\"\n"
    "      metaDataSize            = \"0\"\n"
    "      checksum                = \"6\"\n"
    "      nTemplateBlocks         = \"1\"\n"
    "      validationSuccessful    = \"true\"    >\n";

bool xmllintAccepts(const std::string& textA) {
  char path[] = "/tmp/recorddumpXXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return false;
  std::ofstream(path) << textA;
  int status = std::system(("xmllint --noout " + std::string(path)).c_str());
  std::remove(path);
  close(fd);
  return status == 0;
}

// What xmllint reads as the string id of a record dump: the sId attribute,
// or the bytes of the sIdHex attribute when the dump has one.
std::string stringIdReadByXmllint(const std::string& dumpA) {
  platform::testsupport::TempDir folder;
  const std::string path = folder.path("dump.xml");
  platform::testsupport::writeFile(path, dumpA);
  auto attribute = [&](const char* nameA) {
    std::string command = "xmllint --noout '" + path + "' && xmllint --xpath 'string(/IdRecord/@" + nameA + ")' '" +
                          path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[256];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << dumpA;
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  };
  std::string hex = attribute("sIdHex");
  if (hex.empty()) return attribute("sId");
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

}  // namespace

TEST(RecordDumpTest, EveryStringIdSurvivesAnXmlParser) {
  const std::string ids[] = {
      "a<&\"b>'",                            // markup
      "tab\there",  "cr\rlf\nend", " lead  trail ",  // white space an attribute would fold
      "\x01\x1f control", "del \x7f",
      "\xc3\xbc\xe2\x82\xac\xf0\x9f\x98\x80",    // two, three and four bytes
      "\xff\xfe", "lone \x80", "\xc0\xaf overlong", "cut \xe2\x82",
      "\xed\xa0\x80 surrogate", "\xef\xbf\xbe", "\xef\xbf\xbf", "\xf4\x90\x80\x80 beyond",
  };
  for (const std::string& id : ids) {
    IdRecordImp record = smallRecord();
    record.setSId(id.data(), static_cast<unsigned short>(id.size()));
    std::string dump;
    record.validate(dump);
    EXPECT_EQ(stringIdReadByXmllint(dump), id) << dump;
  }
}

TEST(RecordDumpTest, RandomStringIdsGiveWellFormedDumps) {
  platform::testsupport::TempDir folder;
  std::mt19937 random(1214);
  constexpr int idsC = 500;
  for (int i = 0; i < idsC; ++i) {
    std::string id(random() % 12, '\0');
    // Control characters, ASCII with markup, and bytes of UTF-8 sequences.
    const unsigned ranges[][2] = {{0x01, 0x20}, {0x20, 0x80}, {0x80, 0x100}};
    for (char& c : id) {
      const auto* range = ranges[random() % 3];
      c = static_cast<char>(range[0] + random() % (range[1] - range[0]));
    }
    IdRecordImp record = smallRecord();
    record.setSId(id.data(), static_cast<unsigned short>(id.size()));
    std::string dump;
    record.validate(dump);
    platform::testsupport::writeFile(folder.path("dump" + std::to_string(i) + ".xml"), dump);
  }
  EXPECT_EQ(std::system(("xmllint --noout " + folder.path("") + "*.xml").c_str()), 0);
}

TEST(RecordDumpTest, XmlTextOfARecord) {
  std::string dump;
  EXPECT_TRUE(smallRecord().validate(dump));
  EXPECT_EQ(dump, std::string("<IdRecord\n"
                              "      personId                = \"1\"\n"
                              "      transactionId           = \"2\"\n"
                              "      sId                     = \"ab\"\n"
                              "      sIdSize                 = \"2\"\n"
                              "      checksum                = \"6\"\n"
                              "      nBioRecords             = \"1\"\n"
                              "      validationSuccessful    = \"true\"    >\n"
                              "<BioRecord\n"
                              "      modality                = \"face (1)\"\n"
                              "      instance                = \"faceFrontal (11)\"\n"
                              "      checksum                = \"6\"\n"
                              "      nTemplates              = \"1\"\n"
                              "      validationSuccessful    = \"true\"\t>\n") +
                      templateDumpC + blockDumpC + "</Template>\n</BioRecord>\n</IdRecord>\n");
}

TEST(RecordDumpTest, XmlTextIsWellFormed) {
  IdRecordImp record = fixtures::makeSampleRecord();
  std::string dump;
  EXPECT_TRUE(record.validate(dump));
  EXPECT_TRUE(xmllintAccepts(dump)) << dump;
  // A string id with markup characters stays well-formed.
  record.setSId("a<&\"b", 5);
  std::string escaped;
  record.validate(escaped);
  EXPECT_NE(escaped.find("= \"a&lt;&amp;&quot;b\""), std::string::npos);
  EXPECT_TRUE(xmllintAccepts(escaped)) << escaped;
}

TEST(RecordDumpTest, ValidationResults) {
  std::string dump = "x";
  EXPECT_FALSE(IdRecordImp().validate(dump));
  EXPECT_NE(dump.find("nBioRecords             = \"0\""), std::string::npos);
  EXPECT_EQ(dump.substr(0, 10), "x<IdRecord");
  TemplateImp empty;
  std::string templateDump;
  EXPECT_TRUE(empty.validate(templateDump));

  IdRecordImp record = smallRecord();
  TemplateImp* held = record.getTemplateByKey(TemplateKey(face, faceFrontal, {0, 7}));
  const_cast<unsigned char*>(held->getTemplateBlock(hgm)->galleryDataPtr())[0] = 5;
  std::string broken;
  EXPECT_FALSE(record.validate(broken));
  EXPECT_NE(broken.find("<IdRecord\n      personId"), std::string::npos);
  EXPECT_EQ(std::count(broken.begin(), broken.end(), '"') % 2, 0);
  EXPECT_NE(broken.find("validationSuccessful    = \"false\"\t>\n"), std::string::npos);
}

TEST(RecordDumpTest, InfoText) {
  std::ostringstream out;
  smallRecord().info(out);
  std::string expected = std::string("<idRecord\n"
                                     "\tpersonId\t= \"1\"\n"
                                     "\ttransactionId\t= \"2\"\n"
                                     "\tsIdSize\t\t= \"2\"\n"
                                     "\t>\n"
                                     "\t<bioRecord\n"
                                     "\t\tmodality\t= \"face\"\n"
                                     "\t\tinstance\t= \"faceFrontal\"\n"
                                     "\t\t>\n") +
                         templateDumpC + blockDumpC + "</Template>\n\t</bioRecord>\n</idRecord>\n";
  EXPECT_EQ(out.str(), expected);
}
