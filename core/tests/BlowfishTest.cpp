#include "core/Blowfish.h"

#include "TestSupport.h"
#include "core/Exception.h"

#include <crypto++/simple.h>
#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace {

using kqcry::Blowfish;

std::string bytes(const std::string& hexA) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hexA.size(); i += 2) out.push_back(char(std::stoi(hexA.substr(i, 2), nullptr, 16)));
  return out;
}

std::string hex(const std::string& bytesA) {
  static constexpr char digitsC[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytesA) {
    out.push_back(digitsC[c >> 4]);
    out.push_back(digitsC[c & 15]);
  }
  return out;
}

std::string lower(std::string textA) {
  for (char& c : textA) c = char(std::tolower(static_cast<unsigned char>(c)));
  return textA;
}

// The published Blowfish test vectors (Eric Young's ECB set): key, plain, cipher.
constexpr const char* ecbVectorsC[][3] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
    {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
    {"07A1133E4A0B2686", "0248D43806F67172", "1730E5778BEA1DA4"},
    {"3849674C2602319E", "51454B582DDF440A", "A25E7856CF2651EB"},
    {"04B915BA43FEB5B6", "42FD443059577FA2", "353882B109CE8F1A"},
    {"0113B970FD34F2CE", "059B5E0851CF143A", "48F4D0884C379918"},
    {"0170F175468FB5E6", "0756D8E0774761D2", "432193B78951FC98"},
    {"43297FAD38E373FE", "762514B829BF486A", "13F04154D69D1AE5"},
    {"07A7137045DA2A16", "3BDD119049372802", "2EEDDA93FFD39C79"},
    {"04689104C2FD3B2F", "26955F6835AF609A", "D887E0393C2DA6E3"},
    {"37D06BB516CB7546", "164D5E404F275232", "5F99D04F5B163969"},
    {"1F08260D1AC2465E", "6B056E18759F5CCA", "4A057A3B24D3977B"},
    {"584023641ABA6176", "004BD6EF09176062", "452031C1E4FADA8E"},
    {"025816164629B007", "480D39006EE762F2", "7555AE39F59B87BD"},
    {"49793EBC79B3258F", "437540C8698F3CFA", "53C55F9CB49FC019"},
    {"4FB05E1515AB73A7", "072D43A077075292", "7A8E7BFA937E89A3"},
    {"49E95D6D4CA229BF", "02FE55778117F12A", "CF9C5D7A4986ADB5"},
    {"018310DC409B26D6", "1D9D5C5018F728C2", "D1ABB290658BC778"},
    {"1C587F1C13924FEF", "305532286D6F295A", "55CB3774D13EF201"},
    {"0101010101010101", "0123456789ABCDEF", "FA34EC4847B268B2"},
    {"1F1F1F1F0E0E0E0E", "0123456789ABCDEF", "A790795108EA3CAE"},
    {"E0FEE0FEF1FEF1FE", "0123456789ABCDEF", "C39E072D9FAC631D"},
    {"0000000000000000", "FFFFFFFFFFFFFFFF", "014933E0CDAFF6E4"},
    {"FFFFFFFFFFFFFFFF", "0000000000000000", "F21E9A77B71C49BC"},
    {"0123456789ABCDEF", "0000000000000000", "245946885754369A"},
    {"FEDCBA9876543210", "FFFFFFFFFFFFFFFF", "6B5C5A9C5D9E0A5A"},
};

// The variable-key-length set: the first n bytes (n = 1 to 24) of this key
// encipher FEDCBA9876543210.
constexpr const char* variableKeyC = "F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677";
constexpr const char* variableKeyCiphersC[] = {
    "F9AD597C49DB005E", "E91D21C1D961A6D6", "E9C2B70A1BC65CF3", "BE1E639408640F05", "B39E44481BDB1E6E",
    "9457AA83B1928C0D", "8BB77032F960629D", "E87A244E2CC85E82", "15750E7A4F4EC577", "122BA70B3AB64AE0",
    "3A833C9AFFC537F6", "9409DA87A90F6BF2", "884F80625060B8B4", "1F85031C19E11968", "79D9373A714CA34F",
    "93142887EE3BE15C", "03429E838CE2D14B", "A4299E27469FF67B", "AFD5AED1C1BC96A8", "10851C0E3858DA9F",
    "E6F51ED79B9DB21F", "64A6E14AFD36B46F", "80C7D7D45A5479AD", "05044B62FA52D080",
};

TEST(Blowfish, PublishedEcbVectors) {
  for (const auto& v : ecbVectorsC) {
    Blowfish cipher(bytes(v[0]));
    cipher.encrypt(bytes(v[1]));
    EXPECT_EQ(cipher.outputHex(), lower(v[2])) << v[0];
    cipher.decrypt(bytes(v[2]));
    EXPECT_EQ(cipher.output(), bytes(v[1])) << v[0];
  }
}

TEST(Blowfish, PublishedVariableKeyLengthVectors) {
  const std::string key = bytes(variableKeyC);
  for (std::size_t n = 1; n <= 24; ++n) {
    Blowfish cipher(key.substr(0, n));
    cipher.encrypt(bytes("FEDCBA9876543210"));
    EXPECT_EQ(cipher.outputHex(), lower(variableKeyCiphersC[n - 1])) << n << "-byte key";
  }
}

