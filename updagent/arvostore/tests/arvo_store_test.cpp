#include <sys/stat.h>

#include "crashing_file_system.h"
#include "store_fixture.h"

namespace updagent::arvostore::testing {
namespace {

namespace fs = std::filesystem;

mode_t modeOf(const fs::path& path) {
  struct stat status;
  stat(path.c_str(), &status);
  return status.st_mode & 0777;
}

TEST_F(StoreTest, WriteStoresSignatureLineAndJsonOwnerOnly) {
  ASSERT_FALSE(store_->Write(record("rec/a.json", "one"), true, false));
  const std::string json = "{\"value\":\"one\"}";
  const std::string expected = signer_.Sign(json, encrypter::StationKey) + json;
  EXPECT_EQ(readFile(file("rec/a.json")), expected);
  EXPECT_EQ(readFile(file("rec/a.json.bkp")), expected);
  EXPECT_FALSE(fs::exists(file("rec/a.json.old")));
  EXPECT_FALSE(fs::exists(file("rec/a.json.tmp")));
  EXPECT_EQ(modeOf(file("rec/a.json")), 0600u);
  EXPECT_EQ(modeOf(file("rec/a.json.bkp")), 0600u);
  EXPECT_EQ(modeOf(file("rec")), 0700u);
  EXPECT_EQ(modeOf(base_), 0700u);
  EXPECT_EQ(valueOf(openStore()->Read("rec/a.json")), "one");
}

TEST_F(StoreTest, DurableFileSystemStoresTheSameFiles) {
  auto durable = openStore(NewPosixFileSystem());
  ASSERT_FALSE(durable->Write(record("rec/a.json", "one"), true, true));
  ASSERT_FALSE(durable->Write(record("rec/a.json", "two"), true, true));
  EXPECT_EQ(modeOf(file("rec/a.json.old")), 0600u);
  ASSERT_FALSE(durable->Rename("rec/a.json", "rec/b.json"));
  EXPECT_EQ(valueOf(openStore(NewPosixFileSystem())->Read("rec/b.json")), "two");
}

TEST_F(StoreTest, KeepOldKeepsThePreviousFileAndPlainWriteDropsIt) {
  ASSERT_FALSE(store_->Write(record("rec/a.json", "one"), true, true));
  const std::string first = readFile(file("rec/a.json"));
  ASSERT_FALSE(store_->Write(record("rec/a.json", "two"), true, true));
  EXPECT_EQ(readFile(file("rec/a.json.old")), first);
  EXPECT_EQ(readFile(file("rec/a.json.bkp")), readFile(file("rec/a.json")));
  EXPECT_EQ(valueOf(openStore()->Read("rec/a.json")), "two");

  ASSERT_FALSE(store_->Write(record("rec/a.json", "three"), true, false));
  EXPECT_FALSE(fs::exists(file("rec/a.json.old")));
  EXPECT_EQ(valueOf(openStore()->Read("rec/a.json")), "three");
}

TEST_F(StoreTest, WriteRefusesUnknownPathsAndReportsRecordErrors) {
  auto error = store_->Write(record("other/a.json", "x"), true, false);
  EXPECT_EQ(error.Text(), "unknown filename requested for read: other/a.json");
  EXPECT_FALSE(fs::exists(base_));
  EXPECT_EQ(store_->Write(record("rec/a.json", "unencodable"), true, false).Text(), "cannot encode");
  EXPECT_FALSE(fs::exists(file("rec/a.json.tmp")));
  EXPECT_EQ(store_->Write(record("rec/b.json", "undecodable"), true, false).Text(),
            "error reading json " + file("rec/b.json.bkp").string() + ": invalid test record");
  EXPECT_FALSE(store_->Write(record("rec/c.json", "undecodable"), false, false));
}

TEST_F(StoreTest, BadCurrentFileIsRepairedFromTheBackup) {
  struct Case {
    const char* name;
    std::function<std::string(std::string)> spoil;
  } cases[] = {
      {"changed byte", [](std::string s) { s[s.size() - 3] ^= 1; return s; }},
      {"changed signature", [](std::string s) { s[0] = s[0] == 'A' ? 'B' : 'A'; return s; }},
      {"no line end", [](std::string s) { return s.substr(s.find("\r\n") + 2); }},
      {"truncated", [](std::string s) { return s.substr(0, s.size() / 2); }},
      {"empty", [](std::string) { return std::string(); }},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(store_->Write(record("rec/a.json", c.name), true, true));
    const std::string good = readFile(file("rec/a.json"));
    writeFile(file("rec/a.json"), c.spoil(good));
    writeFile(file("rec/a.jsonbkp.tmp"), "stale restore copy");
    logged_.clear();
    EXPECT_EQ(valueOf(openStore()->Read("rec/a.json")), c.name);
    EXPECT_EQ(readFile(file("rec/a.json")), good) << c.name;
    EXPECT_EQ(readFile(file("rec/a.json.bkp")), good) << c.name;
    EXPECT_FALSE(fs::exists(file("rec/a.jsonbkp.tmp"))) << c.name;
    EXPECT_FALSE(logged_.empty());
  }
}

TEST_F(StoreTest, ReadFallsBackToTheOldCopyWithoutRepair) {
  ASSERT_FALSE(store_->Write(record("rec/a.json", "one"), true, true));
  ASSERT_FALSE(store_->Write(record("rec/a.json", "two"), true, true));
  writeFile(file("rec/a.json"), "garbage");
  writeFile(file("rec/a.json.bkp"), "garbage");
  EXPECT_EQ(valueOf(openStore()->Read("rec/a.json")), "one");
  EXPECT_EQ(readFile(file("rec/a.json")), "garbage");
  fs::remove(file("rec/a.json"));
  fs::remove(file("rec/a.json.bkp"));
  EXPECT_EQ(valueOf(openStore()->Read("rec/a.json")), "one");
}

TEST_F(StoreTest, SignatureUnderAnotherKeyIsRefused) {
  ASSERT_FALSE(store_->Write(record("rec/a.json", "one"), true, true));
  encrypter::Encrypter otherSigner;
  otherSigner.SetStationKey(std::string(32, 'X'));
  ArvoStore other(base_, otherSigner, NewObjCache(), catalogue_, NewPosixFileSystem());
  auto read = other.Read("rec/a.json");
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().ShortName(), FileNotFoundErr);
  EXPECT_TRUE(logged("error reading " + file("rec/a.json").string() +
                     " from store: signature verificature un successful"));
  EXPECT_EQ(valueOf(other.ReadPlain("rec/a.json")), "one");
}

TEST_F(StoreTest, SignatureIsCheckedBeforeTheBodyIsDecoded) {
  fs::create_directories(file("rec"));
  const std::string body = "{\"value\":1e400}";
  const std::string fromStore = "error reading " + file("rec/a.json").string() + " from store: ";
  // A body under a wrong signature never reaches the decoder ...
  writeFile(file("rec/a.json"), "AAAA\r\n" + body);
  EXPECT_FALSE(openStore()->Read("rec/a.json").ok());
  EXPECT_TRUE(logged(fromStore + "signature verificature un successful"));
  EXPECT_FALSE(logged(fromStore + "invalid test record"));
  // ... the same body correctly signed does, and fails there.
  writeFile(file("rec/a.json"), signer_.Sign(body, encrypter::StationKey) + body);
  EXPECT_FALSE(openStore()->Read("rec/a.json").ok());
  EXPECT_TRUE(logged(fromStore + "invalid test record"));
}

TEST_F(StoreTest, FilesAboveTheLimitAreRefusedUnread) {
  ASSERT_FALSE(store_->Write(record("rec/a.json", "one"), true, true));
  ASSERT_FALSE(store_->Write(record("rec/a.json", "two"), true, true));
  writeFile(file("rec/a.json"), std::string(17 << 20, 'x'));
  writeFile(file("rec/a.json.bkp"), "");
  ASSERT_EQ(::truncate(file("rec/a.json.bkp").c_str(), 3LL << 30), 0);  // sparse
  logged_.clear();
  auto fs = std::make_shared<CrashingFileSystem>(posix_);
  fs->SetReadOnly(true);
  EXPECT_EQ(valueOf(openStore(fs)->Read("rec/a.json")), "one");  // the old copy
  const std::string limit = " file larger than 16777216 bytes";
  EXPECT_TRUE(logged("error reading " + file("rec/a.json").string() + ": read " + file("rec/a.json").string() + ":" + limit));
  EXPECT_TRUE(logged("error reading " + file("rec/a.json.bkp").string() + ": read " +
                     file("rec/a.json.bkp").string() + ":" + limit));

  writeFile(file("rec/limit.json"), std::string(kMaxStoreFileBytes, 'x'));
  EXPECT_TRUE(posix_->ReadFile(file("rec/limit.json")).ok());
  writeFile(file("rec/limit.json"), std::string(kMaxStoreFileBytes + 1, 'x'));
  EXPECT_FALSE(posix_->ReadFile(file("rec/limit.json")).ok());
}

TEST_F(StoreTest, UnknownPathsAreRefusedBeforeAnyFileCall) {
  ASSERT_FALSE(store_->Write(record("rec/a.json", "one"), true, true));
  auto recorder = std::make_shared<CrashingFileSystem>(posix_);
  auto store = openStore(recorder);
  for (const std::string path : {"../outside.json", "rec/../../outside.json", "/../data/rec/a.json", "other/a.json"}) {
    SCOPED_TRACE(path);
    const std::string refusal = "unknown filename requested for read: " + path;
    EXPECT_EQ(store->Read(path).error().Text(), refusal);
    EXPECT_EQ(store->ReadPlain(path).error().Text(), refusal);
    EXPECT_FALSE(store->FileExists(path));
    EXPECT_EQ(store->Delete(path).Text(), refusal);
    EXPECT_EQ(store->Rename(path, "rec/a.json").Text(), refusal);
    EXPECT_EQ(store->Rename("rec/a.json", path).Text(), refusal);
    EXPECT_EQ(store->SnapshotFiles({path}).error().Text(), refusal);
  }
  EXPECT_EQ(recorder->Log(), std::vector<std::string>());
  EXPECT_EQ(valueOf(store->Read("rec/a.json")), "one");
}

TEST_F(StoreTest, MissingRecordIsNotFound) {
  EXPECT_FALSE(store_->FileExists("rec/none.json"));
  auto read = store_->Read("rec/none.json");
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().ShortName(), FileNotFoundErr);
  EXPECT_EQ(read.error().Text(),
            "neither of current, bkp or old files found for " + file("rec/none.json").string());
  EXPECT_FALSE(store_->Delete("rec/none.json"));
}

