// The addresses of one server: the host's and the price feed's lists of the session.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace razadur {

// One address of a server: the caller's IP address text and port (socket) text.
struct TAddressItem {
  static constexpr std::size_t kTextLimit = 50;

  std::string Address;
  std::string Socket;

  // Both texts cut to 50 characters.
  static TAddressItem FromTexts(std::string_view address, std::string_view socket);
  // Same server: both texts equal after trimming blanks and control characters, ignoring case.
  bool SameAs(const TAddressItem& other) const;
};

// False for a port text that names a number outside 1..65535 (surrounding blanks allowed); a text
// that does not begin with a digit is a service name and is left to the socket to resolve.
bool PortTextInRange(std::string_view socket);

// Newest first. The caller adds to it while the timer thread reads it, so every access locks.
class TAddressQ {
 public:
  // Inserts at index 0.
  void AddAddress(const TAddressItem& item);
  // Inserts at index 0 unless the same address is listed; true when inserted.
  bool AddAddressUnlessListed(const TAddressItem& item);
  // A copy of the entry, or nothing for an index outside the list.
  std::optional<TAddressItem> At(std::size_t index) const;
  std::size_t Count() const;
  void Clear();

 private:
  mutable std::mutex lock_;
  std::vector<TAddressItem> items_;
};

}  // namespace razadur
