#include "CodecSupport.h"

#include "platform/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace codectest;
using namespace std::string_literals;
using kqioi::IOImage;
using kqioi::IOImageFactory;
using kqioi::WriteParams;
using platform::testsupport::TempDir;
using platform::testsupport::readFile;
using platform::testsupport::writeFile;
using Writer = void (IOImage::*)(std::ostream&, const WriteParams*) const;

namespace {

struct Format {
  const char* name;
  Writer writer;
  bool lossless;
  bool grey;    // takes grey images
  bool colour;  // takes colour images
};

const Format formatsC[] = {
    {"jpeg", &IOImage::writeJpeg, false, true, true}, {"jp2", &IOImage::writeJp2, false, true, true},
    {"pgm", &IOImage::writePgm, true, true, false},   {"ppm", &IOImage::writePpm, true, true, true},
    {"png", &IOImage::writePng, true, true, true},    {"bmp", &IOImage::writeBmp, true, true, true},
};

// Pillow's decodes of the files, in one run of the reference script.
std::vector<std::unique_ptr<wtimg::Image>> pillowRead(const TempDir& dirA, const std::vector<std::string>& filesA) {
  std::string command = std::string(pythonC) + " " + pillowScript() + " read";
  for (std::size_t i = 0; i < filesA.size(); ++i) {
    writeFile(dirA.path(std::to_string(i) + ".bin"), filesA[i]);
    command += " " + dirA.path(std::to_string(i) + ".bin") + " " + dirA.path(std::to_string(i) + ".raw");
  }
  std::vector<std::unique_ptr<wtimg::Image>> images;
  if (run(command) != 0) return images;
  for (std::size_t i = 0; i < filesA.size(); ++i) {
    Pixels raw = readRaw(dirA.path(std::to_string(i) + ".raw"));
    images.push_back(std::make_unique<wtimg::ByteImage>(
        raw.width, raw.height, raw.channels, raw.channels == 1 ? wtimg::channelSequenceGray : wtimg::channelSequenceRgb,
        0, raw.bytes.data(), wtimg::unitNone, 0, 0));
  }
  return images;
}

}  // namespace

TEST(Codecs, WritersRoundTripThroughOurReadersAndPillow) {
  struct Written {
    std::string what;
    std::string bytes;
    Pixels original;
    bool lossless;
  };
  std::vector<Written> written;
  for (unsigned channels : {1u, 3u}) {
    wtimg::ByteImage image = testImage(67, 45, channels);
    for (const Format& format : formatsC) {
      if (channels == 1 ? format.grey : format.colour)
        written.push_back({std::string(format.name) + " with " + std::to_string(channels) + " channels",
                           encode(image, format.writer), Pixels::of(image), format.lossless});
    }
  }
  std::vector<std::string> files;
  for (const Written& file : written) files.push_back(file.bytes);
  TempDir dir;
  const std::vector<std::unique_ptr<wtimg::Image>> pillow = hasPillow() ? pillowRead(dir, files) : decltype(pillowRead(dir, files)){};
  for (std::size_t i = 0; i < written.size(); ++i) {
    SCOPED_TRACE(written[i].what);
    std::vector<const wtimg::Image*> decodes;
    const std::unique_ptr<wtimg::Image> ours = decode(written[i].bytes);
    decodes.push_back(ours.get());
    if (!pillow.empty()) decodes.push_back(pillow[i].get());
    for (const wtimg::Image* back : decodes) {
      ASSERT_EQ(back->width(), 67u);
      ASSERT_EQ(back->height(), 45u);
      const Pixels read = Pixels::of(*back);
      if (written[i].lossless)
        EXPECT_EQ(read.rgb(), written[i].original.rgb());
      else
        EXPECT_GE(psnr(read.rgb(), written[i].original.rgb()), 30.0);
    }
  }
  if (pillow.empty()) GTEST_SKIP() << "Pillow (python3-pil) not installed: checked against our own readers only";
}