TEST_F(StoreTest, LeadingSlashAddsNothingToThePath) {
  EXPECT_EQ(store_->FilesOf("/rec/a.json").current, file("rec/a.json").string());
  EXPECT_EQ(store_->FilesOf("rec//a.json").restore, file("rec/a.jsonbkp.tmp").string());
}

TEST_F(StoreTest, DeleteRemovesTheFileSetAndNamesEachOutcome) {
  ASSERT_FALSE(store_->Write(record("rec/a.json", "one"), true, true));
  ASSERT_FALSE(store_->Write(record("rec/a.json", "two"), true, true));
  writeFile(file("rec/a.json.tmp"), "x");
  writeFile(file("rec/a.jsonbkp.tmp"), "x");
  ASSERT_FALSE(store_->Delete("rec/a.json"));
  for (const char* name : {"rec/a.json", "rec/a.json.tmp", "rec/a.json.old", "rec/a.json.bkp"}) {
    EXPECT_FALSE(fs::exists(file(name))) << name;
  }
  EXPECT_TRUE(fs::exists(file("rec/a.jsonbkp.tmp")));
  EXPECT_FALSE(store_->Read("rec/a.json").ok());

  ASSERT_FALSE(store_->Write(record("rec/a.json", "three"), true, false));
  faulty_->FailAt(3, false);  // the old file's removal
  auto error = store_->Delete("rec/a.json");
  EXPECT_EQ(error.Text(), "error removing some of the files <nil>, <nil>, injected remove failure " +
                              file("rec/a.json.old").string() + ", <nil>");
  EXPECT_EQ(valueOf(store_->Read("rec/a.json")), "three");  // the cache entry stays
}

