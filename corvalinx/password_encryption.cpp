/*
 * Turns a password into printable text and back with AES-256-GCM. Encryption hashes the key text,
 * draws a nonce, seals the password behind it, appends the tag and encodes the whole as base64url;
 * decryption takes the same steps in reverse and releases the text only once the tag has matched.
 * Both clear the output before working, so a failure leaves an empty text. No state is kept
 * between calls, and the digest and decrypted bytes are wiped on every return.
 */
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "corvalinx.h"

// Keeps the entry points visible even if the library is built with hidden symbols.
#define CORVALINX_EXPORT __attribute__((visibility("default")))

namespace {

// 12 bytes is the default GCM nonce length in OpenSSL, so no call sets it; another size would need
// one.
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
// A character's position is its six-bit value; DigitOf must stay the exact inverse.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

using Bytes = std::vector<unsigned char>;
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Wipes a buffer that held key material or clear text.
struct Wiped {
  // Size it once, before secrets go in: a vector that grows would free its old block unwiped.
  Bytes bytes;
  ~Wiped() {
    if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
  }
};

// The cipher key: SHA-256 of the key text.
void DeriveKey(const char* key, Wiped& digest) {
  digest.bytes.resize(SHA256_DIGEST_LENGTH);
  SHA256(reinterpret_cast<const unsigned char*>(key), std::strlen(key), digest.bytes.data());
}

// Four characters for every three bytes, rounded up, without padding: 28 bytes give 38 characters.
std::size_t EncodedLength(std::size_t bytes) { return (bytes * 4 + 2) / 3; }

std::string EncodeBase64Url(const Bytes& data) {
  std::string text;
  text.reserve(EncodedLength(data.size()));
  std::size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    const unsigned value = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    text += kAlphabet[(value >> 18) & 63];
    text += kAlphabet[(value >> 12) & 63];
    text += kAlphabet[(value >> 6) & 63];
    text += kAlphabet[value & 63];
  }
  // One byte left over gives two characters and two bytes give three, with the unused low bits
  // zero.
  const std::size_t left = data.size() - i;
  if (left > 0) {
    unsigned value = data[i] << 16;
    if (left == 2) value |= data[i + 1] << 8;
    text += kAlphabet[(value >> 18) & 63];
    text += kAlphabet[(value >> 12) & 63];
    if (left == 2) text += kAlphabet[(value >> 6) & 63];
  }
  return text;
}

int DigitOf(char ch) {
  if (ch >= 'A' && ch <= 'Z') return ch - 'A';
  if (ch >= 'a' && ch <= 'z') return ch - 'a' + 26;
  if (ch >= '0' && ch <= '9') return ch - '0' + 52;
  if (ch == '-') return 62;
  if (ch == '_') return 63;
  return -1;
}

bool DecodeBase64Url(const char* text, std::size_t length, Bytes& out) {
  // A single character over holds six bits, too few for a byte, so no encoder produces this
  // length.
  if (length % 4 == 1) return false;
  unsigned value = 0;
  int bits = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const int digit = DigitOf(text[i]);
    if (digit < 0) return false;
    // Old bits run off the top of the unsigned value harmlessly, as at most 12 are pending at a
    // time.
    value = (value << 6) | static_cast<unsigned>(digit);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<unsigned char>((value >> bits) & 0xFF));
    }
  }
  return true;
}

// Accepts a null or sizeless output because the argument checks call it before rejecting those.
void ClearOutput(char* output, int outputSize) {
  if (output != nullptr && outputSize > 0) output[0] = '\0';
}

// Needs room for the NUL as well: five bytes take an output of six. Callers have already ruled out
// sizes below 1, so the cast can't turn a negative into a huge size.
int WriteOutput(const void* data, std::size_t length, char* output, int outputSize) {
  if (length + 1 > static_cast<std::size_t>(outputSize)) {
    ClearOutput(output, outputSize);
    return ENC_OUTPUT_TOO_SMALL;
  }
  std::memcpy(output, data, length);
  output[length] = '\0';
  return ENC_OK;
}

}  // namespace