TEST(Codecs, LosslessJp2AndResolutionsSurvive) {
  wtimg::ByteImage image = testImage(40, 30, 3);
  image.setResolution(wtimg::unitPerInch, 300, 300);
  WriteParams lossless;
  lossless.setJp2Ratio(1.0f);
  EXPECT_EQ(Pixels::of(*decode(encode(image, &IOImage::writeJp2, &lossless))).bytes, Pixels::of(image).bytes);
  for (Writer writer : {&IOImage::writeJpeg, &IOImage::writePng, &IOImage::writeBmp}) {
    auto back = decode(encode(image, writer));
    EXPECT_NE(back->unitResolution(), wtimg::unitNone);
    // Per metre and per centimetre round trips keep 300 per inch to the dot.
    const double perInch = back->unitResolution() == wtimg::unitPerInch ? back->xResolution()
                                                                         : back->xResolution() / 39.3700787;
    EXPECT_NEAR(perInch, 300, 0.5);
  }
}

TEST(Codecs, WritersTakeEveryLayout) {
  wtimg::ByteImage rgb = testImage(9, 7, 3);
  wtimg::ByteImage bgrPlanar = rgb;
  bgrPlanar.convertColor(wtimg::channelSequenceBgr);
  bgrPlanar.convertDataOrder(wtimg::dataOrderPlanar);
  for (Writer writer : {&IOImage::writeJpeg, &IOImage::writeJp2, &IOImage::writePpm, &IOImage::writePng,
                        &IOImage::writeBmp, &IOImage::writeJpegToken}) {
    EXPECT_EQ(encode(bgrPlanar, writer), encode(rgb, writer));
  }
  EXPECT_EQ(bgrPlanar.dataOrder(), wtimg::dataOrderPlanar);  // the image written is left as it was
  EXPECT_EQ(bgrPlanar.channelSequence(), wtimg::channelSequenceBgr);
}

TEST(Codecs, OutsideToolsReadOurFiles) {
  TempDir dir;
  for (unsigned channels : {1u, 3u}) {
    wtimg::ByteImage image = testImage(71, 53, channels);
    const std::vector<std::uint8_t> original = Pixels::of(image).bytes;
    if (hasTool("djpeg")) {  // the same decoder settings as ours: the same pixels
      const std::string jpeg = encode(image, &IOImage::writeJpeg);
      writeFile(dir.path("ours.jpg"), jpeg);
      ASSERT_EQ(run("djpeg -pnm -outfile " + dir.path("djpeg.pnm") + " " + dir.path("ours.jpg")), 0);
      auto theirs = decode(readFile(dir.path("djpeg.pnm")));
      EXPECT_EQ(Pixels::of(*theirs).bytes, Pixels::of(*decode(jpeg)).bytes);
      EXPECT_GE(psnr(Pixels::of(*theirs).bytes, original), 30.0);
    }
    if (hasTool("opj_decompress")) {
      for (float ratio : {0.1f, 1.0f}) {
        WriteParams params;
        params.setJp2Ratio(ratio);
        writeFile(dir.path("ours.jp2"), encode(image, &IOImage::writeJp2, &params));
        const std::string out = dir.path(channels == 1 ? "opj.pgm" : "opj.ppm");
        ASSERT_EQ(run("opj_decompress -i " + dir.path("ours.jp2") + " -o " + out), 0);
        const std::vector<std::uint8_t> theirs = Pixels::of(*decode(readFile(out))).bytes;
        if (ratio >= 1)
          EXPECT_EQ(theirs, original);
        else
          EXPECT_GE(psnr(theirs, original), 30.0);
      }
      // And theirs, lossless by default, read back exactly.
      const std::string source = dir.path(channels == 1 ? "source.pgm" : "source.ppm");
      writeFile(source, encode(image, channels == 1 ? &IOImage::writePgm : &IOImage::writePpm));
      for (const char* name : {"theirs.jp2", "theirs.j2k"}) {
        ASSERT_EQ(run("opj_compress -i " + source + " -o " + dir.path(name)), 0);
        EXPECT_EQ(Pixels::of(*decode(readFile(dir.path(name)))).bytes, original) << name;
      }
    }
    if (hasTool("pngcheck")) {
      writeFile(dir.path("ours.png"), encode(image, &IOImage::writePng));
      EXPECT_EQ(run("pngcheck -q " + dir.path("ours.png")), 0);
    }
  }
  if (!hasTool("djpeg") || !hasTool("opj_decompress") || !hasTool("pngcheck"))
    GTEST_SKIP() << "djpeg, opj_decompress or pngcheck missing (libjpeg-turbo-progs, libopenjp2-tools, pngcheck)";
}

