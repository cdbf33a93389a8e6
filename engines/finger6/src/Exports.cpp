// The C interface: the handle, the tag-checking engine wrappers, conversion,
// the ILO record and the flows of extraction and matching. Pieces not in this
// build (extractor, CCompar matcher) answer as failed.
#include "Fylgor6T.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <tuple>
#include <vector>

#include "finger6/BmpFile.h"
#include "finger6/Converter.h"
#include "finger6/Dib.h"
#include "finger6/Envelope6.h"
#include "finger6/ErrorLibrary.h"
#include "finger6/FitImage.h"
#include "finger6/IloRecord.h"
#include "finger6/MinutiaRecord.h"
#include "finger6/NbrMatcher.h"
#include "finger6/RecordReaders.h"
#include "finger6/RegistrySettings.h"
#include "finger6/SdkEngine.h"
#include "finger6/TemplateSizes.h"
#include "finger6/RecordWriters.h"
#include "finger6/extract/Codex.h"
#include "finger6/extract/ImageExtractor.h"
#include "finger6/extract/MinutiaStage.h"
#include "finger7/Envelope.h"
#include "platform/common/ByteOrder.h"
#include "platform/registry.h"

namespace finger6 {
namespace {

// One above 13, the highest format the entry points accept, so it cannot be mistaken for a loaded
// one.
constexpr std::int32_t kNoTemplate = 14;
constexpr std::uint64_t kMaskCapacity = 1048576;
constexpr std::size_t kNativeBuffer = 16408;
constexpr std::size_t kEnvelopeSize = 8;
constexpr std::size_t kFormat0Extra = 40;  // envelope and image trailer
constexpr std::int32_t kNotBuilt = -3;

}  // namespace
}  // namespace finger6

// Owns the engine and the neighbour matcher through raw pointers, which closeSDK deletes.
// loadedFormat ties the two together: it names the format of the probe set by loadTemplate, and
// matchEx uses it to choose which matchers run and how the score is formed.
struct EngineHandle {
  finger6::NbrMatcher* neighbourMatcher = nullptr;
  finger6::CSdkEngine* engine = nullptr;
  std::int32_t loadedFormat = finger6::kNoTemplate;
  void* integralMatcher = nullptr;  // no function fills it
  std::vector<std::uint8_t> mask;
  std::int32_t maskWidth = 0;
  std::int32_t maskHeight = 0;
};

