/*
 * Keeps a grid of 3D points in four parallel arrays (flag, x, y, z), fills it from text,
 * compressed or binary files or from memory, and offers filtering, smoothing and gray rendering.
 * Pixel (x, y) sits at index y * width + x in all four. Image objects are handles to shared data:
 * a change made in place shows in every copy, and deepCopy is the way to separate them. The
 * loaders instead build a new grid and swap it in at the end, so a failed load keeps the old
 * points and other copies keep theirs.
 */
#include "EGM/DepthImage.h"

#include "EGM/IppUtils.h"
#include "CvaImage/ByteImage.h"
#include "ErrorFrame.h"
#include "core/Notification.h"
#include "platform/ipp/filters.h"
#include "platform/ipp/statistics.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Handed to posix_spawnp so that the child runs with this process's environment.
extern char** environ;

namespace kqegm {

struct DepthImageData {
  unsigned width = 0;
  unsigned height = 0;
  std::unique_ptr<unsigned char[]> valid;
  std::unique_ptr<float[]> x;
  std::unique_ptr<float[]> y;
  std::unique_ptr<float[]> z;

  // Widened before multiplying: 65536 x 65536 would wrap to 0 in 32 bits.
  std::size_t size() const { return std::size_t(width) * height; }
  // Arrays of widthA x heightA, not initialised.
  static std::shared_ptr<DepthImageData> allocate(unsigned widthA, unsigned heightA) {
    auto d = std::make_shared<DepthImageData>();
    d->width = widthA;
    d->height = heightA;
    const std::size_t n = d->size();
    // An empty grid keeps null arrays, so code that touches them has to check the size or a
    // pixel's bounds first.
    if (n != 0) {
      d->valid.reset(new unsigned char[n]);
      d->x.reset(new float[n]);
      d->y.reset(new float[n]);
      d->z.reset(new float[n]);
    }
    return d;
  }
};

namespace {

constexpr const char* revisionC = "$Revision: 1.1 $";
// Grids beyond this many pixels are refused before anything is allocated.
constexpr std::uint64_t maxPixelsC = std::uint64_t(1) << 28;
// Decompressed text beyond this is refused.
constexpr std::size_t maxTextBytesC = std::size_t(1) << 32;

bool endsWith(const std::string& textA, const std::string& endA) {
  return textA.size() >= endA.size() && textA.compare(textA.size() - endA.size(), endA.size(), endA) == 0;
}

// Whitespace-separated numbers of a text, read in order; every read checked.
class TextNumbers {
public:
  // Holds pointers into textA, so the string must outlive the reader and stay unchanged.
  explicit TextNumbers(const std::string& textA) : atM(textA.data()), endM(textA.data() + textA.size()) {}
  [[nodiscard]] bool readInt(long long& valueA) {
    skip();
    const char* from = atM;
    // std::from_chars takes no plus sign, so it is stepped over here. If the read fails, the
    // cursor stays in front of the number.
    if (from != endM && *from == '+') ++from;
    auto r = std::from_chars(from, endM, valueA);
    if (r.ec != std::errc()) return false;
    atM = r.ptr;
    return true;
  }
  [[nodiscard]] bool readFloat(float& valueA) {
    skip();
    const char* from = atM;
    if (from != endM && *from == '+') ++from;
    auto r = std::from_chars(from, endM, valueA);
    // A number too small or too large for float is read again as double: 1e-50 then becomes 0
    // instead of failing the file. What does not fit double either still fails.
    if (r.ec == std::errc::result_out_of_range) {
      double wide = 0;
      r = std::from_chars(from, endM, wide);
      valueA = static_cast<float>(wide);
    }
    if (r.ec != std::errc()) return false;
    atM = r.ptr;
    return true;
  }
  // The literal text (spaces in it match any run of white space).
  [[nodiscard]] bool expect(const char* wordsA) {
    // A space also matches where the text has no white space. After a mismatch the cursor stays
    // where it stopped, so the caller has to give up and not try another pattern.
    for (const char* w = wordsA; *w != '\0'; ++w) {
      if (*w == ' ') {
        skip();
        continue;
      }
      if (atM == endM || *atM != *w) return false;
      ++atM;
    }
    return true;
  }
  std::size_t left() const { return std::size_t(endM - atM); }

private:
  void skip() {
    while (atM != endM && (*atM == ' ' || *atM == '\t' || *atM == '\n' || *atM == '\r' || *atM == '\v' || *atM == '\f'))
      ++atM;
  }
  const char* atM;
  const char* endM;
};

std::string readWhole(std::istream& inA) {
  return std::string(std::istreambuf_iterator<char>(inA), std::istreambuf_iterator<char>());
}

// Assembled from single bytes, so it works at unaligned addresses and on hosts of either byte
// order.
std::uint32_t readU32(const unsigned char* pA) {
  return std::uint32_t(pA[0]) | std::uint32_t(pA[1]) << 8 | std::uint32_t(pA[2]) << 16 | std::uint32_t(pA[3]) << 24;
}

float readF32(const unsigned char* pA) {
  const std::uint32_t bits = readU32(pA);
  float v;
  // Copying the bits reinterprets them as a float without breaking the aliasing rules.
  std::memcpy(&v, &bits, 4);
  return v;
}

std::int32_t readI32(const unsigned char* pA) { return static_cast<std::int32_t>(readU32(pA)); }

}  // namespace

// Even an empty image gets a data object, so the accessors can use dataM without a null test.
DepthImage::DepthImage() : dataM(std::make_shared<DepthImageData>()) {}

// Takes ownership of the four arrays without copying them. They must come from new[], as
// unique_ptr releases them with delete[], and hold widthA * heightA elements each.
DepthImage::DepthImage(unsigned widthA, unsigned heightA, unsigned char* validA, float* xA, float* yA, float* zA)
    : dataM(std::make_shared<DepthImageData>()) {
  dataM->width = widthA;
  dataM->height = heightA;
  dataM->valid.reset(validA);
  dataM->x.reset(xA);
  dataM->y.reset(yA);
  dataM->z.reset(zA);
}

DepthImage::DepthImage(const DepthImage& otherA) = default;

DepthImage& DepthImage::operator=(const DepthImage& otherA) {
  if (this != &otherA) dataM = otherA.dataM;
  return *this;
}

DepthImage::~DepthImage() = default;

// Shares the points with this image, unlike deepCopy, which allocates arrays of its own.
std::unique_ptr<DepthImage> DepthImage::copy() const { return std::make_unique<DepthImage>(*this); }

std::unique_ptr<DepthImage> DepthImage::deepCopy() const {
  auto copy = std::make_unique<DepthImage>();
  const DepthImageData& s = *dataM;
  copy->dataM = DepthImageData::allocate(s.width, s.height);
  const std::size_t n = s.size();
  if (n != 0) {
    std::copy(s.valid.get(), s.valid.get() + n, copy->dataM->valid.get());
    std::copy(s.x.get(), s.x.get() + n, copy->dataM->x.get());
    std::copy(s.y.get(), s.y.get() + n, copy->dataM->y.get());
    std::copy(s.z.get(), s.z.get() + n, copy->dataM->z.get());
  }
  return copy;
}

unsigned DepthImage::width() const { return dataM->width; }
unsigned DepthImage::height() const { return dataM->height; }
// The raw pointers belong to the shared data. They lapse once the last image that uses this data
// is destroyed or loads another grid.
const unsigned char* DepthImage::valid() const { return dataM->valid.get(); }
const float* DepthImage::x() const { return dataM->x.get(); }
const float* DepthImage::y() const { return dataM->y.get(); }
const float* DepthImage::z() const { return dataM->z.get(); }

bool DepthImage::get3DCoordsByPixelPosition(const wtimg::Point2DT<int>& positionA, float& xA, float& yA,
                                            float& zA) const {
  // Cleared first, so a caller that ignores a false result sees (0, 0, 0).
  xA = yA = zA = 0;
  const DepthImageData& d = *dataM;
  // Negative positions are tested before the casts, which would turn them into huge unsigned
  // values.
  if (positionA.x < 0 || positionA.y < 0 || unsigned(positionA.x) >= d.width || unsigned(positionA.y) >= d.height)
    return false;
  // With a width of 640, pixel (3, 2) has index 2 * 640 + 3 = 1283.
  const std::size_t i = std::size_t(positionA.y) * d.width + unsigned(positionA.x);
  if (d.valid[i] != 1) return false;
  xA = d.x[i];
  yA = d.y[i];
  zA = d.z[i];
  return true;
}

bool DepthImage::set3DCoordsByPixelPosition(const wtimg::Point2DT<int>& positionA, float xA, float yA, float zA) {
  DepthImageData& d = *dataM;
  if (positionA.x < 0 || positionA.y < 0 || unsigned(positionA.x) >= d.width || unsigned(positionA.y) >= d.height)
    return false;
  const std::size_t i = std::size_t(positionA.y) * d.width + unsigned(positionA.x);
  // Moves only points that are already valid; it does not make an invalid pixel valid.
  if (d.valid[i] != 1) return false;
  d.x[i] = xA;
  d.y[i] = yA;
  d.z[i] = zA;
  return true;
}

// Clears the flag alone and keeps the coordinates. The caller must pass a pixel inside the grid,
// as the index is not checked.
void DepthImage::setInvalid(unsigned xA, unsigned yA) { dataM->valid[std::size_t(yA) * dataM->width + xA] = 0; }

// Sets the flag and z, while x and y keep what they held. The caller answers for the bounds here
// too.
void DepthImage::setValidDepth(unsigned xA, unsigned yA, float zA) {
  const std::size_t i = std::size_t(yA) * dataM->width + xA;
  dataM->valid[i] = 1;
  dataM->z[i] = zA;
}

// Flags other than 1 are reduced to 0 as well, so afterwards the flags are strictly 0 or 1 and
// invalid points carry no stale coordinates.
void DepthImage::setInvalidPointsToZero(DepthImage* imageA) {
  DepthImageData& d = *imageA->dataM;
  for (std::size_t i = 0; i < d.size(); ++i) {
    if (d.valid[i] == 1) continue;
    d.valid[i] = 0;
    d.x[i] = d.y[i] = d.z[i] = 0;
  }
}

void DepthImage::readDepthImageFromFile(const char* fileNameA) {
  const std::string name = fileNameA != nullptr ? fileNameA : "";
  // Tested first, so a name such as a.3d.gz goes through decompression and is then parsed as text,
  // not as a binary format. A name with none of these endings is read as plain text.
  if (endsWith(name, ".Z") || endsWith(name, ".gz")) return readCompressedDepthImageFromFile(fileNameA);
  if (endsWith(name, ".3d")) return readBinary(name, 0);
  if (endsWith(name, ".3dr")) return readBinary(name, 1);
  if (endsWith(name, ".3ds")) return readBinary(name, 2);
  std::ifstream in(name, std::ios::binary);
  if (!in) kqegm::throwError("Cannot open File : " + name, revisionC);
  readAbsText(readWhole(in), name);
}

void DepthImage::readDepthImageFromAbsFile(const char* fileNameA) {
  const std::string name = fileNameA != nullptr ? fileNameA : "";
  std::ifstream in(name, std::ios::binary);
  if (!in) kqegm::throwError("Cannot open File : " + name, revisionC);
  readAbsText(readWhole(in), name);
}

// Expects the header, then all flags, then all X, all Y and all Z values. Everything goes into a
// new grid, and the image changes only after the last value has been read.
void DepthImage::readAbsText(const std::string& textA, const std::string& fileNameA) {
  // Named as callers and logs know it.
  constexpr kqxcp::ErrorOrigin originC{.function = "kqegm::DepthImage::readDepthImageFromAbsFile"};
  const std::string refused = "Cannot import File : " + fileNameA;
  TextNumbers in(textA);
  long long rows = 0, columns = 0;
  if (!in.readInt(rows) || !in.expect(" rows ") || !in.readInt(columns) ||
      !in.expect(" columns pixels (flag X Y Z): "))
    kqegm::throwError(refused + " (no header)", revisionC, originC);
  // Each of the 4 x rows x columns values takes at least two characters.
  if (rows <= 0 || columns <= 0 || std::uint64_t(rows) * std::uint64_t(columns) > maxPixelsC ||
      std::uint64_t(rows) * std::uint64_t(columns) * 8 > in.left() + 1)
    kqegm::throwError(refused + " (" + std::to_string(rows) + " rows, " + std::to_string(columns) + " columns)",
                      revisionC, originC);
  // Columns become the width and rows the height, while the header names the rows first.
  auto d = DepthImageData::allocate(unsigned(columns), unsigned(rows));
  const std::size_t n = d->size();
  for (std::size_t i = 0; i < n; ++i) {
    long long flag;
    if (!in.readInt(flag)) kqegm::throwError(refused + " (flag " + std::to_string(i) + ")", revisionC, originC);
    // Only the low byte of the flag counts: 257 is stored as 1 and 256 as 0.
    d->valid[i] = static_cast<unsigned char>(flag & 0xFF);
  }
  for (int c = 0; c < 3; ++c) {
    float* values = c == 0 ? d->x.get() : c == 1 ? d->y.get() : d->z.get();
    for (std::size_t i = 0; i < n; ++i) {
      float v;
      if (!in.readFloat(v))
        kqegm::throwError(refused + " (" + "XYZ"[c] + " value " + std::to_string(i) + ")", revisionC, originC);
      // X is kept, while Y and Z change sign: a Y of 5 in the file is stored as -5. Z is forced to
      // 0 where the flag is 0.
      if (c == 0)
        values[i] = v;
      else if (c == 1)
        values[i] = -v;
      else
        values[i] = d->valid[i] != 0 ? -v : 0.0f;
    }
  }
  dataM = d;
  // Works on the grid just installed, so flags above 1 end up as 0 along with their coordinates.
  setInvalidPointsToZero(this);
}

// Runs zcat with its output on a pipe, gathers the text in memory and parses it once the child has
// ended well. No shell is involved, so the file name arrives as a single argument whatever
// characters it holds.
void DepthImage::readCompressedDepthImageFromFile(const char* fileNameA) {
  const std::string name = fileNameA != nullptr ? fileNameA : "";
  int fds[2];
  if (pipe(fds) != 0) kqegm::throwError("Can't decompress depth image!", revisionC);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In the child the write end becomes standard output; the two original descriptors are then
  // closed, as it no longer needs them.
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  // "--" ends the options: no name can be taken for one.
  char program[] = "zcat", endOfOptions[] = "--";
  std::vector<char> nameCopy(name.begin(), name.end());
  nameCopy.push_back('\0');
  char* argv[] = {program, endOfOptions, nameCopy.data(), nullptr};
  pid_t child = -1;
  const int spawned = posix_spawnp(&child, "zcat", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its write end. While it stays open, read would never report the end of
  // the data and the loop below would hang.
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    kqegm::throwError("Can't decompress depth image!", revisionC);
  }
  std::string text;
  bool tooLong = false;
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(fds[0], buffer, sizeof buffer);
    // A signal may interrupt the read before data arrives; that is no end of the data.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    // Tested before appending, so the text never grows beyond the limit.
    if (text.size() + std::size_t(got) > maxTextBytesC) {
      tooLong = true;
      break;
    }
    text.append(buffer, std::size_t(got));
  }
  // Closed before waiting: if reading stopped early, a child still writing now gets a broken pipe
  // instead of blocking on a full one, and waitpid can return.
  close(fds[0]);
  int status = 0;
  // Collects the child in all cases, also after a text that was too long, so that no zombie stays
  // behind.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // Reported before the exit status, because cutting the child off can itself make it end with a
  // failure.
  if (tooLong) kqegm::throwError("Cannot import File : " + name + " (decompressed text too long)", revisionC);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) kqegm::throwError("Can't decompress depth image!", revisionC);
  readAbsText(text, name);
}