TEST(Codecs, ReadsPillowFilesExactly) {
  if (!hasPillow()) GTEST_SKIP() << "Pillow (python3-pil) not installed";
  TempDir dir;
  ASSERT_EQ(run(std::string(pythonC) + " " + pillowScript() + " write " + dir.path().string()), 0);
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    if (entry.path().extension() == ".raw") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const Pixels expected = readRaw(entry.path().string() + ".raw");
    std::unique_ptr<wtimg::Image> ours(IOImageFactory::createFromFile(entry.path().string()));
    const Pixels read = Pixels::of(*ours);
    EXPECT_EQ(read.width, expected.width);
    EXPECT_EQ(read.height, expected.height);
    EXPECT_EQ(read.rgb(), expected.rgb());
    ++files;
  }
  EXPECT_EQ(files, 21);
}

TEST(Codecs, FaceSampleJpegsEqualDjpeg) {
  const std::filesystem::path faces = platform::testsupport::sampleData("face");
  SKIP_WITHOUT_SAMPLE_DATA(faces);
  if (!hasTool("djpeg")) GTEST_SKIP() << "djpeg missing (libjpeg-turbo-progs)";
  std::vector<std::filesystem::path> jpegs;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(faces)) {
    const std::string extension = entry.path().extension().string();
    if (extension == ".jpg" || extension == ".jpeg") jpegs.push_back(entry.path());
  }
  TempDir dir;
  std::string command = "set -e";
  for (std::size_t i = 0; i < jpegs.size(); ++i)
    command += "; djpeg -pnm -outfile " + dir.path(std::to_string(i) + ".pnm") + " '" + jpegs[i].string() + "'";
  ASSERT_EQ(run(command), 0);
  for (std::size_t i = 0; i < jpegs.size(); ++i) {
    SCOPED_TRACE(jpegs[i].string());
    std::unique_ptr<wtimg::Image> ours(IOImageFactory::createFromFile(jpegs[i].string()));
    auto theirs = decode(readFile(dir.path(std::to_string(i) + ".pnm")));
    EXPECT_EQ(ours->width(), theirs->width());
    EXPECT_EQ(ours->channelsPerPixel(), theirs->channelsPerPixel());
    EXPECT_TRUE(Pixels::of(*ours).bytes == Pixels::of(*theirs).bytes);
  }
  EXPECT_GT(jpegs.size(), 100u);
}