extern "C" CORVALINX_EXPORT int ENC_EncryptPassword(const char* key, const char* clear,
                                                    int clearLength, char* output,
                                                    int outputSize) {
  if (key == nullptr || clear == nullptr || clearLength < 0 || output == nullptr ||
      outputSize < 1) {
    ClearOutput(output, outputSize);
    return ENC_BAD_ARGUMENT;
  }
  ClearOutput(output, outputSize);
  const auto length = static_cast<std::size_t>(clearLength);
  // The longest password is 163 bytes: with nonce and tag 191, which encode to 255 characters; one
  // more byte gives 256.
  if (EncodedLength(kNonceSize + length + kTagSize) > ENC_MAX_ENCRYPTED_LENGTH) return ENC_TOO_LONG;

  Wiped digest;
  DeriveKey(key, digest);
  Bytes sealed(kNonceSize + length + kTagSize);
  // GCM loses its protection if a nonce repeats under one key, so each call draws a new one. The
  // same password therefore encrypts differently each time.
  if (RAND_bytes(sealed.data(), static_cast<int>(kNonceSize)) != 1) return ENC_FAILED;

  CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  int written = 0;
  int finished = 0;
  // GCM output is as long as its input, so the tag's place is known beforehand; the tag can be
  // read only after the final step.
  if (context == nullptr ||
      EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, digest.bytes.data(),
                         sealed.data()) != 1 ||
      EVP_EncryptUpdate(context.get(), sealed.data() + kNonceSize, &written,
                        reinterpret_cast<const unsigned char*>(clear), clearLength) != 1 ||
      EVP_EncryptFinal_ex(context.get(), sealed.data() + kNonceSize + written, &finished) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize),
                          sealed.data() + kNonceSize + length) != 1) {
    return ENC_FAILED;
  }
  const std::string text = EncodeBase64Url(sealed);
  return WriteOutput(text.data(), text.size(), output, outputSize);
}

extern "C" CORVALINX_EXPORT int ENC_DecryptPassword(const char* key, const char* encrypted,
                                                    int encryptedLength, char* output,
                                                    int outputSize) {
  if (key == nullptr || encrypted == nullptr || encryptedLength < 0 || output == nullptr ||
      outputSize < 1) {
    ClearOutput(output, outputSize);
    return ENC_BAD_ARGUMENT;
  }
  ClearOutput(output, outputSize);
  Bytes sealed;
  // Exactly 28 bytes is valid and stands for an empty password.
  if (!DecodeBase64Url(encrypted, static_cast<std::size_t>(encryptedLength), sealed) ||
      sealed.size() < kNonceSize + kTagSize) {
    return ENC_FAILED;
  }
  const std::size_t length = sealed.size() - kNonceSize - kTagSize;
  Wiped digest;
  DeriveKey(key, digest);
  Wiped clear;
  // The extra byte keeps data() non-null for an empty password; length leaves it out.
  clear.bytes.resize(length + 1);

  CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  int written = 0;
  int finished = 0;
  // The tag must be set before the final step, which compares it. Until that succeeds the
  // decrypted bytes are unverified and stay in the wiped buffer; a wrong key or altered text ends
  // here.
  if (context == nullptr ||
      EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, digest.bytes.data(),
                         sealed.data()) != 1 ||
      EVP_DecryptUpdate(context.get(), clear.bytes.data(), &written, sealed.data() + kNonceSize,
                        static_cast<int>(length)) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize),
                          sealed.data() + kNonceSize + length) != 1 ||
      EVP_DecryptFinal_ex(context.get(), clear.bytes.data() + written, &finished) != 1) {
    return ENC_FAILED;
  }
  return WriteOutput(clear.bytes.data(), length, output, outputSize);
}
