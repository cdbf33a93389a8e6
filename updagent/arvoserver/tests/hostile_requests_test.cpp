// Random and mutated requests from a fixed seed: the service keeps answering,
// and a refused request changes nothing in the store.
#include <map>
#include <random>

#include "route_seeds.h"
#include "server_fixture.h"

namespace updagent::arvoserver::testing {
namespace {

namespace fs = std::filesystem;


class Mutator {
 public:
  explicit Mutator(std::uint32_t seed) : random_(seed) {}

  std::string Request() {
    const int kind = Pick(10);
    if (kind == 0) return Bytes(Pick(300)) + "\r\n\r\n";  // not HTTP at all
    Seed seed = Seeds()[Pick(Seeds().size())];
    if (kind <= 2) seed.method = Choose({"get", "PUT", "PATCH", "OPTIONS", "HEAD", "TRACE", "post", "G\x01T", ""});
    if (kind == 3 || kind == 4) seed.target = Mutate(seed.target, "/.%?&=;+\\");
    if (kind >= 4) seed.body = MutateBody(seed.body);
    std::string length = std::to_string(seed.body.size());
    if (Pick(20) == 0) length = Choose({"-1", "abc", "99999999999999999999", "0"});
    std::string request = seed.method + " " + seed.target + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n";
    if (!seed.body.empty() || seed.method == "POST") {
      request += "Content-Length: " + length + "\r\n";
      if (Pick(10) != 0) request += "Content-Type: application/json\r\n";
    }
    if (Pick(30) == 0) request += Bytes(Pick(40)) + "\r\n";
    return request + "\r\n" + seed.body;
  }

 private:
  std::size_t Pick(std::size_t n) { return n ? std::uniform_int_distribution<std::size_t>(0, n - 1)(random_) : 0; }
  std::string Choose(std::initializer_list<const char*> options) { return *(options.begin() + Pick(options.size())); }
  std::string Bytes(std::size_t n) {
    std::string bytes;
    for (std::size_t i = 0; i < n; ++i) bytes += static_cast<char>(Pick(256));
    return bytes;
  }

  std::string Mutate(std::string text, std::string_view alphabet) {
    for (std::size_t edits = 1 + Pick(4); edits > 0; --edits) {
      const std::size_t at = Pick(text.size() + 1);
      switch (Pick(4)) {
        case 0: text.insert(at, 1, alphabet[Pick(alphabet.size())]); break;
        case 1: if (at < text.size()) text.erase(at, 1 + Pick(3)); break;
        case 2: if (at < text.size()) text[at] = static_cast<char>(Pick(256)); break;
        default: text.insert(at, Choose({"..", "//", "%00", "%zz", "%2F", "\"", "operatorId=..&", "\\u0000"})); break;
      }
    }
    return text;
  }

  std::string MutateBody(std::string body) {
    switch (Pick(6)) {
      case 0: return body.substr(0, Pick(body.size() + 1));
      case 1: return Mutate(std::move(body), "{}[]\":,0123456789.eE-+tfn");
      case 2: {  // numbers out of range or of the wrong kind
        for (auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
                 {"3", "3000000000"}, {"12.5", "1e400"}, {"0.5", "\"0.5\""}, {"true", "1"}, {"5", "5.5"}}) {
          if (auto at = body.find(from); at != std::string::npos && Pick(2)) body.replace(at, from.size(), to);
        }
        return body;
      }
      case 3: return std::string(1 + Pick(2000), "[{"[Pick(2)]);  // deep nesting
      case 4: return Bytes(Pick(200));
      default: return Mutate(std::move(body), "\"\\{}");
    }
  }

  std::mt19937 random_;
};

TEST_F(ServerTest, TenThousandHostileRequestsLeaveTheServiceAnsweringAndRefusalsChangeNothing) {
  constexpr int kRequests = 10000;
  Mutator mutator(20261217);
  StoreSnapshot before = StoreFiles(Data("."));
  int refused = 0;
  for (int i = 0; i < kRequests; ++i) {
    const std::string request = mutator.Request();
    RawAnswer answer = SendRaw(port_, request);
    StoreSnapshot after = StoreFiles(Data("."));
    if (answer.status < 200 || answer.status >= 300) {
      ++refused;
      ASSERT_EQ(after, before) << "request " << i << " answered " << answer.status << " changed the store:\n" << request;
    }
    before = std::move(after);
  }
  EXPECT_GT(refused, kRequests / 2);
  auto ping = Get("/updagent/ping");
  ASSERT_TRUE(ping);
  EXPECT_EQ(ping->status, 200);
}

}  // namespace
}  // namespace updagent::arvoserver::testing