// formatA is 0, 1 or 2 and also indexes the table of function names. The formats share the header
// and differ in record size, point order and axes.
void DepthImage::readBinary(const std::string& fileNameA, int formatA) {
  static const char* const functionsC[] = {"kqegm::DepthImage::readDepthImageFrom3DVFile",
                                           "kqegm::DepthImage::readDepthImageFrom3DRFile",
                                           "kqegm::DepthImage::readDepthImageFrom3DSFile"};
  // Named as callers and logs know it.
  const kqxcp::ErrorOrigin origin{.function = functionsC[formatA]};
  std::ifstream in(fileNameA, std::ios::binary);
  if (!in) kqegm::throwError("Cannot open File : " + fileNameA, revisionC, origin);
  const std::string bytes = readWhole(in);
  const std::string refused = "Cannot import File : " + fileNameA;
  // The header takes 132 bytes: 120 that are skipped, then three 32-bit words with the two
  // dimensions and a value that affects the record size.
  if (bytes.size() < 132) kqegm::throwError(refused + " (no header)", revisionC, origin);
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::int32_t n1 = readI32(b + 120), n2 = readI32(b + 124), v = readI32(b + 128);
  // Format 2 stores three floats and a flag byte, 13 bytes in all. The others store three floats,
  // and four more bytes that are stepped over if v is 4.
  const std::size_t record = formatA == 2 ? 13 : (v == 4 ? 16 : 12);
  // The signs are tested before the casts, and the pixel limit before the multiplication by the
  // record size, so the product stays at or below 2^28 * 16 = 2^32. Bytes after the last record
  // are accepted.
  if (n1 <= 0 || n2 <= 0 || std::uint64_t(n1) * std::uint64_t(n2) > maxPixelsC ||
      std::uint64_t(n1) * std::uint64_t(n2) * record > bytes.size() - 132)
    kqegm::throwError(refused + " (" + std::to_string(n1) + " x " + std::to_string(n2) + " points)", revisionC, origin);
  // Format 1 is turned by a quarter, so its two dimensions change places.
  const unsigned w = formatA == 1 ? unsigned(n2) : unsigned(n1), h = formatA == 1 ? unsigned(n1) : unsigned(n2);
  auto d = DepthImageData::allocate(w, h);
  const unsigned char* r = b + 132;
  auto put = [&](std::size_t pixelA, float xA, float yA, float zA, unsigned char validA) {
    d->x[pixelA] = xA;
    d->y[pixelA] = yA;
    d->z[pixelA] = zA;
    d->valid[pixelA] = validA;
  };
  // Points come column by column here, with j running down the rows. There is no flag in the file:
  // a z above 1.1 makes the point valid, and a NaN fails that test.
  if (formatA == 0) {
    for (std::int32_t i = 0; i < n1; ++i)
      for (std::int32_t j = 0; j < n2; ++j, r += record) {
        const float z = readF32(r + 8);
        put(std::size_t(j) * w + unsigned(i), readF32(r), readF32(r + 4), z, z > 1.1f ? 1 : 0);
      }
  } else if (formatA == 1) {
    // Pixel columns are filled from the right: with n2 = 4, j = 0 goes to column 3. The stored x
    // is the negated second value, y is the first value and z changes sign; validity is judged on
    // z before that.
    for (std::int32_t j = 0; j < n2; ++j)
      for (std::int32_t i = 0; i < n1; ++i, r += record) {
        const float z = readF32(r + 8);
        put(std::size_t(i) * w + unsigned(n2 - 1 - j), -readF32(r + 4), readF32(r), -z, z > 1.1f ? 1 : 0);
      }
  } else {
    // Points come row by row and bring their own flag byte, which is stored as it is. Pixel access
    // accepts only the value 1.
    for (std::int32_t j = 0; j < n2; ++j)
      for (std::int32_t i = 0; i < n1; ++i, r += record)
        put(std::size_t(j) * w + unsigned(i), readF32(r), readF32(r + 4), readF32(r + 8), r[12]);
  }
  dataM = d;
}

