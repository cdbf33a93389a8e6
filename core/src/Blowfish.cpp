#include "core/Blowfish.h"

#include "core/Exception.h"
#include "core/Throw.h"

#include <crypto++/blowfish.h>

#include <fstream>
#include <new>
#include <ostream>

namespace kqcry {

const char* const Blowfish::revisionS = "$Revision: 1.11 $";

class Blowfish::Decryptor : public CryptoPP::BlowfishDecryption {
  using CryptoPP::BlowfishDecryption::BlowfishDecryption;
};

class Blowfish::Encryptor : public CryptoPP::BlowfishEncryption {
  using CryptoPP::BlowfishEncryption::BlowfishEncryption;
};

namespace {

constexpr std::size_t blockC = 8;
// Crypto++ keys Blowfish with at least 4 bytes. Blowfish cycles the key
// bytes over its schedule, so a shorter key repeated whole gives the same
// schedule.
constexpr std::size_t shortestKeyC = 4;

std::string scheduleKey(const std::string& keyA) {
  std::string key = keyA;
  while (!keyA.empty() && key.size() < shortestKeyC) key += keyA;
  return key;
}

std::ofstream openForWriting(const char* fileNameA, std::source_location whereA = std::source_location::current()) {
  std::ofstream file(fileNameA, std::ios::binary | std::ios::trunc);
  if (!file) {
    kqxcp::throwIOError(std::string("cannot open file '") + fileNameA + "' for writing!", Blowfish::revisionS, {},
                        whereA);
  }
  return file;
}

}  // namespace

void Blowfish::createCiphers(const std::string& keyA, const char* functionA) {
  const std::string key = scheduleKey(keyA);
  const auto* bytes = reinterpret_cast<const CryptoPP::byte*>(key.data());
  try {
    decryptorM = new Decryptor(bytes, key.size());
    encryptorM = new Encryptor(bytes, key.size());
  } catch (const std::bad_alloc&) {
    destroyCiphers();
    // Named as the constructor that asked for the ciphers.
    kqxcp::throwError("cannot allocate memory!", revisionS, kqxcp::knownAs(functionA));
  } catch (...) {
    destroyCiphers();
    throw;
  }
}

void Blowfish::copyCiphersOf(const Blowfish& otherA, const char* functionA) {
  if (otherA.decryptorM == nullptr) return;
  try {
    decryptorM = new Decryptor(*otherA.decryptorM);
    encryptorM = new Encryptor(*otherA.encryptorM);
  } catch (const std::bad_alloc&) {
    destroyCiphers();
    // Named as the copy operation that asked for the ciphers.
    kqxcp::throwError("cannot allocate memory!", revisionS, kqxcp::knownAs(functionA));
  }
}

void Blowfish::destroyCiphers() {
  delete decryptorM;
  delete encryptorM;
  decryptorM = nullptr;
  encryptorM = nullptr;
}

Blowfish::Blowfish(const std::string& keyA) { createCiphers(keyA, "kqcry::Blowfish::Blowfish"); }

Blowfish::Blowfish(const Blowfish& otherA) : outputM(otherA.outputM), hexOutputM(otherA.hexOutputM) {
  copyCiphersOf(otherA, "kqcry::Blowfish::Blowfish");
}

Blowfish& Blowfish::operator=(const Blowfish& otherA) {
  if (this == &otherA) return *this;
  outputM.clear();
  hexOutputM.clear();
  destroyCiphers();
  outputM = otherA.outputM;
  copyCiphersOf(otherA, "kqcry::Blowfish::operator =");
  return *this;
}

Blowfish::~Blowfish() { destroyCiphers(); }

void Blowfish::setKey(const std::string& keyA) {
  destroyCiphers();
  createCiphers(keyA, "kqcry::Blowfish::setKey");
}

void Blowfish::encrypt(const std::string& plainInA) {
  try {
    const std::string plainA = plainInA;  // the caller may pass output()
    if (encryptorM == nullptr) throw std::logic_error("no key");
    const std::size_t full = plainA.size() / blockC;
    const std::size_t rest = plainA.size() % blockC;
    outputM.resize(rest == 0 ? plainA.size() : plainA.size() - rest + blockC);
    const auto* in = reinterpret_cast<const CryptoPP::byte*>(plainA.data());
    auto* out = reinterpret_cast<CryptoPP::byte*>(outputM.data());
    for (std::size_t i = 0; i < full; ++i) encryptorM->ProcessBlock(in + i * blockC, out + i * blockC);
    if (rest > 0) {
      CryptoPP::byte last[blockC] = {};
      std::copy(in + full * blockC, in + plainA.size(), last);
      encryptorM->ProcessBlock(last, out + full * blockC);
    }
  } catch (...) {
    kqxcp::throwError("error during encryption!", revisionS);
  }
}

void Blowfish::decrypt(const std::string& cipherInA) {
  if (cipherInA.size() % blockC != 0) {
    kqxcp::throwError("string to decrypt is NOT a multiple of 8! Decryption aborted!", revisionS);
  }
  try {
    if (decryptorM == nullptr) throw std::logic_error("no key");
    const std::string cipherA = cipherInA;  // the caller may pass output()
    outputM.resize(cipherA.size());
    const auto* in = reinterpret_cast<const CryptoPP::byte*>(cipherA.data());
    auto* out = reinterpret_cast<CryptoPP::byte*>(outputM.data());
    for (std::size_t i = 0; i < cipherA.size(); i += blockC) decryptorM->ProcessBlock(in + i, out + i);
  } catch (...) {
    kqxcp::throwError("error during decryption!", revisionS);
  }
}

void Blowfish::decryptHex(const std::string& textA) {
  std::string bytes;
  convertHexToBuffer(textA, bytes);
  decrypt(bytes);
}

const std::string& Blowfish::outputHex() const {
  convertBufferToHex(outputM, hexOutputM, false);
  return hexOutputM;
}

void Blowfish::trimOutput() {
  const auto last = outputM.find_last_not_of('\0');
  if (last != std::string::npos) outputM.erase(last + 1);
}

void Blowfish::reset() {
  outputM.clear();
  hexOutputM.clear();
}

std::ostream& Blowfish::writeBin(std::ostream& sA) const { return sA.write(outputM.data(), std::streamsize(outputM.size())); }

void Blowfish::writeBin(const char* fileNameA) const {
  std::ofstream file = openForWriting(fileNameA);
  writeBin(file);
}

std::ostream& Blowfish::writeHex(std::ostream& sA) const { return sA << outputHex(); }

void Blowfish::writeHex(const char* fileNameA) const {
  std::ofstream file = openForWriting(fileNameA);
  writeHex(file);
}

void Blowfish::convertBufferToHex(const std::string& inA, std::string& outA, bool spacedA) const {
  static constexpr char digitsC[] = "0123456789abcdef";
  try {
    std::string hex;
    hex.reserve(inA.size() * 3);
    for (std::size_t i = 0; i < inA.size(); ++i) {
      if (spacedA && i > 0) hex.push_back(' ');
      const auto byte = static_cast<unsigned char>(inA[i]);
      hex.push_back(digitsC[byte >> 4]);
      hex.push_back(digitsC[byte & 0x0F]);
    }
    outA = hex;
  } catch (...) {
    kqxcp::throwError("error converting input to hex dump!", revisionS);
  }
}

// Skips characters that are not hex digits, takes up to two digits per
// byte; trailing non-digits yield one more byte of value 0.
void Blowfish::convertHexToBuffer(const std::string& textA, std::string& outA) const {
  auto digit = [](char cA) {
    if (cA >= '0' && cA <= '9') return cA - '0';
    if (cA >= 'a' && cA <= 'f') return cA - 'a' + 10;
    if (cA >= 'A' && cA <= 'F') return cA - 'A' + 10;
    return -1;
  };
  try {
    const std::size_t end = std::min(textA.size(), textA.find('\0'));
    std::size_t pos = 0;
    while (pos < end) {
      unsigned value = 0;
      while (pos < end && digit(textA[pos]) < 0) ++pos;
      for (int count = 0; count < 2 && pos < end && digit(textA[pos]) >= 0; ++count, ++pos) {
        value = value * 16 + unsigned(digit(textA[pos]));
      }
      outA.push_back(char(value));
    }
  } catch (...) {
    kqxcp::throwError("Error in Blowfish::convertHexToBuffer", nullptr);
  }
}

}  // namespace kqcry