namespace finger6 {
namespace {

// The tag is zeroed by closeSDK just before the engine is deleted.
bool EngineAlive(const CSdkEngine* engine) { return engine && engine->tag == kEngineTag; }

std::int32_t EngineSetSearchParams(CSdkEngine* engine, const SearchParams* params) {
  if (!EngineAlive(engine)) return 6;
  std::ignore = engine->errorText.setErrorText(0);
  return engine->settings.setSearchParams(params);
}

const SearchParams* EngineGetSearchParams(CSdkEngine* engine) {
  if (!EngineAlive(engine)) return nullptr;
  std::ignore = engine->errorText.setErrorText(0);
  const SearchParams* params = &engine->settings.search();
  std::ignore = engine->errorText.setErrorText(0);
  return params;
}

// Runs one engine operation with the error text kept in step: the text is set for code 0 first,
// then for the code returned, which is passed on unchanged. Codes 3 and 1000 do not alter the
// text, so after them it still reads as for code 0. A missing engine or a wrong tag gives 6
// without running the operation.
template <typename Operation>
std::int32_t EngineCall(CSdkEngine* engine, Operation operation) {
  if (!EngineAlive(engine)) return 6;
  std::ignore = engine->errorText.setErrorText(0);
  const std::int32_t code = operation(*engine);
  std::ignore = engine->errorText.setErrorText(code);
  return code;
}

bool HandleReady(const EngineHandle* h) { return h && h->engine && h->neighbourMatcher; }

// The bytes of a format-0 buffer from its opened payload on.
std::uint32_t PayloadCapacity(const std::uint8_t* templ, const std::uint8_t* payload) {
  // payload must point into templ. If it starts 8 bytes in, the capacity is the format-0 buffer
  // size less 8.
  return std::uint32_t(TemplateBufferSize(0)) - std::uint32_t(payload - templ);
}

// The format-7 bytes of a template: 0 or the reader's code.
std::int32_t ToMinutiaRecord(const std::uint8_t* source, std::int32_t format, std::vector<std::uint8_t>& record) {
  MinutiaRecord r;
  const std::int32_t code = ReadAsMinutiaRecord(source, format, r);
  // record is replaced only on success; on failure the caller's vector keeps its contents.
  if (code == 0) record = WriteMinutiaRecord(r);
  return code;
}

// A caller's format-7 record, read within its stated count; false for a
// count outside 0..250.
bool ReadCallerRecord(const std::uint8_t* bytes, MinutiaRecord& out) {
  // The span cannot be sized before the count is known, so the two bytes at offset 18 are read
  // first and the caller must supply at least 20 bytes. The value is signed: 0xFFFF reads as -1
  // and is refused before it could turn into a huge size.
  const std::int32_t count = platform::bytes::readI16(bytes + 18);
  if (count < 0 || count > kMaxRecordMinutiae) return false;
  return ReadMinutiaRecord(std::span(bytes, RecordSize(std::size_t(count))), out);
}

// What the caller says of the image: it goes into the outputs only.
struct ImageFacts {
  std::int32_t width = 0, height = 0, ppi = 0, fingerPosition = 0, impressionType = 0, cropX = 0, cropY = 0;
};

// The target bytes of a finished extraction (not format 0 or 2) from the
// Codex's minutiae: format 7 itself, the others through the converter.
std::int32_t ExtractedRecord(const Codex& codex, std::int32_t format, const ImageFacts& facts,
                             std::vector<std::uint8_t>& out) {
  const std::uint8_t* minutiae = codex.FindWorkBuffer(1, WorkKey::MinutiaRecords);
  if (minutiae == nullptr) return -3;
  // A negative count becomes 0 before the cast, which would otherwise make it enormous.
  const std::size_t count = std::size_t(std::max(codex.minutiaCount, 0));
  const std::vector<std::uint8_t> record =
      WriteMinutiaRecord(MinutiaeToRecord(std::span(minutiae, count * kMinutiaRecordSize), count));
  if (format == 7) {
    out = record;
    return 0;
  }
  // FG6TprocessDIB passes the height on unchecked, so it may be negative here; the record gets its
  // magnitude.
  const std::uint32_t width = std::uint32_t(facts.width), height = std::uint32_t(std::abs(facts.height));
  // The inputs are pointers to locals and to facts, so they must not be kept beyond the call
  // below.
  const ConvertInputs in{&facts.fingerPosition, &facts.impressionType, &width, &height};
  return ConvertTemplateCore(record.data(), 7, in, format, ConvertOutputs{}, out);
}

// Turns a DIB into a template of the wanted format. The engine first extracts into a scratch
// buffer and leaves its minutiae in the Codex; format 0 is then built from the scratch bytes,
// format 2 directly from the Codex minutiae, and the rest through ExtractedRecord. The caller must
// provide an output buffer large enough for the whole result.
std::int32_t ProcessCore(EngineHandle* h, const std::uint8_t* dib, std::int32_t format, const ImageFacts& facts,
                         std::uint8_t* out, std::uint32_t* outSize, std::uint8_t* quality) {
  if (!HandleReady(h) || format > 13 || format < 0) return -4;
  if (format == 13) return -5;
  if (!dib || !out || !outSize || !quality) return -4;
  ImageExtractor& extractor = *h->engine->extractor;
  Codex& codex = extractor.codex();
  // The Codex keeps its results until the record is written.
  extractor.keepCodexBuffers = true;
  // The destructor resets the Codex on every way out, early returns and exceptions included, so
  // the buffers kept for this call do not linger into the next one.
  struct Release {
    ImageExtractor& e;
    ~Release() { e.ResetCodex(); }
  } release{extractor};
  // The native template goes here for every format, so out stays untouched until the final bytes
  // are complete.
  std::vector<std::uint8_t> scratch(kNativeBuffer, 0);
  codex.fullExtraction = format == 2 ? 0 : 1;
  const std::int32_t code = EngineCall(h->engine, [&](CSdkEngine& e) {
    return e.extractTemplate(dib, scratch.data(), outSize, quality, 1024, 1024);
  });
  // Engine code 2024 gets the same answer, -8, as an image that yields no minutiae; other engine
  // failures merge into -3.
  if (code != 0) return code == 2024 ? -8 : -3;
  // An image without ridges is extracted cleanly but yields nothing to match.
  if (codex.minutiaCount <= 0) return -8;
  std::vector<std::uint8_t> bytes;
  if (format == 2) {
    const std::uint8_t* minutiae = codex.FindWorkBuffer(1, WorkKey::MinutiaRecords);
    // A missing buffer counts as no minutiae, which makes the span below an empty one.
    const std::size_t count = minutiae ? std::size_t(std::max(codex.minutiaCount, 0)) : 0;
    const RecordTarget target{facts.fingerPosition, facts.impressionType, 500, facts.width, std::abs(facts.height),
                              codex.quality};
    if (WriteAnsiFromExtractor(std::span(minutiae, count * kMinutiaRecordSize), count, 250, target, bytes) != 0)
      return -3;
  } else if (format == 0) {
    const std::size_t length = std::size_t(platform::bytes::readU32(scratch.data()));
    // The first four scratch bytes give the length. The upper limit is 16408 - 40 = 16368, which
    // keeps room for the envelope and trailer added below.
    if (length < kTemplateHeaderBytes || length > kNativeBuffer - kFormat0Extra) return -3;
    bytes.assign(scratch.begin(), scratch.begin() + std::ptrdiff_t(length));
    // These offsets count from the start of the native header, so the fields must be set before
    // the envelope is put in front and shifts every byte.
    bytes[15] |= 1;
    // The crop offsets are stored in 16 bits each, so only their low 16 bits are kept.
    platform::bytes::writeU16(&bytes[16], std::uint16_t(facts.cropX));
    platform::bytes::writeU16(&bytes[18], std::uint16_t(facts.cropY));
    bytes[10] = std::uint8_t(facts.impressionType);
    finger7::PrependFG6Envelope(bytes, 6, 3);
    finger7::AppendFG63Trailer(bytes, facts.width, facts.height, facts.ppi);
  } else {
    const std::int32_t converted = ExtractedRecord(codex, format, facts, bytes);
    if (converted != 0) return converted;
  }
  // Reached only when the whole template has been built, so a failed conversion never leaves a
  // partial one in out.
  std::copy(bytes.begin(), bytes.end(), out);
  *outSize = std::uint32_t(bytes.size());
  return 0;
}

// Wraps the body of an exported function, since an exception must not cross the C boundary. Lack
// of memory becomes -2 and any other exception -3; codes the body returns itself pass through
// unchanged.
template <typename Body>
std::int32_t Guarded(Body body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return -2;
  } catch (...) {
    return -3;
  }
}

}  // namespace
}  // namespace finger6