// Takes points stored column by column and lays them out by rows, flagging all of them valid. A
// null pointer is accepted only if a dimension is 0.
void DepthImage::convertXYZ1Format(const float* pointsA, int widthA, int heightA) {
  if (widthA < 0 || heightA < 0 || std::uint64_t(widthA) * std::uint64_t(heightA) > maxPixelsC ||
      (pointsA == nullptr && widthA != 0 && heightA != 0))
    kqegm::throwError("Cannot import File : " + std::to_string(widthA) + " x " + std::to_string(heightA) + " points",
                      revisionC);
  auto d = DepthImageData::allocate(unsigned(widthA), unsigned(heightA));
  for (int c = 0; c < widthA; ++c)
    for (int r = 0; r < heightA; ++r) {
      // With a height of 4, column 2 and row 1 is point 9, so its floats start at offset 27.
      const float* p = pointsA + 3 * (std::size_t(c) * heightA + r);
      const std::size_t i = std::size_t(r) * unsigned(widthA) + unsigned(c);
      d->x[i] = p[0];
      d->y[i] = p[1];
      d->z[i] = p[2];
      d->valid[i] = 1;
    }
  dataM = d;
}

// Invalidates points whose depth strays too far from the median of their surroundings. Depths are
// first centred on the mean and scaled to 16-bit integers, so that one standard deviation spans
// 2000 steps, and the threshold is scaled the same way. With a deviation of 10 the scale is 200,
// and a threshold of 0.5 becomes a limit of 100.
void DepthImage::filterMeasurementErrors(float thresholdA, int maskWidthA, int maskHeightA) {
  namespace ipp = platform::ipp;
  if (maskWidthA <= 0 || maskHeightA <= 0)
    kqegm::throwError("DepthImage::filterMeasurementErrors: mask " + std::to_string(maskWidthA) + " x " +
                          std::to_string(maskHeightA) + " refused",
                      revisionC);
  DepthImageData& d = *dataM;
  const int w = int(d.width), h = int(d.height);
  const std::size_t n = d.size();
  if (n == 0) return;
  double mean = 0, deviation = 0;
  kqipp::IppUtils::checkIppError(ipp::MeanStdDevMasked(ipp::Whole(ipp::Packed<const float>(d.z.get(), w, h)),
                                                       ipp::Whole(ipp::Packed<const std::uint8_t>(d.valid.get(), w, h)),
                                                       &mean, &deviation));
  // A flat surface has no spread; the small substitute avoids a division by zero.
  if (deviation == 0) deviation = 0.00001;
  const float scale = static_cast<float>(2000.0 / deviation);
  // trunc(scale) as a 16-bit value: its residue modulo 2^16.
  double wrapped = std::fmod(std::trunc(double(scale)), 65536.0);
  // A scale of 40000, for instance, becomes 40000 - 65536 = -25536.
  if (wrapped >= 32768) wrapped -= 65536;
  if (wrapped < -32768) wrapped += 65536;
  const float t = static_cast<float>(float(wrapped) * thresholdA);
  // The negated test refuses a NaN threshold as well, before the conversion to an integer.
  if (!(t >= -32768 && t <= 32767))
    kqegm::throwError("Threshold for filtering measurement errors out of range!", revisionC);
  const std::int16_t limit = static_cast<std::int16_t>(static_cast<std::int32_t>(std::trunc(t + 0.5f)));

  std::vector<std::int16_t> d16(n), median(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    float v = (d.z[i] - static_cast<float>(mean)) * scale;
    // Clamping to 30000 cuts depths off at 15 standard deviations and keeps the cast in range. NaN
    // is replaced first, as it would pass through the clamp.
    v = std::isnan(v) ? 0.0f : std::clamp(v, -30000.0f, 30000.0f);
    d16[i] = static_cast<std::int16_t>(std::nearbyint(v));
  }
  // A mask larger than the grid leaves all medians at 0, which stands for the mean depth after
  // centring.
  if (maskWidthA <= w && maskHeightA <= h) {
    const auto src = ipp::Packed<const std::int16_t>(d16.data(), w, h);
    const auto dst = ipp::Packed<std::int16_t>(median.data(), w, h);
    // Covers just the pixels whose whole mask lies inside the grid: a 5 x 5 mask on 100 x 80
    // starts at (2, 2) and spans 96 x 76. Pixels in the border keep the median 0 and are thus
    // compared with the mean depth.
    const ipp::IppiRect interior{maskWidthA / 2, maskHeightA / 2, w - maskWidthA + 1, h - maskHeightA + 1};
    kqipp::IppUtils::checkIppError(ipp::Median(ipp::View<const std::int16_t>{src, interior},
                                               ipp::View<std::int16_t>{dst, interior}, {maskWidthA, maskHeightA},
                                               {maskWidthA / 2, maskHeightA / 2}));
  }
  for (std::size_t i = 0; i < n; ++i) {
    // Two clamped depths can differ by up to 60000, so the difference is brought back into the
    // 16-bit range.
    const int difference = std::clamp(int(d16[i]) - int(median[i]), -32768, 32767);
    const int e = std::min(std::abs(difference), 32767);
    const int f = e < limit ? 1 : e > limit ? 0 : limit;
    // The bitwise AND can only clear flags, so a pixel that was invalid before never becomes valid
    // here.
    d.valid[i] &= static_cast<unsigned char>(std::clamp(f, 0, 255));
  }
  setInvalidPointsToZero(this);
}

