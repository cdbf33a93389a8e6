// "saveMatrix": init texts, one collecting text file (emptied at parse time
// with overwrite) and one matrix file per image, read back by the reader.
#include "FaceCommands/SaveMatrix.h"

#include "CmdTestSupport.h"

#include "Command/CommandData.h"
#include "CvaImage/ByteImage.h"
#include "Matrix/Matrix"
#include "core/FilePath.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using cmdtest::fileText;

class SaveMatrixSetup {
public:
  SaveMatrixSetup() : dirM(fs::temp_directory_path() / ("save-matrix-" + std::to_string(getpid()))) {
    fs::create_directories(dirM);
    data.getResultPath()->setBasePath(dirM.string());
    const float values[] = {1.5f, -2.0f, 3.25f, 4.0f, 0.0f, 6.0f};
    data.addMatrix("m", kqcmd::Owned<wtmtx::Matrix>(new wtmtx::Matrix(3, 2, values)));
  }
  ~SaveMatrixSetup() { fs::remove_all(dirM); }
  void image(const std::string& idA, const char* nameA) {
    data.addImage(idA, new wtimg::ByteImage(2, 2, 0, 4711, nullptr, wtimg::unitNone, 0, 0), nameA, "", 0, 0);
  }
  std::unique_ptr<kqcmd::SaveMatrix> command(const cmdtest::Pairs& pairsA) {
    auto made = std::make_unique<kqcmd::SaveMatrix>(&data);
    cmdtest::Attributes list(pairsA);
    made->init(list.get());
    EXPECT_EQ(data.getErrorString(), "");
    return made;
  }
  const fs::path& dir() const { return dirM; }

  kqcmd::CommandData data;

private:
  fs::path dirM;
};

TEST(SaveMatrix, InitTexts) {
  SaveMatrixSetup setup;
  kqcmd::SaveMatrix command(&setup.data);
  cmdtest::Attributes list({{"colour", "1"}});
  command.init(list.get());
  EXPECT_EQ(setup.data.getErrorString(),
            "SaveMatrix::init(...)\n\terror message    :\n\tbyImageId unspecified.\n"
            "SaveMatrix::init(...)\n\terror message    :\n\tunknown parameter: colour\n\tmatrixId unspecified.\n");
}

TEST(SaveMatrix, CollectingFileAndMatrixFiles) {
  SaveMatrixSetup setup;
  setup.image("img", "C:\\data\\img_0815.jpg");
  fs::create_directories(setup.dir() / "mats");
  std::ofstream(setup.dir() / "mats" / "all.txt") << "old";
  const std::string block = "img_0815\n# version 2.0\n# 3, 2\n# roi0,0,3,2\n1.5,-2,3.25\n4,0,6\n";
  for (int parse = 0; parse < 2; ++parse) {
    auto save = setup.command(
        {{"byImageId", "img"}, {"path", "mats"}, {"matrixId", "m"}, {"filename", "all.txt"}, {"overwrite", "true"}});
    EXPECT_EQ(fileText(setup.dir() / "mats" / "all.txt"), "") << "emptied at parse time";
    EXPECT_EQ(save->execute(), 1.0f);
    EXPECT_EQ(save->execute(), 1.0f);
    EXPECT_EQ(fileText(setup.dir() / "mats" / "all.txt"), block + block);
  }
  // Without a filename: <base name>.mtx, read back by the matrix reader;
  // an image without name gives its id.
  setup.image("anon", nullptr);
  auto own = setup.command({{"byImageId", "anon"}, {"path", "mats"}, {"matrixId", "m"}});
  EXPECT_EQ(own->execute(), 1.0f);
  wtmtx::Matrix back;
  back.read((setup.dir() / "mats" / "4711.mtx").string());
  EXPECT_EQ(back.numberOfCols(), 3u);
  EXPECT_EQ(back.numberOfRows(), 2u);
  EXPECT_EQ(back.dataPtr()[2], 3.25f);
  EXPECT_EQ(back.dataPtr()[3], 4.0f);
  auto none = setup.command({{"byImageId", "img"}, {"path", "mats"}, {"matrixId", "missing"}});
  std::string text;
  try {
    none->execute();
  } catch (const kqxcp::Exception& e) {
    text = e.getMessage();
  }
  EXPECT_EQ(text.rfind("SaveMatrix::execute() : \nkqxcp::Exception caught!\n\n", 0), 0u) << text;
}

}  // namespace
