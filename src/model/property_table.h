// The stored properties of an item class: a table per class in place of published-property
// type information. Entries of a class are merged with the inherited ones and kept in the
// stored order: names compared with a-z taken as A-Z, a name before any longer name it begins.
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "model/stream_codec.h"

namespace razadur {

class TStreamable;

// How a property is encoded (the type kind of the codec).
enum class PropertyKind : std::uint8_t {
  Ordinal,   // integers, enumerations, Booleans, sets: signed varint of the 32-bit ordinal
  Char,      // one byte
  Float,     // 10-byte extended
  String,    // varint length and bytes
  Int64,     // 8 bytes little-endian
  Unstored,  // class-typed and the other kinds with no encoding
};

struct PropertyInfo {
  std::string_view name;
  PropertyKind kind = PropertyKind::Unstored;
  std::int32_t (*getOrdinal)(const TStreamable&) = nullptr;
  void (*setOrdinal)(TStreamable&, std::int32_t) = nullptr;
  char (*getChar)(const TStreamable&) = nullptr;
  void (*setChar)(TStreamable&, char) = nullptr;
  double (*getFloat)(const TStreamable&) = nullptr;
  void (*setFloat)(TStreamable&, double) = nullptr;
  std::string (*getString)(const TStreamable&) = nullptr;
  // The same text in place, without a copy, for a property stored in a field (an entry that
  // replaces getString clears it).
  std::string_view (*viewString)(const TStreamable&) = nullptr;
  void (*setString)(TStreamable&, std::string) = nullptr;
  std::int64_t (*getInt64)(const TStreamable&) = nullptr;
  void (*setInt64)(TStreamable&, std::int64_t) = nullptr;
  // Copies the stored value without the setter's side effects (Clone).
  void (*copy)(const TStreamable& from, TStreamable& to) = nullptr;

  // Only properties with both accessors are stored.
  bool IsStored() const;
};

// True when `a` comes before `b` in the stored order.
bool PropertyNameLess(std::string_view a, std::string_view b);

class PropertyTable {
 public:
  PropertyTable() = default;
  PropertyTable(const PropertyTable* inherited, std::initializer_list<PropertyInfo> own);
  const std::vector<PropertyInfo>& Entries() const { return entries_; }
  // The entries that are stored, in the stored order: what the codec walks.
  const std::vector<PropertyInfo>& Stored() const { return stored_; }
  std::size_t Count() const { return entries_.size(); }
  std::vector<std::string_view> Names() const;