// Smooths the depth with Gaussian weights, first along the rows and then along the columns. Only
// valid pixels are changed or counted, and x and y stay as they are.
void DepthImage::smoothZValue(float sigmaA, float minWeightA) {
  if (!(sigmaA > 0) || !(minWeightA > 0))
    kqegm::throwError("DepthImage::smoothZValue: sigma " + std::to_string(sigmaA) + " and minWeight " +
                          std::to_string(minWeightA) + " must be positive",
                      revisionC);
  DepthImageData& d = *dataM;
  const int w = int(d.width), h = int(d.height);
  // The distance at which the weight has dropped to about minWeightA. For sigma 2 and a minimum of
  // 0.1 it is 2 * sqrt(2.80) = 3.35, so the radius is 3. A minimum above about 1.65 makes the root
  // NaN, and the radius falls back to 1.
  const double reach = std::floor(sigmaA * std::sqrt(0.5 - std::log(minWeightA)));
  // Neighbours beyond the grid never count, so the radius need not exceed it.
  const int radius = reach >= 1 ? int(std::min<double>(reach, std::max(w, h))) : 1;
  // Offsets from -radius to radius are stored shifted by radius, with the centre weight exp(0) = 1
  // in the middle.
  std::vector<float> weights(std::size_t(2 * radius + 1));
  for (int k = -radius; k <= radius; ++k)
    weights[std::size_t(k + radius)] = std::exp(-float(k * k) / (sigmaA * sigmaA));
  for (int pass = 0; pass < 2; ++pass) {
    for (int x = 0; x < w; ++x) {
      for (int y = 0; y < h; ++y) {
        const std::size_t i = std::size_t(y) * w + x;
        if (d.valid[i] != 1) continue;
        float sum = 0, weight = 0;
        for (int k = -radius; k <= radius; ++k) {
          const int nx = pass == 0 ? x + k : x, ny = pass == 0 ? y : y + k;
          if (nx < 0 || nx >= w || ny < 0 || ny >= h) continue;
          const std::size_t j = std::size_t(ny) * w + nx;
          if (d.valid[j] != 1) continue;
          sum += weights[std::size_t(k + radius)] * d.z[j];
          weight += weights[std::size_t(k + radius)];
        }
        // Dividing by the weights actually used makes up for neighbours missing at borders and
        // holes. The pixel itself adds weight 1, so the divisor is never 0. The value is written
        // in place, and later pixels of the same line read it.
        d.z[i] = sum / weight;
      }
    }
  }
}