TEST_F(StoreTest, RenameMovesTheFileSetAndKeepsTheDestinationAsOld) {
  ASSERT_FALSE(store_->Write(record("rec/dst.json", "before"), true, false));
  const std::string before = readFile(file("rec/dst.json"));
  ASSERT_FALSE(store_->Write(record("rec/src.json", "after"), true, true));
  ASSERT_FALSE(store_->Write(record("rec/src.json", "after"), true, true));
  ASSERT_FALSE(store_->Rename("rec/src.json", "rec/dst.json"));
  EXPECT_EQ(readFile(file("rec/dst.json.old")), before);
  EXPECT_EQ(readFile(file("rec/dst.json.bkp")), readFile(file("rec/dst.json")));
  for (const char* name : {"rec/src.json", "rec/src.json.bkp", "rec/src.json.old"}) {
    EXPECT_FALSE(fs::exists(file(name))) << name;
  }
  // The renamed file reads under its new path; the store forgot what it had cached.
  EXPECT_EQ(valueOf(store_->Read("rec/dst.json")), "after");
  EXPECT_FALSE(store_->FileExists("rec/src.json"));
}

TEST_F(StoreTest, RenameOfABackupOnlyRecordCopiesTheBackup) {
  ASSERT_FALSE(store_->Write(record("rec/src.json", "only backup"), true, false));
  fs::remove(file("rec/src.json"));
  ASSERT_FALSE(store_->Rename("rec/src.json", "rec/dst.json"));
  EXPECT_EQ(readFile(file("rec/dst.json.bkp")), readFile(file("rec/dst.json")));
  EXPECT_FALSE(fs::exists(file("rec/src.json.bkp")));
  EXPECT_EQ(valueOf(openStore()->Read("rec/dst.json")), "only backup");

  auto error = store_->Rename("rec/none.json", "rec/dst.json");
  EXPECT_EQ(error.Text(), "neither " + file("rec/none.json").string() + " or " +
                              file("rec/none.json.bkp").string() + " found to rename to " +
                              file("rec/dst.json").string());
}

