/*
 * Fixes the order of a class's properties once, when its table is built, then walks that order to
 * write, read or skip an item's values. Values go out back to back without names or kind codes, so
 * writer and reader need tables whose stored entries agree. Adding, renaming or removing a stored
 * property changes the record layout.
 */
#include "model/property_table.h"

#include <algorithm>

#include "model/streamable.h"

namespace razadur {

// Looks at the accessor pair of the entry's own kind; viewString alone does not make a string
// stored.
bool PropertyInfo::IsStored() const {
  switch (kind) {
    case PropertyKind::Ordinal: return getOrdinal != nullptr && setOrdinal != nullptr;
    case PropertyKind::Char: return getChar != nullptr && setChar != nullptr;
    case PropertyKind::Float: return getFloat != nullptr && setFloat != nullptr;
    case PropertyKind::String: return getString != nullptr && setString != nullptr;
    case PropertyKind::Int64: return getInt64 != nullptr && setInt64 != nullptr;
    case PropertyKind::Unstored: return false;
  }
  return false;
}

// Bytes are compared unsigned after folding, whatever the locale. Folding up matters for '_' (95):
// it sorts after 'Z' (90), while folding down would put it before 'a' (97).
bool PropertyNameLess(std::string_view a, std::string_view b) {
  auto fold = [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 'a' && byte <= 'z' ? static_cast<unsigned char>(byte - 'a' + 'A') : byte;
  };
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const unsigned char x = fold(a[i]);
    const unsigned char y = fold(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

// Inherited entries go in first and the stable sort keeps them ahead of own entries with an equal
// name. A repeated name is not merged: both entries stay.
PropertyTable::PropertyTable(const PropertyTable* inherited, std::initializer_list<PropertyInfo> own) {
  if (inherited != nullptr) entries_ = inherited->entries_;
  entries_.insert(entries_.end(), own.begin(), own.end());
  std::stable_sort(entries_.begin(), entries_.end(), [](const PropertyInfo& x, const PropertyInfo& y) {
    return PropertyNameLess(x.name, y.name);
  });
  for (const auto& entry : entries_) {
    if (entry.IsStored()) stored_.push_back(entry);
  }
}

std::vector<std::string_view> PropertyTable::Names() const {
  std::vector<std::string_view> names;
  names.reserve(entries_.size());
  for (const auto& entry : entries_) names.push_back(entry.name);
  return names;
}

void WriteProps(TMemoryStream& stream, const TStreamable& item, const PropertyTable& table) {
  TStreamBuffer buffer(stream);
  for (const auto& p : table.Stored()) {
    switch (p.kind) {
      case PropertyKind::Ordinal: buffer.VarInt(p.getOrdinal(item)); break;
      case PropertyKind::Char: buffer.Char(p.getChar(item)); break;
      case PropertyKind::Float: buffer.Extended(p.getFloat(item)); break;
      case PropertyKind::String:
        if (p.viewString != nullptr) buffer.String(p.viewString(item));
        else buffer.String(p.getString(item));
        break;
      case PropertyKind::Int64: buffer.Int64(p.getInt64(item)); break;
      case PropertyKind::Unstored: break;
    }
  }
  buffer.Flush();
}

// Values are set as they are read, so when a setter throws, as FieldProperty's does for an ordinal
// out of range, the properties before it have already changed.
void ReadProps(TMemoryStream& stream, TStreamable& item, const PropertyTable& table) {
  for (const auto& p : table.Stored()) {
    switch (p.kind) {
      case PropertyKind::Ordinal: p.setOrdinal(item, ReadVarInt(stream)); break;
      case PropertyKind::Char: p.setChar(item, ReadChar(stream)); break;
      case PropertyKind::Float: p.setFloat(item, ReadExtended(stream)); break;
      case PropertyKind::String: {
        std::string text;
        ReadStreamString(stream, text);
        p.setString(item, std::move(text));
        break;
      }
      case PropertyKind::Int64: p.setInt64(item, ReadInt64(stream)); break;
      case PropertyKind::Unstored: break;
    }
  }
}

// Varints and strings must be decoded to find their end; the fixed widths 1, 10 and 8 must match
// what ReadProps consumes.
void SkipProps(TMemoryStream& stream, const PropertyTable& table) {
  for (const auto& p : table.Stored()) {
    switch (p.kind) {
      case PropertyKind::Ordinal: ReadVarInt(stream); break;
      case PropertyKind::Char: stream.ReadView(1); break;
      case PropertyKind::Float: stream.ReadView(10); break;
      case PropertyKind::String: SkipStreamString(stream); break;
      case PropertyKind::Int64: stream.ReadView(8); break;
      case PropertyKind::Unstored: break;
    }
  }
}

void WriteProps(TMemoryStream& stream, const TStreamable& item) {
  WriteProps(stream, item, item.Properties());
}

void ReadProps(TMemoryStream& stream, TStreamable& item) { ReadProps(stream, item, item.Properties()); }

}  // namespace razadur