// Maps one value per pixel linearly to gray. valuesA must hold as many entries as the grid has
// pixels and share its index order.
std::unique_ptr<wtimg::Image> DepthImage::display(const float* valuesA) const {
  const DepthImageData& d = *dataM;
  const std::size_t n = d.size();
  std::vector<std::uint8_t> bytes(n, 0);
  if (n != 0) {
    float max = -std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < n; ++i)
      if (valuesA[i] > max) max = valuesA[i];
    // Starting from the maximum leaves min equal to max if no flagged pixel is smaller, and the
    // factor is then 0.
    float min = max;
    for (std::size_t i = 0; i < n; ++i)
      if (d.valid[i] != 0 && valuesA[i] < min) min = valuesA[i];
    // Equal values have no range to stretch: they show as 0.
    const float factor = max > min ? static_cast<float>(255.0 / (double(max) - double(min))) : 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
      if (d.valid[i] == 0) {
        // Invalid pixels show as white, the same gray that the largest value gets.
        bytes[i] = 255;
        continue;
      }
      // With values from 10 to 60 the factor is 5.1, so 20 becomes 51.
      const float v = std::nearbyint((valuesA[i] - min) * factor);
      bytes[i] = std::isnan(v) ? 0 : static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
    }
  }
  return std::make_unique<wtimg::ByteImage>(d.width, d.height, 0, 0, bytes.data(), wtimg::UnitResolution(0), 0, 0);
}

