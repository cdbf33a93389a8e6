// Blowfish in ECB mode over whole byte strings: every 8-byte block on its
// own, the last block of a plain text padded with zero bytes, no length
// stored. The result stays in an output buffer that the caller reads raw or
// as lower-case hexadecimal text, or writes to a stream or a file.
// The key is all bytes of a string, 1 to 56 of them.
// One object serves one thread at a time (even outputHex and writeHex change
// the cached hex text); different objects may be used on different threads.
#pragma once

#include <iosfwd>
#include <string>

namespace kqcry {

class Blowfish {
public:
  static const char* const revisionS;

  // Throws CryptoPP::InvalidKeyLength for an empty key or one of more than
  // 56 bytes.
  explicit Blowfish(const std::string& keyA);
  Blowfish(const Blowfish& otherA);
  Blowfish& operator=(const Blowfish& otherA);
  ~Blowfish();

  void setKey(const std::string& keyA);
  void encrypt(const std::string& plainA);
  // Throws kqxcp::Exception when the length is not a multiple of 8; the
  // padding zeros stay in the output (see trimOutput).
  void decrypt(const std::string& cipherA);
  void decryptHex(const std::string& textA);

  const std::string& output() const { return outputM; }
  const std::string& outputHex() const;
  // Removes trailing zero bytes; an output of zero bytes only stays whole.
  void trimOutput();
  void reset();

  std::ostream& writeBin(std::ostream& sA) const;
  void writeBin(const char* fileNameA) const;
  std::ostream& writeHex(std::ostream& sA) const;
  void writeHex(const char* fileNameA) const;

private:
  class Decryptor;
  class Encryptor;

  void createCiphers(const std::string& keyA, const char* functionA);
  void copyCiphersOf(const Blowfish& otherA, const char* functionA);
  void destroyCiphers();
  void convertBufferToHex(const std::string& inA, std::string& outA, bool spacedA) const;
  void convertHexToBuffer(const std::string& textA, std::string& outA) const;

  Decryptor* decryptorM = nullptr;
  Encryptor* encryptorM = nullptr;
  std::string outputM;
  mutable std::string hexOutputM;
};

}  // namespace kqcry