TEST(Codecs, TokenWriterLowersTheQualityToFit) {
  wtimg::ByteImage token = testImage(240, 320, 3);
  WriteParams params;
  params.setJpegQuality(95);
  const std::string best = encode(token, &IOImage::writeJpeg, &params);
  for (int limit : {int(best.size()), int(best.size()) - 1, int(best.size()) / 2, int(best.size()) / 5}) {
    params.setjpegRoiMaxFileSize(limit);
    const std::string bytes = encode(token, &IOImage::writeJpegToken, &params);
    EXPECT_LE(bytes.size(), std::size_t(limit)) << limit;
    EXPECT_EQ(bytes == best, limit >= int(best.size())) << limit;
    // The next quality up would not fit: search the qualities for the one used.
    int used = 0;
    for (int quality = 1; quality <= 95 && used == 0; ++quality) {
      params.setJpegQuality(quality);
      if (encode(token, &IOImage::writeJpeg, &params) == bytes) used = quality;
    }
    params.setJpegQuality(95);
    ASSERT_GT(used, 0) << limit;
    if (used < 95) {
      WriteParams next;
      next.setJpegQuality(used + 1);
      EXPECT_GT(encode(token, &IOImage::writeJpeg, &next).size(), std::size_t(limit)) << limit;
    }
  }
  params.setjpegRoiMaxFileSize(0);  // no limit
  EXPECT_EQ(encode(token, &IOImage::writeJpegToken, &params), best);
  params.setjpegRoiMaxFileSize(300);
  std::ostringstream out;
  EXPECT_EQ(codeOf([&] { IOImage(token).writeJpegToken(out, &params); }), 602);
  EXPECT_TRUE(out.str().empty());
}

TEST(Codecs, UicWritersGiveTheStreamWritersBytes) {
  wtimg::ByteImage image = testImage(20, 10, 3);
  WriteParams params;
  params.setJpegQuality(60);
  params.setPngCompressionLevel(1);
  params.setJp2Ratio(0.2f);
  const std::pair<int, Writer> cases[] = {{IOImage::uicJpegC, &IOImage::writeJpeg},
                                          {IOImage::uicPngC, &IOImage::writePng},
                                          {IOImage::uicBmpC, &IOImage::writeBmp},
                                          {IOImage::uicJp2C, &IOImage::writeJp2}};
  TempDir dir;
  for (const auto& [format, writer] : cases) {
    std::uint8_t* buffer = nullptr;
    std::size_t size = 0;
    ASSERT_TRUE(IOImage(image).writeToBlobUIC(buffer, size, format, &params)) << format;
    std::unique_ptr<std::uint8_t[]> owned(buffer);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), size), encode(image, writer, &params)) << format;
    ASSERT_TRUE(IOImage(image).writeToFileUIC(dir.path("uic.bin"), format, &params)) << format;
    EXPECT_EQ(readFile(dir.path("uic.bin")), encode(image, writer, &params)) << format;
  }
  std::uint8_t* buffer = nullptr;
  std::size_t size = 0;
  for (int format : {-1, 1, 2, 3, 4, 7, 9}) {
    EXPECT_FALSE(IOImage(image).writeToBlobUIC(buffer, size, format, &params)) << format;
    EXPECT_FALSE(IOImage(image).writeToFileUIC(dir.path("unknown.bin"), format, &params)) << format;
  }
  EXPECT_EQ(buffer, nullptr);
  EXPECT_FALSE(std::filesystem::exists(dir.path("unknown.bin")));
  EXPECT_FALSE(IOImage(image).writeToFileUIC(dir.path("no/such/folder.jpg"), IOImage::uicJpegC, nullptr));
}

