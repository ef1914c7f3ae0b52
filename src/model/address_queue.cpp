/*
 * Keeps a server's addresses in a vector whose front is the newest entry, and checks port texts.
 * Comparison trims and ignores case, while the stored texts keep their blanks and case.
 */
#include "model/address_queue.h"

#include <cstdint>

#include "base/number_text.h"

namespace razadur {
namespace {

constexpr std::uint32_t kHighestPort = 65535;

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ToUpper(a) == ToUpper(b);
}

}  // namespace

TAddressItem TAddressItem::FromTexts(std::string_view address, std::string_view socket) {
  // The cut comes before any trimming, so leading blanks use up part of the 50.
  return {std::string(address.substr(0, kTextLimit)), std::string(socket.substr(0, kTextLimit))};
}

bool TAddressItem::SameAs(const TAddressItem& other) const {
  return EqualIgnoringCase(TrimView(Address), TrimView(other.Address)) &&
         EqualIgnoringCase(TrimView(Socket), TrimView(other.Socket));
}

bool PortTextInRange(std::string_view socket) {
  socket = TrimView(socket);
  std::size_t position = 0;
  if (position == socket.size() || socket[position] < '0' || socket[position] > '9') return true;
  std::uint32_t value = 0;
  for (; position < socket.size() && socket[position] >= '0' && socket[position] <= '9'; ++position) {
    value = value * 10 + static_cast<std::uint32_t>(socket[position] - '0');
    // Checking after each digit keeps the value from overflowing: 65536 passes as 6553, then fails
    // on its last digit.
    if (value > kHighestPort) return false;
  }
  return value >= 1;
}

void TAddressQ::AddAddress(const TAddressItem& item) {
  std::lock_guard lock(lock_);
  items_.insert(items_.begin(), item);
}

bool TAddressQ::AddAddressUnlessListed(const TAddressItem& item) {
  // One lock spans the search and the insert, so two threads adding the same address cannot both
  // find it missing.
  std::lock_guard lock(lock_);
  for (const auto& listed : items_) {
    if (listed.SameAs(item)) return false;
  }
  items_.insert(items_.begin(), item);
  return true;
}

std::optional<TAddressItem> TAddressQ::At(std::size_t index) const {
  std::lock_guard lock(lock_);
  if (index >= items_.size()) return std::nullopt;
  return items_[index];
}

std::size_t TAddressQ::Count() const {
  std::lock_guard lock(lock_);
  return items_.size();
}

void TAddressQ::Clear() {
  std::lock_guard lock(lock_);
  items_.clear();
}

}  // namespace razadur