TEST(Blowfish, AgreesWithOpenSslBfEcb) {
  coretest::TempDir dir;
  std::mt19937 random(17);
  for (std::size_t length : {1u, 7u, 8u, 9u, 64u, 1001u}) {
    std::string key(16, '\0'), plain(length, '\0');
    for (char& c : key) c = char(random());
    for (char& c : plain) c = char(random());
    std::string padded = plain;
    padded.resize((length + 7) / 8 * 8, '\0');
    coretest::writeFile(dir.path("plain"), padded);
    std::string reference;
    ASSERT_EQ(coretest::run("openssl enc -bf-ecb -provider legacy -provider default -nopad -K " + hex(key) +
                                " -in '" + dir.path("plain") + "' | od -An -v -tx1 | tr -d ' \\n'",
                            &reference),
              0);
    Blowfish cipher(key);
    cipher.encrypt(plain);
    EXPECT_EQ(cipher.outputHex(), reference) << length;
  }
}

TEST(Blowfish, ZeroPaddingAndTrimming) {
  Blowfish cipher("secret key");
  cipher.encrypt("12345");
  ASSERT_EQ(cipher.output().size(), 8u);
  const std::string sealed = cipher.output();
  cipher.decrypt(sealed);
  EXPECT_EQ(cipher.output(), std::string("12345\0\0\0", 8));
  cipher.trimOutput();
  EXPECT_EQ(cipher.output(), "12345");
  cipher.encrypt(std::string(16, 'a'));
  EXPECT_EQ(cipher.output().size(), 16u);
  EXPECT_EQ(cipher.output().substr(0, 8), cipher.output().substr(8));  // ECB
  cipher.encrypt("");
  EXPECT_EQ(cipher.output(), "");
  EXPECT_EQ(cipher.outputHex(), "");
  // Enciphering and deciphering the object's own output works in place.
  cipher.encrypt(std::string(5, '\0'));
  cipher.decrypt(cipher.output());
  cipher.trimOutput();
  EXPECT_EQ(cipher.output(), std::string(8, '\0'));
}

TEST(Blowfish, HexRoundTripAndParsing) {
  Blowfish cipher("k");
  cipher.encrypt("hello, world");
  const std::string hexText = cipher.outputHex();
  EXPECT_EQ(hexText.size(), 32u);
  cipher.decryptHex(hexText);
  EXPECT_EQ(cipher.output(), std::string("hello, world\0\0\0\0", 16));
  // Upper case, blanks between pairs and line ends are read as well.
  std::string spaced;
  for (std::size_t i = 0; i < hexText.size(); i += 2) spaced += lower(hexText.substr(i, 2)) + " ";
  std::ostringstream written;
  cipher.encrypt("hello, world");
  cipher.writeHex(written);
  EXPECT_EQ(written.str(), hexText);
  cipher.reset();
  EXPECT_EQ(cipher.output(), "");
  cipher.decryptHex(spaced.substr(0, spaced.size() - 1));
  EXPECT_EQ(cipher.output(), std::string("hello, world\0\0\0\0", 16));
  // Up to two digits per byte: an odd last digit is a byte of its own.
  Blowfish reference("k");
  reference.decrypt(bytes("00010203040506") + '\x0c');
  cipher.decryptHex("00 01 02 03 04 05 06 c");
  EXPECT_EQ(cipher.output(), reference.output());
}

TEST(Blowfish, FailuresAndCopies) {
  Blowfish cipher("abc");
  cipher.encrypt("previous");
  const std::string previous = cipher.output();
  try {
    cipher.decrypt(std::string(12, 'x'));
    ADD_FAILURE();
  } catch (const kqxcp::Exception& e) {
    EXPECT_EQ(std::string(e.getMessage()).rfind("string to decrypt is NOT a multiple of 8! Decryption aborted!\n"
                                                "in kqcry::Blowfish::decrypt[$Revision: 1.11 $] @ ",
                                                0),
              0u)
        << e.getMessage();
    EXPECT_EQ(e.errorCode(), 0xFFFFFFFFu);
  }
  EXPECT_EQ(cipher.output(), previous);
  // A hex text with a trailing non-digit gives one more zero byte: 9 bytes.
  EXPECT_THROW(cipher.decryptHex(cipher.outputHex() + "\n"), kqxcp::Exception);
  EXPECT_THROW(Blowfish(""), CryptoPP::InvalidKeyLength);
  EXPECT_THROW(Blowfish(std::string(57, 'k')), CryptoPP::InvalidKeyLength);
  EXPECT_NO_THROW(Blowfish(std::string(56, 'k')));

  Blowfish copy(cipher);
  EXPECT_EQ(copy.output(), previous);
  Blowfish other("another key");
  other = cipher;
  other.decrypt(previous);
  EXPECT_EQ(other.output(), "previous");
  cipher.setKey("new key");
  EXPECT_EQ(cipher.output(), previous);  // re-keying keeps the output
  EXPECT_THROW(cipher.setKey(""), CryptoPP::InvalidKeyLength);
  EXPECT_THROW(cipher.encrypt("x"), kqxcp::Exception);
  coretest::TempDir dir;
  copy.writeBin(dir.path("out.bin").c_str());
  EXPECT_EQ(coretest::readFile(dir.path("out.bin")), previous);
  copy.writeHex(dir.path("out.hex").c_str());
  EXPECT_EQ(coretest::readFile(dir.path("out.hex")), hex(previous));
  try {
    copy.writeBin(dir.path("missing/out.bin").c_str());
    ADD_FAILURE();
  } catch (const kqxcp::IOException& e) {
    EXPECT_EQ(std::string(e.getMessage()).rfind("cannot open file '" + dir.path("missing/out.bin") + "' for writing!", 0), 0u);
  }
}

}  // namespace