TEST(Codecs, FailuresCarryTheTableCodes) {
  wtimg::ByteImage grey = testImage(16, 16, 1);
  wtimg::ByteImage colour = testImage(16, 16, 3);
  const std::string jpeg = encode(colour, &IOImage::writeJpeg), jp2 = encode(colour, &IOImage::writeJp2);
  const std::string png = encode(colour, &IOImage::writePng), bmp = encode(colour, &IOImage::writeBmp);
  const std::string pgm = encode(grey, &IOImage::writePgm), ppm = encode(colour, &IOImage::writePpm);
  const std::string wsq = encode(grey, &IOImage::writeWsq);
  const std::string j2k = jp2.substr(jp2.find("\xFF\x4F\xFF\x51"));
  const std::pair<std::string, int> reads[] = {
      {"", 600},
      {"plain text", 600},
      {jpeg.substr(0, jpeg.size() / 2), 6100},
      {jpeg.substr(0, 40), 6100},
      {jp2.substr(0, jp2.size() / 2), 6900},
      {j2k.substr(0, 60), 6900},
      {png.substr(0, png.size() - 20), 6400},
      {"II*\0\x08\0\0\0\0\0"s, 6200},
      {"MM\0*\0\0\0\x08\0\x01\x01\x00"s, 6200},
      {"GIF89a\x10\0\x10\0\0\0\0,"s, 6300},
      {bmp.substr(0, bmp.size() - 1), 6600},
      {"BM", 6600},
      {ppm.substr(0, ppm.size() - 1), 6700},
      {"P6 1 1 0\n\0\0\0"s, 6700},
      {pgm.substr(0, pgm.size() - 1), 6800},
      {"P2 2 1 255 1 300", 6800},
      {wsq.substr(0, wsq.size() / 2), 6500},
  };
  for (const auto& [bytes, code] : reads) EXPECT_EQ(codeOf([&] { decode(bytes); }), code) << code;
  const TempDir dir;
  for (const std::string& path : {dir.path("image.png"), dir.path().string()})
    EXPECT_EQ(codeOf([&] { delete IOImageFactory::createFromFile(path.c_str()); }), 601) << path;

  std::ostringstream out;
  WriteParams bad;
  bad.setJpegQuality(0);
  bad.setPngCompressionLevel(10);
  bad.setJp2Ratio(0);
  const std::pair<std::function<void()>, const char*> writes[] = {
      {[&] { IOImage(colour).writePgm(out, nullptr); }, "PGM of colour"},
      {[&] { IOImage(colour).writeWsq(out, nullptr); }, "WSQ of colour"},
      {[&] { IOImage(grey).writeJpeg(out, &bad); }, "JPEG quality 0"},
      {[&] { IOImage(grey).writePng(out, &bad); }, "PNG level 10"},
      {[&] { IOImage(grey).writeJp2(out, &bad); }, "JPEG 2000 ratio 0"},
  };
  for (const auto& [write, what] : writes) EXPECT_EQ(codeOf(write), 602) << what;
  EXPECT_TRUE(out.str().empty());
}

TEST(Codecs, ClaimedSizesAreCheckedBeforeAllocating) {
  // Headers that claim 60000 x 60000 pixels over a few hundred bytes.
  wtimg::ByteImage image = testImage(16, 16, 1);
  std::string jpeg = encode(image, &IOImage::writeJpeg);
  const std::size_t sof = jpeg.find("\xFF\xC0");
  jpeg.replace(sof + 5, 4, "\xEA\x60\xEA\x60");
  std::string jp2 = encode(image, &IOImage::writeJp2);
  std::string j2k = jp2.substr(jp2.find("\xFF\x4F\xFF\x51"));
  j2k.replace(8, 4, std::string("\0\0\xEA\x60", 4));  // Xsiz
  j2k.replace(12, 4, std::string("\0\0\xEA\x60", 4));  // Ysiz
  j2k.replace(24, 8, std::string("\0\0\xEA\x60\0\0\xEA\x60", 8));  // one tile
  std::string bmp = encode(image, &IOImage::writeBmp);
  bmp.replace(18, 8, std::string("\x60\xEA\0\0\x60\xEA\0\0", 8));
  const std::pair<std::string, int> claims[] = {
      {jpeg, 6100}, {j2k, 6900}, {bmp, 6600}, {"P5 60000 60000 255\n" + std::string(100, 'x'), 6800},
      {"P6 70000 1 255\n", 6700}};
  for (const auto& [bytes, code] : claims) {
    try {
      decode(bytes);
      ADD_FAILURE() << code << " decoded";
    } catch (const kqioi::ImageIOException& e) {
      EXPECT_EQ(e.code(), code);
      const std::string text = e.what();
      EXPECT_TRUE(text.find("cannot hold") != std::string::npos || text.find("out of range") != std::string::npos ||
                  text.find("holds") != std::string::npos)
          << code << ": " << text;
    }
  }
}