// Each of the three views is stretched over its own range, so equal grays in two of them do not
// mean equal coordinates.
std::unique_ptr<wtimg::Image> DepthImage::displayDepthImage() const { return display(dataM->z.get()); }
std::unique_ptr<wtimg::Image> DepthImage::getDepthImageX() const { return display(dataM->x.get()); }
std::unique_ptr<wtimg::Image> DepthImage::getDepthImageY() const { return display(dataM->y.get()); }

// Writes the coordinate ranges of the valid points to the log and changes nothing.
void DepthImage::minMax(const DepthImage* imageA, const std::string& nameA) {
  const DepthImageData& d = *imageA->dataM;
  float lo[3], hi[3];
  // The limits start reversed so that the first valid point replaces both. Without a valid point
  // the log shows these start values, with the lower limit above the upper.
  std::fill(lo, lo + 3, std::numeric_limits<float>::max());
  std::fill(hi, hi + 3, -std::numeric_limits<float>::max());
  for (std::size_t i = 0; i < d.size(); ++i) {
    if (d.valid[i] != 1) continue;
    const float v[3] = {d.x[i], d.y[i], d.z[i]};
    for (int c = 0; c < 3; ++c) lo[c] = std::min(lo[c], v[c]), hi[c] = std::max(hi[c], v[c]);
  }
  kqntc::log << nameA << " : X " << lo[0] << " .. " << hi[0] << ", Y " << lo[1] << " .. " << hi[1] << ", Z " << lo[2]
             << " .. " << hi[2] << kqntc::notify;
}

}  // namespace kqegm