 private:
  std::vector<PropertyInfo> entries_;
  std::vector<PropertyInfo> stored_;
};

void WriteProps(TMemoryStream& stream, const TStreamable& item, const PropertyTable& table);
void ReadProps(TMemoryStream& stream, TStreamable& item, const PropertyTable& table);
// Moves past the properties of a record as ReadProps reads them, without an item: a record
// that ReadProps would read past the end of fails here too (the values are not checked).
void SkipProps(TMemoryStream& stream, const PropertyTable& table);
void WriteProps(TMemoryStream& stream, const TStreamable& item);
void ReadProps(TMemoryStream& stream, TStreamable& item);

namespace property_detail {

template <class M>
struct MemberOf;
template <class C, class T>
struct MemberOf<T C::*> {
  using Class = C;
  using Type = T;
};

template <class T>
constexpr PropertyKind KindOf() {
  if constexpr (std::is_same_v<T, char>) return PropertyKind::Char;
  else if constexpr (std::is_same_v<T, double>) return PropertyKind::Float;
  else if constexpr (std::is_same_v<T, std::string>) return PropertyKind::String;
  else if constexpr (std::is_same_v<T, std::int64_t>) return PropertyKind::Int64;
  else if constexpr (std::is_enum_v<T> || std::is_integral_v<T>) return PropertyKind::Ordinal;
  else return PropertyKind::Unstored;
}

}  // namespace property_detail

// A read-write property stored straight in a data member. Enumerations and narrow integers
// refuse a stored ordinal outside [Min, Max] (a corrupt record fails its load).
template <auto Member, std::int64_t Min = INT32_MIN, std::int64_t Max = INT32_MAX>
PropertyInfo FieldProperty(std::string_view name) {
  using Traits = property_detail::MemberOf<decltype(Member)>;
  using C = typename Traits::Class;
  using T = typename Traits::Type;
  PropertyInfo info;
  info.name = name;
  info.kind = property_detail::KindOf<T>();
  info.copy = [](const TStreamable& from, TStreamable& to) {
    static_cast<C&>(to).*Member = static_cast<const C&>(from).*Member;
  };
  if constexpr (std::is_same_v<T, char>) {
    info.getChar = [](const TStreamable& s) { return static_cast<const C&>(s).*Member; };
    info.setChar = [](TStreamable& s, char v) { static_cast<C&>(s).*Member = v; };
  } else if constexpr (std::is_same_v<T, double>) {
    info.getFloat = [](const TStreamable& s) { return static_cast<const C&>(s).*Member; };
    info.setFloat = [](TStreamable& s, double v) { static_cast<C&>(s).*Member = v; };
  } else if constexpr (std::is_same_v<T, std::string>) {
    info.getString = [](const TStreamable& s) { return static_cast<const C&>(s).*Member; };
    info.viewString = [](const TStreamable& s) { return std::string_view(static_cast<const C&>(s).*Member); };
    info.setString = [](TStreamable& s, std::string v) { static_cast<C&>(s).*Member = std::move(v); };
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    info.getInt64 = [](const TStreamable& s) { return static_cast<const C&>(s).*Member; };
    info.setInt64 = [](TStreamable& s, std::int64_t v) { static_cast<C&>(s).*Member = v; };
  } else if constexpr (std::is_same_v<T, bool>) {
    info.getOrdinal = [](const TStreamable& s) {
      return static_cast<std::int32_t>(static_cast<const C&>(s).*Member ? 1 : 0);
    };
    info.setOrdinal = [](TStreamable& s, std::int32_t v) {
      if (v != 0 && v != 1) throw StreamError("Invalid Boolean value");
      static_cast<C&>(s).*Member = v == 1;
    };
  } else {
    info.getOrdinal = [](const TStreamable& s) {
      return static_cast<std::int32_t>(static_cast<const C&>(s).*Member);
    };
    info.setOrdinal = [](TStreamable& s, std::int32_t v) {
      if (v < Min || v > Max) throw StreamError("Invalid ordinal value");
      static_cast<C&>(s).*Member = static_cast<T>(v);
    };
  }
  return info;
}

// A string property read and written through member functions; Clone copies `Member`, the
// field behind them, so that the setter's look-up does not run again.
template <auto Get, auto Set, auto Member>
PropertyInfo StringAccessorProperty(std::string_view name) {
  using C = typename property_detail::MemberOf<decltype(Member)>::Class;
  PropertyInfo info;
  info.name = name;
  info.kind = PropertyKind::String;
  info.getString = [](const TStreamable& s) { return (static_cast<const C&>(s).*Get)(); };
  info.setString = [](TStreamable& s, std::string v) { (static_cast<C&>(s).*Set)(v); };
  info.copy = [](const TStreamable& from, TStreamable& to) {
    static_cast<C&>(to).*Member = static_cast<const C&>(from).*Member;
  };
  return info;
}

// An ordinal kept in the stored form for compatibility but valid for one session only: it
// is written as 0 and ignored when read.
inline PropertyInfo SessionOnlyOrdinalProperty(std::string_view name) {
  PropertyInfo info;
  info.name = name;
  info.kind = PropertyKind::Ordinal;
  info.getOrdinal = [](const TStreamable&) { return std::int32_t{0}; };
  info.setOrdinal = [](TStreamable&, std::int32_t) {};
  return info;
}

// A published property that the codec never stores (class-typed, or read-only).
inline PropertyInfo UnstoredProperty(std::string_view name) {
  PropertyInfo info;
  info.name = name;
  return info;
}

}  // namespace razadur