// write() by the nine format numbers: our readers and Pillow read every file
// back (lossless ones exactly, GIF exactly for grey), `file` names the format.
TEST(Codecs, WriteTakesTheNineFormatNumbers) {
  const struct {
    int code;
    const char* fileSays;
    bool grey, colour, losslessGrey, losslessColour;
  } formats[] = {
      {IOImage::uicJpegC, "JPEG image data", true, true, false, false},
      {IOImage::uicPgmC, "Netpbm image data", true, false, true, true},
      {IOImage::uicPpmC, "Netpbm image data", true, true, true, true},
      {IOImage::uicPnmC, "Netpbm image data", true, true, true, true},
      {IOImage::uicTiffC, "TIFF image data", true, true, true, true},
      {IOImage::uicPngC, "PNG image data", true, true, true, true},
      {IOImage::uicBmpC, "PC bitmap", true, true, true, true},
      {IOImage::uicGifC, "GIF image data", true, true, true, false},
      {IOImage::uicJp2C, "JPEG 2000", true, true, false, false},
  };
  TempDir dir;
  std::vector<std::string> files, whats;
  std::vector<std::vector<std::uint8_t>> originals;
  std::vector<bool> lossless;
  for (unsigned channels : {1u, 3u}) {
    wtimg::ByteImage image = testImage(67, 45, channels);
    for (const auto& format : formats) {
      const std::string name = dir.path(std::to_string(format.code) + "-" + std::to_string(channels));
      const std::string what = "format " + std::to_string(format.code) + ", " + std::to_string(channels) + " channels";
      if (!(channels == 1 ? format.grey : format.colour)) {
        EXPECT_EQ(codeOf([&] { IOImage(image).write(name, format.code, nullptr); }), 602) << what;
        EXPECT_FALSE(std::filesystem::exists(name)) << what;
        continue;
      }
      IOImage(image).write(name, format.code, nullptr);
      files.push_back(readFile(name));
      whats.push_back(what);
      originals.push_back(Pixels::of(image).rgb());
      lossless.push_back(channels == 1 ? format.losslessGrey : format.losslessColour);
      if (hasTool("file")) {
        FILE* pipe = popen(("file -b " + name).c_str(), "r");
        char says[256] = {};
        ASSERT_NE(pipe, nullptr);
        const std::size_t n = fread(says, 1, sizeof says - 1, pipe);
        pclose(pipe);
        EXPECT_NE(std::string(says, n).find(format.fileSays), std::string::npos) << what << ": " << says;
      }
    }
  }
  EXPECT_EQ(files[1].substr(0, 2), "P5");  // PGM
  EXPECT_EQ(files[2].substr(0, 2), "P6");  // PPM writes grey as RGB
  EXPECT_EQ(files[3].substr(0, 2), "P5");  // PNM keeps grey grey
  const std::vector<std::unique_ptr<wtimg::Image>> pillow = hasPillow() ? pillowRead(dir, files) : decltype(pillowRead(dir, files)){};
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(whats[i]);
    std::vector<const wtimg::Image*> decodes;
    const std::unique_ptr<wtimg::Image> ours = decode(files[i]);
    decodes.push_back(ours.get());
    if (!pillow.empty()) decodes.push_back(pillow[i].get());
    for (const wtimg::Image* back : decodes) {
      ASSERT_EQ(back->width(), 67u);
      ASSERT_EQ(back->height(), 45u);
      if (lossless[i])
        EXPECT_EQ(Pixels::of(*back).rgb(), originals[i]);
      else
        EXPECT_GE(psnr(Pixels::of(*back).rgb(), originals[i]), 30.0);
    }
  }
  EXPECT_EQ(codeOf([&] { IOImage(*decode(files[0])).write(dir.path("none/x.png"), IOImage::uicPngC, nullptr); }), 602);
  EXPECT_EQ(codeOf([&] { IOImage(*decode(files[0])).write(dir.path("x.raw"), 9, nullptr); }), 602);
  if (pillow.empty()) GTEST_SKIP() << "Pillow (python3-pil) not installed: checked against our own readers only";
}