using namespace finger6;

extern "C" {

// Builds a handle in dependency order: error texts first, because the engine takes the lookup in
// its constructor, then the registry settings, which need the engine, and the matcher last. *out
// is written only when all parts exist, so on failure the caller's pointer keeps its old value.
int32_t VU6Z_IREDinitSDK(EngineHandle** out) {
  if (!out) return -4;
  EngineHandle* h = new (std::nothrow) EngineHandle;
  if (!h) return -2;
  // The function's own address identifies the loaded object that contains it, so the error library
  // is looked for beside that object and not in the current directory.
  const std::filesystem::path folder = FolderOfLoadedObject(reinterpret_cast<const void*>(&VU6Z_IREDinitSDK));
  ErrorText::Lookup texts;
  if (!folder.empty()) texts = OpenErrorLibrary(folder / "libMirsaErr.so");  // a missing library only changes texts
  h->engine = new (std::nothrow) CSdkEngine(std::move(texts));
  if (!h->engine) {
    delete h;
    return 2;
  }
  std::ignore = ReadRegistryParams(h->engine->settings, platform::registry::defaultRoot());  // built-ins stay
  h->neighbourMatcher = new (std::nothrow) NbrMatcher;
  if (!h->neighbourMatcher) {
    delete h->engine;
    delete h;
    return -3;
  }
  *out = h;
  return 0;
}

// Frees the handle and its parts and nulls the caller's pointer, so a second call through the same
// pointer returns at once. Other copies of the pointer are not updated and must not be used
// afterwards.
void VU6Z_IREDcloseSDK(EngineHandle** handle) {
  if (!handle || !*handle) return;
  EngineHandle* h = *handle;
  if (EngineAlive(h->engine)) {
    h->engine->tag = 0;
    delete h->engine;
  }
  delete h->neighbourMatcher;
  delete h;
  *handle = nullptr;
}

int32_t VU6Z_IREDsetSearchParams(EngineHandle* h, const ::SearchParams* params) {
  if (!h || !h->engine || !params || params->speed < 0 || params->speed > 2) return -4;
  // The public struct and the engine's are separate types, so the fields are copied one by one.
  const finger6::SearchParams p{params->angle, params->displacement, params->speed};
  // The engine's own code is dropped here: the caller learns only that the call failed.
  return EngineSetSearchParams(h->engine, &p) != 0 ? -3 : 0;
}

int32_t VU6Z_IREDgetSearchParams(EngineHandle* h, ::SearchParams* out) {
  if (!h || !h->engine || !out) return -4;
  const finger6::SearchParams* p = EngineGetSearchParams(h->engine);
  // The speed is checked again on the way out, so out is left unwritten when the stored value is
  // outside 0..2.
  if (!p || p->speed < 0 || p->speed > 2) return -3;
  out->angle = p->angle;
  out->displacement = p->displacement;
  out->speed = p->speed;
  return 0;
}

int32_t VU6Z_IREDSetMaskImage(EngineHandle* h, const uint8_t* mask, int32_t width, int32_t height) {
  // Both sides are known to be positive before they are widened, and the product is taken in 64
  // bits so it cannot wrap. The limit equals 1024 x 1024: that size passes, while 1025 x 1024 is
  // refused.
  if (!h || !mask || width < 1 || height < 1 || std::uint64_t(width) * std::uint64_t(height) > kMaskCapacity) return -4;
  return Guarded([&] {
    // The copy comes first because it can throw; the stored width and height then change only
    // together with the pixels they describe.
    h->mask.assign(mask, mask + std::size_t(width) * std::size_t(height));
    h->maskWidth = width;
    h->maskHeight = height;
    return 0;
  });
}

// With a null out this only reports the buffer size for the format. Otherwise it hands over a
// zeroed block, to be released with freeTemplate, and returns the same size. The handle is not
// used.
int32_t VU6Z_IREDallocateTemplateFmt(EngineHandle*, void** out, int32_t format) {
  const int32_t size = TemplateBufferSize(format);
  if (!out) return size;
  // A zero size still gets a block, so freeTemplate has one to free.
  void* block = std::calloc(size > 0 ? std::size_t(size) : 1, 1);
  if (!block) return -2;
  *out = block;
  return size;
}

int32_t VU6Z_IREDfreeTemplate(EngineHandle*, void** templ) {
  if (!templ) return -4;
  // free accepts null, so an already cleared pointer passes through without effect.
  std::free(*templ);
  *templ = nullptr;
  return 0;
}

int32_t VU6Z_IREDreadBmp(EngineHandle* h, const char* path, uint32_t* size, uint8_t* buffer) {
  if (!HandleReady(h)) return -4;
  // Running the reader through EngineCall keeps the error text in step with its code, even though
  // the caller sees every failure as -3.
  return EngineCall(h->engine, [&](CSdkEngine&) { return readBmpFile(path, size, buffer); }) != 0 ? -3 : 0;
}

int32_t VU6Z_IREDformatDIB(const uint8_t* pixels, int32_t width, int32_t height, int32_t ppi, uint32_t* size,
                           uint8_t* dib) {
  return FormatDIB(pixels, width, height, ppi, size, dib);
}

// Takes raw pixels through three steps: FitImageSize crops an image too large for its resolution,
// FormatDIB wraps the result as a DIB, and ProcessCore extracts and writes the template. Unlike
// ProcessCore, it answers -5 and not -4 for a format outside 0..13.
int32_t VU6Z_IREDprocess(EngineHandle* h, const uint8_t* pixels, int32_t width, int32_t height, int32_t ppi,
                         int32_t fingerPosition, int32_t impressionType, int32_t format, uint8_t* out, uint32_t* outSize, uint8_t* quality) {
  if (!h || !pixels || !out || !outSize || !quality || width < 1 || height < 1 || ppi < 1) return -4;
  if (format > 13 || format < 0) return -5;
  return Guarded([&]() -> int32_t {
    const std::uint64_t need = DibSize(width, height);
    // The size is passed on through a 32-bit variable, so a larger one is refused before the cast
    // could cut it.
    if (need > 0xFFFFFFFFu) return -2;
    // Sized for the uncropped image. Fitting only ever shrinks a side, so the fitted image needs
    // no more than this.
    std::vector<std::uint8_t> dib(need);
    FittedImage fitted;
    if (FitImageSize(pixels, width, height, ppi, 1, fitted) != 0) return -2;
    std::uint32_t dibSize = std::uint32_t(need);
    const int32_t formatted = FormatDIB(fitted.pixels.data(), fitted.width, fitted.height, ppi, &dibSize, dib.data());
    if (formatted != 0) return formatted;
    // The facts carry the caller's original size, not the fitted one; the crop offsets record
    // where the fitted window started within it.
    const ImageFacts facts{width, height, ppi, fingerPosition, impressionType, fitted.cropX, fitted.cropY};
    return ProcessCore(h, dib.data(), format, facts, out, outSize, quality);
  });
}

// For callers that already have a DIB: nothing is fitted, so the crop offsets are zero. Width,
// height and resolution describe the image in the output and do not size the DIB.
int32_t FG6TprocessDIB(EngineHandle* h, const uint8_t* dib, int32_t width, int32_t height, int32_t ppi,
                       int32_t fingerPosition, int32_t impressionType, int32_t format, uint8_t* out, uint32_t* outSize,
                       uint8_t* quality) {
  const ImageFacts facts{width, height, ppi, fingerPosition, impressionType, 0, 0};
  return Guarded([&] { return ProcessCore(h, dib, format, facts, out, outSize, quality); });
}

// Converts into a private vector and copies at the end, so a failure leaves out and outSize
// unchanged. The two unnamed parameters are ignored. The converter's own code is returned as it
// is, whereas an exception becomes -2 or -3.
int32_t VU6Z_IREDconvertTemplate(const void* source, int32_t sourceFormat, int32_t* fingerPosition,
                                 int32_t* impressionType, uint32_t* width, uint32_t* height, int32_t targetFormat,
                                 int32_t, int32_t, uint32_t* recordWidth, uint32_t* recordHeight, uint8_t* out,
                                 uint32_t* outSize) {
  if (!out || !outSize) return -4;
  return Guarded([&] {
    std::vector<std::uint8_t> converted;
    const int32_t code = ConvertTemplateCore(static_cast<const std::uint8_t*>(source), sourceFormat,
                                             ConvertInputs{fingerPosition, impressionType, width, height},
                                             targetFormat, ConvertOutputs{recordWidth, recordHeight}, converted);
    if (code != 0) return code;
    std::copy(converted.begin(), converted.end(), out);
    *outSize = std::uint32_t(converted.size());
    return 0;
  });
}

int32_t VU6Z_IREDextractFG5CTemplate(const uint8_t* nativeTemplate, uint8_t* out, uint32_t* outSize) {
  if (!nativeTemplate || !out || !outSize) return -4;
  *outSize = 0;
  // The size was zeroed before any work, so after a failure it reads 0 and not a leftover value.
  return Guarded([&]() -> int32_t {
    MinutiaRecord record;
    // nativeTemplate must point at the payload without an envelope. The span is 16408 - 8 = 16400
    // bytes long whatever the template's real length, so the caller's buffer must be at least that
    // large.
    const auto payload = std::span(nativeTemplate, kNativeBuffer - kEnvelopeSize);
    const int32_t code = NativeToMinutiaRecord(payload, false, record);
    if (code != 0) return -3;
    const std::vector<std::uint8_t> bytes = WriteMinutiaRecord(record);
    std::copy(bytes.begin(), bytes.end(), out);
    *outSize = std::uint32_t(bytes.size());
    return 0;
  });
}

// Packs up to two fingers into one record. Either record pointer may be null, and that finger then
// gets an empty view; one that is given must state a count in 0..250 or the call ends with -3.
int32_t VU6Z_IREDbuildILOBIR(const uint8_t* recordA, uint8_t qualityA, uint8_t positionA, const uint8_t* recordB,
                             uint8_t qualityB, uint8_t positionB, uint8_t* out, uint32_t* outSize) {
  if (!out || !outSize) return -4;
  return Guarded([&]() -> int32_t {
    MinutiaRecord a, b;
    if ((recordA && !ReadCallerRecord(recordA, a)) || (recordB && !ReadCallerRecord(recordB, b))) return -3;
    std::vector<std::uint8_t> bir;
    // The null pointer has to be passed on as such: the default-built a or b would look like a
    // present finger with no minutiae.
    if (BuildIloRecord(IloFinger{recordA ? &a : nullptr, qualityA, positionA},
                       IloFinger{recordB ? &b : nullptr, qualityB, positionB}, bir) != 0)
      return -3;
    std::copy(bir.begin(), bir.end(), out);
    *outSize = std::uint32_t(bir.size());
    return 0;
  });
}

int32_t VU6Z_IREDdecodeILOBIR(const uint8_t* bir, uint8_t* recordA, uint8_t* qualityA, uint8_t* positionA,
                              uint8_t* recordB, uint8_t* qualityB, uint8_t* positionB) {
  if (!bir || !recordA || !qualityA || !positionA || !recordB || !qualityB || !positionB) return -4;
  return Guarded([&]() -> int32_t {
    IloDecoded a, b;
    // No length comes from the caller, so the span covers the largest record allowed; the decoder
    // then keeps to the length stated in the record's first four bytes.
    if (DecodeIloRecord(std::span(bir, kIloMaxSize), a, b) != 0) return -3;
    // Both records are serialised before the first output is written, so an exception here leaves
    // all outputs unchanged.
    const std::vector<std::uint8_t> bytesA = WriteMinutiaRecord(a.record), bytesB = WriteMinutiaRecord(b.record);
    std::copy(bytesA.begin(), bytesA.end(), recordA);
    std::copy(bytesB.begin(), bytesB.end(), recordB);
    *qualityA = a.quality, *positionA = a.position;
    *qualityB = b.quality, *positionB = b.position;
    return 0;
  });
}

// Compares two templates directly. Both are converted to format 7 for the neighbour matcher; when
// both are format 0, the engine also compares their opened payloads and adds a second score. Once
// the arguments are accepted the scores are zeroed, and they stay zero if any later step fails.
int32_t VU6Z_IREDmatch(EngineHandle* h, const uint8_t* templateA, int32_t formatA, const uint8_t* templateB,
                       int32_t formatB, uint32_t* scoreA, int32_t* scoreB, float* score) {
  if (!HandleReady(h) || formatA < 0 || formatA > 13 || formatB < 0 || formatB > 13) return -4;
  if (!templateA || !templateB || !scoreA || !scoreB || !score) return -4;
  const std::size_t size0 = std::size_t(TemplateBufferSize(0));
  // For other formats the payload is just the template and serves only the null test below; format
  // 0 gives null when its envelope cannot be opened.
  const std::uint8_t* payloadA = formatA == 0 ? OpenEnvelope6(std::span(templateA, size0)) : templateA;
  const std::uint8_t* payloadB = formatB == 0 ? OpenEnvelope6(std::span(templateB, size0)) : templateB;
  if (!payloadA || !payloadB) return -4;
  *scoreA = 0;
  *scoreB = 0;
  *score = 0;
  // Each side passes the loader's checks, so a template the loader refuses
  // is refused here with the same code, in either argument order.
  return Guarded([&]() -> int32_t {
    std::vector<std::uint8_t> a, b;
    if (const int32_t code = ToMinutiaRecord(templateA, formatA, a); code != 0) return code;
    if (const int32_t code = ToMinutiaRecord(templateB, formatB, b); code != 0) return code;
    std::int32_t rawB = 0;
    // A failure of the neighbour matcher counts as a score of 0 here and does not end the call,
    // unlike in matchEx.
    if (h->neighbourMatcher->match(a, b, rawB) != 0) rawB = 0;
    std::uint32_t rawA = 0;
    if (formatA == 0 && formatB == 0) {
      const int32_t second = EngineCall(
          h->engine, [&](CSdkEngine& e) { return e.loadProbe(payloadB, PayloadCapacity(templateB, payloadB)); });
      if (second != 0) return second;
      // One capacity has to hold for both payloads, so the smaller of the two is passed.
      const int32_t pair = EngineCall(h->engine, [&](CSdkEngine& e) {
        return e.matchPair(payloadA, payloadB, &rawA,
                           std::min(PayloadCapacity(templateA, payloadA), PayloadCapacity(templateB, payloadB)));
      });
      if (pair != 0) return pair;
    }
    *scoreA = rawA;
    *scoreB = rawB;
    *score = formatA == 0 && formatB == 0 ? float(double(rawB) / 150.0 + rawA) : float(2.0 * rawB / 150.0);
    return 0;
  });
}

// Stores a probe for later matchEx calls. A format-0 template is loaded into the engine and the
// neighbour matcher, any other format into the neighbour matcher alone.
int32_t VU6Z_IREDloadTemplate(EngineHandle* h, int32_t format, const uint8_t* templ) {
  if (!HandleReady(h) || format < 0 || format > 13 || !templ) return -4;
  h->loadedFormat = format;
  // Any failure leaves no probe: the next matchEx answers -3 rather than
  // scoring an earlier probe.
  const int32_t code = Guarded([&]() -> int32_t {
    int32_t c1 = 0;
    if (format == 0) {
      const std::uint8_t* payload = OpenEnvelope6(std::span(templ, std::size_t(TemplateBufferSize(0))));
      if (!payload) return -4;
      c1 = EngineCall(h->engine, [&](CSdkEngine& e) { return e.loadProbe(payload, PayloadCapacity(templ, payload)); });
    }
    std::vector<std::uint8_t> record;
    const int32_t c2 = ToMinutiaRecord(templ, format, record);
    // The neighbour matcher is loaded only after both earlier steps succeed, so it never holds a
    // template the engine or the reader refused.
    const int32_t c3 = (c1 == 0 && c2 == 0) ? std::int16_t(h->neighbourMatcher->load(record)) : 0;
    // c3 can be nonzero only when c1 and c2 are both 0, so the order matters just between those
    // two: the reader's code wins over the engine's.
    return c3 != 0 ? c3 : c2 != 0 ? c2 : c1;
  });
  if (code != 0) {
    h->loadedFormat = kNoTemplate;
    h->neighbourMatcher->clearProbe();
  }
  return code;
}

// Compares a template with the probe from loadTemplate. The engine takes part only when both sides
// are format 0; the neighbour matcher runs for every readable template while a probe is loaded.
// Both must succeed for a combined score, and every failure past the argument checks is reported
// as -3 or, for lack of memory, -2.
int32_t VU6Z_IREDmatchEx(EngineHandle* h, const uint8_t* templ, int32_t format, uint32_t* scoreA, int32_t* scoreB,
                         float* score) {
  if (!HandleReady(h) || !templ || !scoreA || !scoreB || !score || format < 0 || format > 13) return -4;
  return Guarded([&] {
    std::uint32_t rawA = 0;
    int32_t c1 = 0;
    if (h->loadedFormat == 0 && format == 0) {
      const std::uint8_t* payload = OpenEnvelope6(std::span(templ, std::size_t(TemplateBufferSize(0))));
      // An envelope that cannot be opened skips the engine and leaves c1 at 0, so the outcome then
      // rests on the reader and the neighbour matcher.
      if (payload)
        c1 = EngineCall(h->engine,
                        [&](CSdkEngine& e) { return e.matchLoaded(payload, &rawA, PayloadCapacity(templ, payload)); });
    }
    *scoreA = rawA;
    std::vector<std::uint8_t> record;
    const int32_t c2 = ToMinutiaRecord(templ, format, record);
    std::int32_t rawB = 0;
    // Starts as a failure, so a refused template or a missing probe ends in -3 without the matcher
    // being called. scoreB is not written in that case.
    int32_t c3 = -3;
    if (c2 == 0 && h->loadedFormat != kNoTemplate) {
      c3 = h->neighbourMatcher->matchLoaded(record, rawB);
      *scoreB = rawB;
    }
    // Unlike in match, a neighbour matcher failure voids the whole result, and the engine's score
    // in scoreA does not rescue it.
    if (c1 == 0 && c3 == 0) {
      const bool native = h->loadedFormat == 0 && format == 0;
      *score = native ? float(double(rawB) / 150.0 + rawA) : float(2.0 * rawB / 150.0);
      return 0;
    }
    *score = 0;
    return -3;
  });
}

int32_t VU6Z_IREDloadTemplateIntegral(EngineHandle* h, const uint8_t* templ) {
  // The handle is tested before the template, so a null integralMatcher gives -7 even when templ
  // is null too.
  if (!h || !h->integralMatcher) return -7;
  if (!templ || !OpenEnvelope6(std::span(templ, std::size_t(TemplateBufferSize(0))))) return -4;
  return kNotBuilt;
}

int32_t VU6Z_IREDmatchTemplateIntegral(EngineHandle* h, const uint8_t* templ) {
  if (!h || !h->integralMatcher) return -7;
  if (!templ || !OpenEnvelope6(std::span(templ, std::size_t(TemplateBufferSize(0))))) return -4;
  return kNotBuilt;
}

}  // extern "C"