TEST_F(StoreTest, CachedRecordOutlivesFilesUntilFileExistsForgetsIt) {
  ASSERT_FALSE(store_->Write(record("rec/a.json", "cached"), true, false));
  fs::remove_all(file("rec"));
  EXPECT_EQ(valueOf(store_->Read("rec/a.json")), "cached");
  EXPECT_EQ(valueOf(store_->ReadPlain("rec/a.json")), "cached");
  EXPECT_FALSE(store_->FileExists("rec/a.json"));
  EXPECT_FALSE(store_->Read("rec/a.json").ok());
}

TEST_F(StoreTest, UncheckedReadsAndForeignSignaturesAreNeverCached) {
  ASSERT_FALSE(store_->Write(record("rec/a.json", "one"), true, false));
  auto fresh = openStore();
  writeFile(file("rec/a.json.bkp"), "garbage");
  std::string spoiled = readFile(file("rec/a.json"));
  spoiled[0] = spoiled[0] == 'A' ? 'B' : 'A';
  writeFile(file("rec/a.json"), spoiled);
  EXPECT_EQ(valueOf(fresh->ReadPlain("rec/a.json")), "one");
  EXPECT_FALSE(fresh->Read("rec/a.json").ok());

  ASSERT_FALSE(store_->WritePlain(record("rec/b.json", "given"), false, "c2lnbmVk"));
  EXPECT_EQ(readFile(file("rec/b.json")), "c2lnbmVk\r\n{\"value\":\"given\"}");
  EXPECT_FALSE(store_->Read("rec/b.json").ok());
  EXPECT_EQ(valueOf(store_->ReadPlain("rec/b.json")), "given");

  ASSERT_FALSE(store_->WritePlain(record("rec/c.json", "self"), true, ""));
  fs::remove_all(file("rec"));
  EXPECT_EQ(valueOf(store_->Read("rec/c.json")), "self");
}

TEST_F(StoreTest, RecordsMarkedUncacheableAreReadFromDiskEachTime) {
  ASSERT_FALSE(store_->Write(record("nocache/a.json", "one"), true, false));
  EXPECT_EQ(valueOf(store_->Read("nocache/a.json")), "one");
  fs::remove_all(file("nocache"));
  EXPECT_FALSE(store_->Read("nocache/a.json").ok());
}

TEST_F(StoreTest, RestoredSnapshotPutsEveryFileBackAndForgetsTheCache) {
  ASSERT_FALSE(store_->Write(record("rec/a.json", "one"), true, true));
  ASSERT_FALSE(store_->Write(record("rec/a.json", "two"), true, true));
  const std::string current = readFile(file("rec/a.json"));
  const std::string old = readFile(file("rec/a.json.old"));
  auto snapshot = store_->SnapshotFiles({"rec/a.json", "rec/b.json"});
  ASSERT_TRUE(snapshot.ok()) << snapshot.error().Text();
  ASSERT_FALSE(store_->Write(record("rec/a.json", "three"), true, false));
  ASSERT_FALSE(store_->Write(record("rec/b.json", "new"), true, false));
  ASSERT_FALSE(store_->RestoreFiles(*snapshot));
  EXPECT_EQ(readFile(file("rec/a.json")), current);
  EXPECT_EQ(readFile(file("rec/a.json.bkp")), current);
  EXPECT_EQ(readFile(file("rec/a.json.old")), old);
  EXPECT_FALSE(fs::exists(file("rec/b.json")));
  EXPECT_FALSE(fs::exists(file("rec/b.json.bkp")));
  EXPECT_EQ(valueOf(store_->Read("rec/a.json")), "two");
  EXPECT_FALSE(store_->Read("rec/b.json").ok());
}

}  // namespace
}  // namespace updagent::arvostore::testing
