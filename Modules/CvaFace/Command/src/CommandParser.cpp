#include "Command/CommandParser.h"

#include "Command/Command.h"
#include "Command/CommandData.h"
#include "Command/CommandStruct.h"
#include "Command/CommandError.h"
#include "Command/ScriptKey.h"
#include "TagTable.h"

#include "core/Blowfish.h"
#include "core/CorvanaInformation.h"
#include "core/Notification.h"
#include "core/RWLock.h"

#include <expat.h>

#include <cstdlib>
#include <exception>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

namespace kqcmd {
namespace {

constexpr const char* revisionC = "$Revision: 1.75 $";
constexpr std::size_t entityPieceC = 4096;
// External entities may include further entities this deep, no deeper.
constexpr int maxEntityDepthC = 16;
// Scripts are read whole; larger files are refused before reading.
constexpr std::uintmax_t maxScriptBytesC = 64u << 20;

struct EngineEntry {
  std::uint32_t count = 0;
  std::unique_ptr<CommandData> data;
};

std::map<std::int64_t, EngineEntry>& engineTable() {
  static std::map<std::int64_t, EngineEntry> tableS;
  return tableS;
}

wtsys::RWLock& parserLock() {
  static wtsys::RWLock lockS;
  return lockS;
}

// What the expat handlers work on. A handler never lets an exception cross
// expat: it keeps the first one here and stops the parser in hand.
struct HandlerContext {
  commandStruct* state = nullptr;
  CommandData* data = nullptr;
  std::vector<XML_Parser> parsers;  // the innermost parser last
  std::exception_ptr failure;
  int entityDepth = 0;
};

void keepFailure(HandlerContext& contextA) {
  if (!contextA.failure) contextA.failure = std::current_exception();
  if (!contextA.parsers.empty()) XML_StopParser(contextA.parsers.back(), XML_FALSE);
}

std::string crlfToLf(const std::string& textA) {
  std::string text;
  text.reserve(textA.size());
  for (std::size_t i = 0; i < textA.size(); ++i) {
    if (textA[i] == '\r' && i + 1 < textA.size() && textA[i + 1] == '\n') continue;
    text += textA[i];
  }
  return text;
}

std::string readAll(std::istream& inA) {
  std::ostringstream bytes;
  bytes << inA.rdbuf();
  return bytes.str();
}

std::string xmlError(XML_Parser parserA) {
  return std::string("XML_STATUS_ERROR: ") + XML_ErrorString(XML_GetErrorCode(parserA)) + " at line " +
         std::to_string(XML_GetCurrentLineNumber(parserA)) + " at Column " +
         std::to_string(XML_GetCurrentColumnNumber(parserA));
}

// The folder part of a path including its last separator; "" without one.
std::string folderOf(const std::string& pathA) {
  const std::size_t cut = pathA.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : pathA.substr(0, cut + 1);
}

void XMLCALL startElement(void* userDataA, const XML_Char* nameA, const XML_Char** attributesA) {
  auto& context = *static_cast<HandlerContext*>(userDataA);
  if (context.failure) return;
  try {
    commandStruct& state = *context.state;
    ++state.depth;
    std::unique_ptr<Command> command(CommandParser::createCommand(nameA, context.data));
    if (state.depth == 2 && state.sections.count(nameA) == 0) state.sections[nameA] = command.get();
    command->init(attributesA);
    command->setName(nameA);
    state.elementStack.back()->addChild(command.get());
    state.elementStack.push_back(command.release());
  } catch (...) {
    keepFailure(context);
  }
}

void XMLCALL endElement(void* userDataA, const XML_Char* nameA) {
  static_cast<void>(nameA);
  auto& context = *static_cast<HandlerContext*>(userDataA);
  // After a failure (expat may still close an empty element) nothing changes.
  if (context.failure) return;
  commandStruct& state = *context.state;
  if (state.elementStack.size() > 1) state.elementStack.pop_back();
  --state.depth;
}

void XMLCALL elementDecl(void* userDataA, const XML_Char* nameA, XML_Content* modelA) {
  static_cast<void>(userDataA);
  static_cast<void>(nameA);
  std::free(modelA);
}

void XMLCALL attlistDecl(void*, const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*, int) {}

void XMLCALL entityDecl(void*, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                        const XML_Char*, const XML_Char*) {}

// Reads one external entity into the tree at the current point.
void parseEntity(HandlerContext& contextA, XML_Parser parserA, const XML_Char* entityContextA,
                 const std::string& pathA) {
  if (kqutl::CorvanaInformation::debugLevelS >= 1) kqntc::log << "external entity: " << pathA << kqntc::notify;
  if (contextA.entityDepth >= maxEntityDepthC) {
    // Named as callers and logs know it.
    throwError("external entities nested deeper than " + std::to_string(maxEntityDepthC) + " : " + pathA, revisionC,
               {.function = "kqcmd::CommandParser::externalEntityRef"});
  }
  std::ifstream in(pathA, std::ios::binary);
  // Named as callers and logs know it.
  if (!in)
    throwError("cannot open external file : " + pathA, revisionC,
               {.function = "kqcmd::CommandParser::externalEntityRef"});
  XML_Parser entity = XML_ExternalEntityParserCreate(parserA, entityContextA, nullptr);
  if (entity == nullptr) {
    // Named as callers and logs know it.
    throwError("cannot create a parser for external file : " + pathA, revisionC,
               {.function = "kqcmd::CommandParser::externalEntityRef"});
  }
  struct Release {
    HandlerContext& context;
    XML_Parser parser;
    ~Release() {
      context.parsers.pop_back();
      --context.entityDepth;
      XML_ParserFree(parser);
    }
  };
  contextA.parsers.push_back(entity);
  ++contextA.entityDepth;
  Release release{contextA, entity};
  const std::size_t cut = pathA.rfind('/');
  XML_SetBase(entity, cut == std::string::npos ? "" : pathA.substr(0, cut).c_str());
  XML_SetElementDeclHandler(entity, elementDecl);
  XML_SetAttlistDeclHandler(entity, attlistDecl);
  XML_SetEntityDeclHandler(entity, entityDecl);
  std::vector<char> piece(entityPieceC);
  for (;;) {
    in.read(piece.data(), std::streamsize(piece.size()));
    const std::streamsize got = in.gcount();
    const bool last = got < std::streamsize(piece.size()) || in.peek() == std::char_traits<char>::eof();
    if (XML_Parse(entity, piece.data(), int(got), last ? 1 : 0) == XML_STATUS_ERROR) {
      if (contextA.failure) return;
      // Named as callers and logs know it.
      throwError("file : " + pathA + " " + xmlError(entity), revisionC,
                 {.function = "kqcmd::CommandParser::externalEntityRef"});
    }
    if (last) return;
  }
}

int XMLCALL externalEntityRef(XML_Parser parserA, const XML_Char* contextA, const XML_Char* baseA,
                              const XML_Char* systemIdA, const XML_Char* publicIdA) {
  static_cast<void>(publicIdA);
  auto& context = *static_cast<HandlerContext*>(XML_GetUserData(parserA));
  try {
    const std::string systemId = systemIdA != nullptr ? systemIdA : "";
    // A script without a folder reads its entities from the working folder.
    const std::string path =
        (baseA != nullptr && *baseA != '\0') ? std::string(baseA) + "/" + systemId : systemId;
    parseEntity(context, parserA, contextA, path);
    if (context.failure) return XML_STATUS_ERROR;
    return XML_STATUS_OK;
  } catch (...) {
    keepFailure(context);
    return XML_STATUS_ERROR;
  }
}

std::string decipher(const std::string& bytesA) {
  kqcry::Blowfish cipher(scriptKey());
  cipher.decrypt(bytesA);
  std::string text = cipher.output();
  // Cut the zero padding of the last block.
  const std::size_t from = text.size() >= 8 ? text.size() - 8 : 0;
  const std::size_t zero = text.find('\0', from);
  if (zero != std::string::npos) text.resize(zero);
  return text;
}

struct ParserRelease {
  XML_Parser parser;
  ~ParserRelease() { XML_ParserFree(parser); }
};

}  // namespace

const char* const CommandParser::versionS = revisionC;

commandStruct::commandStruct() { elementStack.push_back(new CommandTree()); }

commandStruct::~commandStruct() {
  if (elementStack.size() != 1) {
    kqntc::error << "commandStruct::reset() unexpected stack size : maybe your xml file is not well formed "
                 << elementStack.size() << kqntc::notify;
  }
  delete elementStack.front();
}

void commandStruct::reset() {
  if (elementStack.size() != 1) {
    kqntc::error << "commandStruct::reset() unexpected stack size : maybe your xml file is not well formed "
                 << elementStack.size() << kqntc::notify;
  }
  sections.clear();
  depth = 0;
  Command* oldRoot = elementStack.front();
  elementStack.assign(1, new CommandTree());
  delete oldRoot;
}

CommandParser::CommandParser(std::uint64_t engineIdA) : engineIdM(engineIdA), stateM(std::make_unique<commandStruct>()) {
  wtsys::RWLockGuard hold(parserLock());
  EngineEntry& entry = engineTable()[std::int64_t(engineIdM)];
  if (entry.data) {
    ++entry.count;
    countedM = true;
    return;
  }
  try {
    entry.data = std::make_unique<CommandData>();
    entry.count = 1;
    countedM = true;
  } catch (...) {
    // Left without a registry: getData says so.
    engineTable().erase(std::int64_t(engineIdM));
  }
}

CommandParser::~CommandParser() {
  stateM.reset();
  wtsys::RWLockGuard hold(parserLock());
  if (!countedM) return;
  try {
    auto found = engineTable().find(std::int64_t(engineIdM));
    if (found != engineTable().end() && --found->second.count == 0) engineTable().erase(found);
  } catch (...) {
    // A failing registry destructor is not passed on from here.
  }
}

CommandData* CommandParser::getData() const {
  CommandData* data = nullptr;
  {
    wtsys::RWLockGuard hold(parserLock());
    auto found = engineTable().find(std::int64_t(engineIdM));
    if (found != engineTable().end()) data = found->second.data.get();
  }
  if (data == nullptr) {
    throwError("CommandData does not exist for key " + std::to_string(engineIdM), revisionC);
  }
  return data;
}

bool CommandParser::isAscii(std::istream& inA) {
  const std::istream::pos_type position = inA.tellg();
  char head[8] = {};
  inA.read(head, sizeof head);
  const std::streamsize got = inA.gcount();
  inA.clear();
  inA.seekg(position);
  return got >= 3 && head[0] == '<' && head[1] == '?' && head[2] == 'x';
}

void CommandParser::parseXmlFile(const std::string& pathA) {
  wtsys::RWLockGuard hold(parserLock());
  try {
    CommandData* data = getData();
    // Errors of an earlier failed parse are not reported again.
    data->clearErrorString();
    XML_Parser parser = XML_ParserCreate_MM(nullptr, nullptr, nullptr);
    if (parser == nullptr) {
      throwError("cannot create the XML parser", revisionC);
    }
    ParserRelease release{parser};
    HandlerContext context;
    context.state = stateM.get();
    context.data = data;
    context.parsers.push_back(parser);
    XML_SetBase(parser, folderOf(pathA).c_str());
    XML_SetUserData(parser, &context);
    XML_SetElementHandler(parser, startElement, endElement);
    XML_SetExternalEntityRefHandler(parser, externalEntityRef);
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_ALWAYS);

    std::ifstream in(pathA, std::ios::binary);
    if (!in) throwError("cannot open file : " + pathA, revisionC);
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size < 0 || std::uintmax_t(size) > maxScriptBytesC) {
      throwError("script file too large (more than " + std::to_string(maxScriptBytesC) + " bytes) : " + pathA,
                 revisionC);
    }
    scriptM.clear();
    if (isAscii(in)) {
      scriptM = crlfToLf(readAll(in));
    } else {
      scriptM = decipher(readAll(in));
    }
    // The whole script is the final piece: an empty, cut or unclosed script fails.
    const XML_Status status = XML_Parse(parser, scriptM.data(), int(scriptM.size()), 1);
    if (context.failure) std::rethrow_exception(context.failure);
    if (status == XML_STATUS_ERROR) {
      throwError(xmlError(parser), revisionC);
    }
    if (data->nErrors() != 0) {
      throwError(data->getErrorString(), revisionC);
    }
    data->clearErrorString();
    return;
  } catch (const kqxcp::Exception& e) {
    stateM->reset();
    throwError("kqxcp caught: " + detail::fullText(e), revisionC);
  } catch (...) {
    stateM->reset();
    throwError("unknown exc caught.", revisionC);
  }
}

bool CommandParser::executeTag(const std::string& nameA, bool mustExistA) {
  auto found = stateM->sections.find(nameA);
  if (found == stateM->sections.end()) {
    if (!mustExistA) return false;
    throwError("tag with name : " + nameA + " not specified.", revisionC);
  }
  found->second->execute();
  return true;
}

void CommandParser::encrypt(const std::string& pathA) {
  const std::size_t nameStart = pathA.find_last_of("\\/") == std::string::npos ? 0 : pathA.find_last_of("\\/") + 1;
  const std::size_t dot = pathA.rfind('.');
  if (dot == std::string::npos || dot < nameStart) {
    throwError("the file name has no extension : " + pathA, revisionC);
  }
  std::ifstream in(pathA, std::ios::binary);
  if (!in) throwError("cannot open file : " + pathA, revisionC);
  const std::string text = crlfToLf(readAll(in));
  kqcry::Blowfish cipher(scriptKey());
  cipher.encrypt(text);
  const std::string outPath = pathA.substr(0, dot) + ".dat";
  std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
  out.write(cipher.output().data(), std::streamsize(cipher.output().size()));
  out.close();
  if (!out) throwError("cannot write file : " + outPath, revisionC);
}

}  // namespace kqcmd
