#include "base/secret_fields.h"

#include <algorithm>
#include <array>
#include <string>

namespace razadur {
namespace {

constexpr std::array<std::string_view, 4> kSecretTags = {"Usr", "Pwd", "NPw", "EnT"};
constexpr char kSeparator = '\x01';
constexpr std::size_t kShortestSecretTag = [] {
  std::size_t shortest = kSecretTags[0].size();
  for (std::string_view tag : kSecretTags) shortest = std::min(shortest, tag.size());
  return shortest;
}();

bool Printable(char byte) { return byte >= ' ' && byte <= 'z'; }

bool BeginsSecret(std::string_view rest) {
  for (std::string_view tag : kSecretTags) {
    if (rest.substr(0, tag.size()) == tag) return true;
  }
  return false;
}

}  // namespace

bool IsSecretTag(std::string_view tag) {
  // Most tags are told apart by their first byte alone: traces ask this of every field.
  static constexpr std::array<bool, 256> kFirstBytes = [] {
    std::array<bool, 256> first{};
    for (std::string_view secret : kSecretTags) first[static_cast<unsigned char>(secret.front())] = true;
    return first;
  }();
  // A tag shorter than every secret one (most of a message's) begins with none of them.
  return tag.size() >= kShortestSecretTag && kFirstBytes[static_cast<unsigned char>(tag.front())] &&
         BeginsSecret(tag);
}

std::vector<bool> SecretBytes(std::string_view message) {
  std::vector<bool> secret(message.size(), false);
  bool fieldStart = true;
  for (std::size_t i = 0; i < message.size(); ++i) {
    if (fieldStart && BeginsSecret(message.substr(i))) {
      while (i < message.size() && message[i] != kSeparator) secret[i++] = true;
      fieldStart = true;  // the 0x01 ends the field
      continue;
    }
    fieldStart = !Printable(message[i]);
  }
  return secret;
}

std::string PrintableMessage(std::string_view message) {
  const std::vector<bool> secret = SecretBytes(message);
  std::string out;
  out.reserve(message.size());
  for (std::size_t i = 0; i < message.size(); ++i) {
    if (secret[i]) continue;
    out += Printable(message[i]) ? message[i] : '?';
  }
  return out;
}

}  // namespace razadur
