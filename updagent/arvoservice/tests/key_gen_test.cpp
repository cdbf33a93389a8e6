// The data key record read back as another kind of record is refused, not
// taken for a key.
#include "key_gen.h"
#include "store_fixture.h"
#include "updagent/model/catalogue.h"

namespace updagent::arvoservice {
namespace {

using arvostore::testing::TestRecord;

// Keeps the data key's path as a plain test record.
class OtherKindAtTheDataKeyPath final : public arvostore::IStoreCatalogue {
 public:
  bool Recognises(std::string_view path) const override { return path == model::DataKeyPath(); }
  Result<std::shared_ptr<arvostore::IStoreObject>> GetStoreObject(std::string_view path,
                                                                  std::string_view body) const override {
    if (!Recognises(path)) return Error("unknown filename requested for read: " + std::string(path));
    auto made = std::make_shared<TestRecord>(std::string(path), "");
    if (auto error = made->FromJson(body)) return error;
    return std::shared_ptr<arvostore::IStoreObject>(made);
  }
  Result<encrypter::EncKeyType> KeyTypeOf(std::string_view) const override { return encrypter::StationKey; }
};

TEST(DataKeyRead, ARecordOfAnotherKindIsRefused) {
  const platform::testsupport::TempDir folder;
  encrypter::Encrypter signer;
  signer.SetStationKey(std::string(32, 'S'));
  const OtherKindAtTheDataKeyPath catalogue;
  arvostore::ArvoStore store(folder.path("data"), signer, arvostore::NewObjCache(), catalogue,
                             arvostore::NewPosixFileSystem(false));
  ASSERT_FALSE(store.Write(std::make_shared<TestRecord>(model::DataKeyPath(), "not a key"), true, false));

  auto read = getDataKey(store);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().Text(), "invalid data key file content");
}

}  // namespace
}  // namespace updagent::arvoservice
