/*
 * Files contract templates under their exchange, commodity and type, and packs each delta list,
 * its name and value tags followed by legs of five text fields, into one heap block. A template is
 * stored with its commodity's names and looks the commodity up again in the current model when
 * read. SetDelta, RemoveDelta and SetLegs do not edit a block in place: they gather views of the
 * old block's texts, write a new block from them and only then let the old one go. A list with
 * neither tags nor legs holds no block at all. The packing and look-up helpers take no lock
 * themselves, so their callers hold lock_ around them.
 */
#include "model/contract_template.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "base/number_text.h"
#include "model/commodity_queue.h"
#include "model/exchange_queue.h"
#include "model/model_context.h"

namespace razadur {

// Empty when the template has no commodity, so keys and streams can be made for such a template
// too.
std::string TContractTemplate::ExchangeName() const {
  return commodity != nullptr ? commodity->ExchangeName() : std::string();
}

std::string TContractTemplate::CommodityName() const {
  return commodity != nullptr ? commodity->Name : std::string();
}

// The table is built on the first call and shared by every template. The commodity is listed as
// unstored because it is a pointer; WriteExtra and ReadExtra carry its names instead.
const PropertyTable& TContractTemplate::Properties() const {
  static const PropertyTable table(
      &TStreamable::Properties(),
      {
          FieldProperty<&TContractTemplate::expiryDate>("expiryDate"),
          FieldProperty<&TContractTemplate::ESATemplate>("ESATemplate"),
          FieldProperty<&TContractTemplate::margin>("margin"),
          UnstoredProperty("commodity"),
          FieldProperty<&TContractTemplate::lastTrade>("lastTrade"),
          FieldProperty<&TContractTemplate::marketReference>("marketReference"),
          FieldProperty<&TContractTemplate::TicksPerPoint>("TicksPerPoint"),
          FieldProperty<&TContractTemplate::TickSize>("TickSize"),
          FieldProperty<&TContractTemplate::ContractType>("ContractType"),
          FieldProperty<&TContractTemplate::lnCommodity>("lnCommodity"),
          FieldProperty<&TContractTemplate::lnExchange>("lnExchange"),
          FieldProperty<&TContractTemplate::lnContract>("lnContract"),
      });
  return table;
}

// The order, exchange and then commodity, is the one ReadExtra reads back, so the two must change
// together.
void TContractTemplate::WriteExtra(TMemoryStream& stream) const {
  WriteStreamString(stream, ExchangeName());
  WriteStreamString(stream, CommodityName());
}

void TContractTemplate::ReadExtra(TMemoryStream& stream) {
  std::string exchange;
  std::string name;
  // Both names are read before the model is looked at, so the stream ends up past them even when
  // there is no model to search and the commodity becomes null.
  ReadStreamString(stream, exchange);
  ReadStreamString(stream, name);
  TModelContext* model = CurrentModel();
  commodity = model != nullptr && model->CommodityQ ? model->CommodityQ->Find(exchange, name) : nullptr;
}

// Copies the pointer, so both templates refer to the same commodity. The cast is unchecked: the
// source must be a TContractTemplate.
void TContractTemplate::CopyExtraFrom(const TStreamable& source) {
  commodity = static_cast<const TContractTemplate&>(source).commodity;
}

TContractTemplateList::TContractTemplateList()
    : TTypedIndexList<TContractTemplate>("Contract Templates", "TContractTemplateList",
                                         std::make_unique<TContractTemplate>(), true) {
  SetSorted(true);
}

// The 0x01 between the parts keeps their borders apart: exchange "AB" with commodity "C" and
// exchange "A" with commodity "BC" would otherwise give the same text.
std::string TContractTemplateList::MakeKey(std::string_view exchange, std::string_view commodity,
                                           std::string_view type) {
  std::string key(exchange);
  key += '\x01';
  key += commodity;
  key += '\x01';
  key += type;
  return key;
}

// Goes through MakeKey, as Find does, so that a stored template and a look-up of its names agree
// on the key.
std::string TContractTemplateList::GetKey(const TStreamable& item) const {
  const auto& contractTemplate = static_cast<const TContractTemplate&>(item);
  return MakeKey(contractTemplate.ExchangeName(), contractTemplate.CommodityName(), contractTemplate.ContractType);
}

// Tries the recently found templates first, which needs no key text, and then searches the list by
// key. The size test comes before the indexing and keeps it in range. For "X", "ABC" and "F" the
// size is 1 + 3 + 1 + 2 = 7, with the separators at 1 and at 7 - 1 - 1 = 5.
TContractTemplate* TContractTemplateList::Find(std::string_view exchange, std::string_view commodity,
                                               std::string_view type) {
  // A kept key matches when it is exchange 0x01 commodity 0x01 type, compared part by part.
  const std::size_t size = exchange.size() + commodity.size() + type.size() + 2;
  for (const Recent& recent : recent_) {
    const std::string_view key(recent.key);
    if (recent.found != nullptr && key.size() == size && key.starts_with(exchange) && key[exchange.size()] == '\x01' &&
        key.substr(exchange.size() + 1, commodity.size()) == commodity && key[size - type.size() - 1] == '\x01' &&
        key.ends_with(type)) {
      return recent.found;
    }
  }
  std::string key = MakeKey(exchange, commodity, type);
  TContractTemplate* found = ItemByKey(key);
  // Only hits are kept. A remembered miss would hide a template added later.
  if (found != nullptr) {
    recent_[nextRecent_] = Recent{found, std::move(key)};
    // The entries are overwritten in turn, wrapping to the first after the last, so the one
    // replaced is the one written longest ago, however often it has been used since.
    nextRecent_ = (nextRecent_ + 1) % recent_.size();
  }
  return found;
}

// Forgets a template that leaves the list, as Find would otherwise go on returning its pointer
// from the recent entries. The key text may stay: an entry with a null pointer is passed over.
void TContractTemplateList::ItemLeaving(const TStreamable& item) {
  for (Recent& recent : recent_) {
    if (recent.found == &item) recent.found = nullptr;
  }
}

void TContractTemplateList::RemoveCommodity(const TCommodity* commodity) {
  // Runs from the end because Delete moves later items down; those have been looked at already,
  // and the indexes still to come stay right.
  for (std::int32_t i = Count() - 1; i >= 0; --i) {
    if (ItemAt(i)->commodity == commodity) Delete(i);
  }
}

namespace {

// The block: tag count and leg count (two bytes each), then the texts, each a length (one byte,
// or 255 and four bytes) and its bytes.
constexpr std::size_t kBlockHeader = 4;
constexpr unsigned char kLongText = 255;

// Must agree with what PackText writes, since blocks are allocated to exactly this sum. A text of
// 254 bytes takes 1 + 254 = 255, and one of 255 bytes takes 5 + 255 = 260, as the length byte 255
// is kept as the mark of a long text.
std::size_t PackedSize(std::string_view text) { return (text.size() < kLongText ? 1 : 5) + text.size(); }

// Returns the place after the text, so that calls can be chained. The caller provides the room;
// nothing is checked here.
char* PackText(char* out, std::string_view text) {
  if (text.size() < kLongText) {
    *out++ = static_cast<char>(text.size());
  } else {
    *out++ = static_cast<char>(kLongText);
    const auto size = static_cast<std::uint32_t>(text.size());
    // Copied bytewise because the length can fall on any address within the block.
    std::memcpy(out, &size, sizeof size);
    out += sizeof size;
  }
  text.copy(out, text.size());
  return out + text.size();
}

// Reads the texts of a block in order.
class BlockReader {
 public:
  // The counts are copied out of the header, and reading starts at the first text after it.
  explicit BlockReader(const char* block) : at_(block + kBlockHeader) {
    std::uint16_t counts[2];
    std::memcpy(counts, block, sizeof counts);
    tags_ = counts[0];
    legs_ = counts[1];
  }
  std::size_t Tags() const { return tags_; }
  std::size_t Legs() const { return legs_; }
  // Returns a view into the block, valid only as long as the block is. There is no end check: the
  // caller must not ask for more texts than the counts give, two for each tag and five for each
  // leg.
  std::string_view Next() {
    // Through unsigned char, as a plain char may be signed and a length such as 200 would then
    // turn into a huge size.
    std::size_t size = static_cast<unsigned char>(*at_++);
    if (size == kLongText) {
      std::uint32_t longSize = 0;
      std::memcpy(&longSize, at_, sizeof longSize);
      at_ += sizeof longSize;
      size = longSize;
    }
    const std::string_view text(at_, size);
    at_ += size;
    return text;
  }
  void Skip(std::size_t texts) {
    for (std::size_t i = 0; i < texts; ++i) Next();
  }
  // Where the next text starts.
  const char* At() const { return at_; }

 private:
  const char* at_;
  std::size_t tags_ = 0;
  std::size_t legs_ = 0;
};

// The bytes of a block's legs (they follow its tags) and its whole size.
struct BlockParts {
  const char* legs = nullptr;
  std::size_t legBytes = 0;
  std::size_t legCount = 0;
  std::size_t size = 0;
};

// Texts have no index, so the whole block is walked to find its size. One tag "A" with value "1"
// and no legs gives 4 + 2 + 2 = 8 bytes, with legBytes 0 and legs pointing at the end.
BlockParts PartsOf(const char* block) {
  BlockReader reader(block);
  reader.Skip(reader.Tags() * 2);
  BlockParts parts;
  parts.legs = reader.At();
  parts.legCount = reader.Legs();
  reader.Skip(reader.Legs() * 5);
  parts.legBytes = static_cast<std::size_t>(reader.At() - parts.legs);
  parts.size = static_cast<std::size_t>(reader.At() - block);
  return parts;
}

void CheckCounts(std::size_t tags, std::size_t legs) {
  // The counts are two bytes: what a message or a file can carry is far below.
  if (tags > 0xFFFF || legs > 0xFFFF) throw StreamError("Too many deltas or legs");
}

// A new block of the counts, each run of texts in turn and then `rawTail` as it is.
std::unique_ptr<char[]> NewBlock(std::size_t tagCount, std::size_t legCount,
                                 std::initializer_list<std::span<const std::string_view>> runs,
                                 std::string_view rawTail = {}) {
  CheckCounts(tagCount, legCount);
  std::size_t size = kBlockHeader + rawTail.size();
  for (const auto run : runs) {
    for (const std::string_view text : run) size += PackedSize(text);
  }
  // Left uninitialised, since the header, the runs and the tail together fill every byte counted
  // above.
  auto block = std::make_unique_for_overwrite<char[]>(size);
  const std::uint16_t counts[2] = {static_cast<std::uint16_t>(tagCount), static_cast<std::uint16_t>(legCount)};
  std::memcpy(block.get(), counts, sizeof counts);
  char* out = block.get() + kBlockHeader;
  for (const auto run : runs) {
    for (const std::string_view text : run) out = PackText(out, text);
  }
  rawTail.copy(out, rawTail.size());
  return block;
}

// Checks a stored count before anything is reserved for it. The negated comparison also turns away
// NaN, and a count may not exceed what the remaining bytes could hold at bytesPerEntry each: with
// 11 bytes left and 5 for a leg, at most 2 legs are accepted.
std::size_t ReadStoredCount(TMemoryStream& stream, std::size_t bytesPerEntry) {
  const double value = ReadExtended(stream);
  if (!(value >= 0) || value != std::floor(value) ||
      value > static_cast<double>(stream.Remaining() / bytesPerEntry)) {
    throw StreamError("Invalid delta list count");
  }
  return static_cast<std::size_t>(value);
}

}  // namespace

// A header with both counts zero, so a reader over it finds no tags and no legs. Its length has to
// match kBlockHeader.
const char TContractDeltaList::kEmptyBlock[4] = {};

// Doubles the room. The views are copied before heap_ is replaced because data_ may point into the
// old heap_; the texts they refer to are not copied and must outlive this object.
void TDeltaTexts::Grow() {
  std::vector<std::string_view> bigger(capacity_ * 2);
  std::copy(data_, data_ + size_, bigger.begin());
  heap_ = std::move(bigger);
  data_ = heap_.data();
  capacity_ = heap_.size();
}

void TDeltaTexts::SetPair(std::string_view name, std::string_view value) {
  // Names stand at even places with their values after them, so the scan steps by two and a value
  // equal to the name is not mistaken for it.
  std::size_t at = 0;
  while (at < size_ && data_[at] != name) at += 2;
  if (at < size_) {
    data_[at + 1] = value;
    return;
  }
  push_back(name);
  push_back(value);
}

// Drops every pair of the name, closing the gaps in place and keeping the order of the rest.
// Writing never overtakes reading, as kept is at most i.
void TDeltaTexts::RemovePairs(std::string_view name) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i + 1 < size_; i += 2) {
    if (data_[i] == name) continue;
    data_[kept++] = data_[i];
    data_[kept++] = data_[i + 1];
  }
  size_ = kept;
}

std::size_t TDeltaView::TagCount() const { return BlockReader(block_).Tags(); }

std::size_t TDeltaView::LegCount() const { return BlockReader(block_).Legs(); }

// Gives the first tag of the name when there are several. When there is none, value is left as it
// was.
bool TDeltaView::Find(std::string_view tag, std::string_view& value) const {
  BlockReader reader(block_);
  for (std::size_t i = 0; i < reader.Tags(); ++i) {
    const std::string_view name = reader.Next();
    const std::string_view held = reader.Next();
    if (name == tag) {
      value = held;
      return true;
    }
  }
  return false;
}

std::string_view TDeltaView::Leg(std::int32_t leg, std::int32_t field) const {
  BlockReader reader(block_);
  // Legs and fields count from 1, and anything outside gives an empty text. The test for leg below
  // 1 comes before the cast, which would turn a negative number into a huge one.
  if (field < 1 || field > 5 || leg < 1 || static_cast<std::size_t>(leg) > reader.Legs()) return {};
  // With 4 tags, field 3 of leg 2 comes after 4 * 2 + 1 * 5 + 2 = 15 texts.
  reader.Skip(reader.Tags() * 2 + static_cast<std::size_t>(leg - 1) * 5 + static_cast<std::size_t>(field - 1));
  return reader.Next();
}

void TDeltaView::AppendTags(TDeltaTexts& texts) const {
  BlockReader reader(block_);
  for (std::size_t i = 0; i < reader.Tags() * 2; ++i) texts.push_back(reader.Next());
}

// Packs from owned strings. The block is put in place only once it is complete, so an exception on
// the way leaves the list as it was.
void TContractDeltaList::Pack(const std::vector<TNorqTag>& tags, const std::vector<TContractLeg>& legs) {
  if (tags.empty() && legs.empty()) {
    block_.reset();
    return;
  }
  CheckCounts(tags.size(), legs.size());
  std::size_t size = kBlockHeader;
  for (const TNorqTag& tag : tags) size += PackedSize(tag.Tag) + PackedSize(tag.Value);
  for (const TContractLeg& leg : legs) {
    for (const std::string& field : leg) size += PackedSize(field);
  }
  auto block = std::make_unique<char[]>(size);
  const std::uint16_t counts[2] = {static_cast<std::uint16_t>(tags.size()), static_cast<std::uint16_t>(legs.size())};
  std::memcpy(block.get(), counts, sizeof counts);
  char* out = block.get() + kBlockHeader;
  for (const TNorqTag& tag : tags) out = PackText(PackText(out, tag.Tag), tag.Value);
  for (const TContractLeg& leg : legs) {
    for (const std::string& field : leg) out = PackText(out, field);
  }
  block_ = std::move(block);
}

void TContractDeltaList::PackTexts(std::span<const std::string_view> tagTexts,
                                   std::span<const std::string_view> legTexts) {
  // Whole pairs and whole legs only: the division drops an incomplete one at the end, and the
  // spans passed on are cut to match.
  const std::size_t tagCount = tagTexts.size() / 2;
  const std::size_t legCount = legTexts.size() / 5;
  if (tagCount == 0 && legCount == 0) {
    block_.reset();
    return;
  }
  // The texts may be views of the present block, which is therefore still alive while NewBlock
  // copies them; the assignment frees it afterwards.
  block_ = NewBlock(tagCount, legCount, {tagTexts.first(tagCount * 2), legTexts.first(legCount * 5)});
}

// Replaces the tags and copies the packed bytes of the legs across unread. Removing the last tag
// of a list without legs frees the block.
void TContractDeltaList::PackKeepingLegs(std::span<const std::string_view> tagTexts) {
  const BlockParts held = block_ ? PartsOf(block_.get()) : BlockParts{};
  const std::size_t tagCount = tagTexts.size() / 2;
  if (tagCount == 0 && held.legCount == 0) {
    block_.reset();
    return;
  }
  block_ = NewBlock(tagCount, held.legCount, {tagTexts.first(tagCount * 2)}, std::string_view(held.legs, held.legBytes));
}

// Tags are appended to those in the vector, while legs replace what was there. Without a block
// both vectors stay untouched. The tags are stepped through even when only legs are wanted, as the
// legs start after them.
void TContractDeltaList::Unpack(std::vector<TNorqTag>* tags, std::vector<TContractLeg>* legs) const {
  if (!block_) return;
  BlockReader reader(block_.get());
  if (tags != nullptr) tags->reserve(tags->size() + reader.Tags());
  for (std::size_t i = 0; i < reader.Tags(); ++i) {
    const std::string_view tag = reader.Next();
    const std::string_view value = reader.Next();
    if (tags != nullptr) tags->push_back({std::string(tag), std::string(value)});
  }
  if (legs == nullptr) return;
  legs->resize(reader.Legs());
  for (TContractLeg& leg : *legs) {
    for (std::string& field : leg) field = reader.Next();
  }
}

// The view found points into the block, so a caller must copy it before giving up the lock, as
// GetDelta does.
bool TContractDeltaList::FindTag(std::string_view tag, std::string_view& value) const {
  return block_ && TDeltaView(block_.get()).Find(tag, value);
}

void TContractDeltaList::SetDelta(std::string_view tag, std::string_view value) {
  // Worked on views of the block; the new block is written before the old one goes.
  std::lock_guard lock(lock_);
  TDeltaTexts tags;
  if (block_) TDeltaView(block_.get()).AppendTags(tags);
  tags.SetPair(tag, value);
  PackKeepingLegs(tags.View());
}

std::string TContractDeltaList::GetDelta(std::string_view tag) const {
  std::lock_guard lock(lock_);
  std::string_view value;
  return FindTag(tag, value) ? std::string(value) : std::string();
}

bool TContractDeltaList::HasDelta(std::string_view tag) const {
  std::lock_guard lock(lock_);
  std::string_view value;
  return FindTag(tag, value);
}

void TContractDeltaList::RemoveDelta(std::string_view tag) {
  std::lock_guard lock(lock_);
  std::string_view value;
  // An absent tag costs no rebuilding of the block.
  if (!FindTag(tag, value)) return;
  TDeltaTexts tags;
  TDeltaView(block_.get()).AppendTags(tags);
  tags.RemovePairs(tag);
  PackKeepingLegs(tags.View());
}

std::vector<TNorqTag> TContractDeltaList::Tags() const {
  std::lock_guard lock(lock_);
  std::vector<TNorqTag> tags;
  Unpack(&tags, nullptr);
  return tags;
}

std::int32_t TContractDeltaList::LegCount() const {
  std::lock_guard lock(lock_);
  return block_ ? static_cast<std::int32_t>(BlockReader(block_.get()).Legs()) : 0;
}

std::string TContractDeltaList::Leg(std::int32_t leg, std::int32_t field) const {
  std::lock_guard lock(lock_);
  return block_ ? std::string(TDeltaView(block_.get()).Leg(leg, field)) : std::string();
}

// The legs are taken by value, so the views gathered from them below hold until PackTexts has
// copied the texts.
void TContractDeltaList::SetLegs(std::vector<TContractLeg> legs) {
  std::lock_guard lock(lock_);
  TDeltaTexts tags;
  if (block_) TDeltaView(block_.get()).AppendTags(tags);
  TDeltaTexts fields;
  for (const TContractLeg& leg : legs) {
    for (const std::string& field : leg) fields.push_back(field);
  }
  PackTexts(tags.View(), fields.View());
}

std::vector<TContractLeg> TContractDeltaList::Legs() const {
  std::lock_guard lock(lock_);
  std::vector<TContractLeg> legs;
  Unpack(nullptr, &legs);
  return legs;
}

void TContractDeltaList::Assign(const std::vector<TNorqTag>& tags, const std::vector<TContractLeg>& legs) {
  std::lock_guard lock(lock_);
  Pack(tags, legs);
}

void TContractDeltaList::AssignTexts(std::span<const std::string_view> tagTexts,
                                     std::span<const std::string_view> legTexts) {
  std::lock_guard lock(lock_);
  PackTexts(tagTexts, legTexts);
}

// The lock covers the reading of the pointer, not the fetch. A null pointer is harmless here, as a
// prefetch does not fault.
void TContractDeltaList::Prefetch() const {
  std::lock_guard lock(lock_);
  __builtin_prefetch(block_.get());
}

void TContractDeltaList::WriteToStream(TMemoryStream& stream) const {
  std::lock_guard lock(lock_);
  if (!block_) {
    // An empty list is still written as two zero counts, which ReadFromStream and SkipInStream
    // expect to find.
    WriteExtended(stream, 0);
    WriteExtended(stream, 0);
    return;
  }
  BlockReader reader(block_.get());
  TStreamBuffer buffer(stream);
  buffer.Extended(static_cast<double>(reader.Tags()));
  for (std::size_t i = 0; i < reader.Tags() * 2; ++i) buffer.String(reader.Next());
  buffer.Extended(static_cast<double>(reader.Legs()));
  for (std::size_t i = 0; i < reader.Legs() * 5; ++i) buffer.String(reader.Next());
  buffer.Flush();
}

namespace {

// A stream string as a view of the stream's bytes; a negative length reads as empty, as
// ReadStreamString leaves a fresh text.
std::string_view ReadStreamView(TMemoryStream& stream) {
  const std::int32_t length = ReadVarInt(stream);
  return length < 0 ? std::string_view() : stream.ReadView(static_cast<std::size_t>(length));
}

}  // namespace

// Everything is read before the lock is taken and the list touched, so a bad count, or any other
// exception while reading, leaves the list unchanged.
void TContractDeltaList::ReadFromStream(TMemoryStream& stream) {
  // The texts are views of the stream's bytes until they are packed.
  std::vector<std::string_view> texts;
  const std::size_t tagCount = ReadStoredCount(stream, 2);
  texts.reserve(tagCount * 2 + 5);
  for (std::size_t i = 0; i < tagCount * 2; ++i) texts.push_back(ReadStreamView(stream));
  const std::size_t legCount = ReadStoredCount(stream, 5);
  texts.reserve(texts.size() + legCount * 5);
  for (std::size_t i = 0; i < legCount * 5; ++i) texts.push_back(ReadStreamView(stream));
  std::lock_guard lock(lock_);
  if (!block_) {
    const std::span<const std::string_view> all(texts);
    PackTexts(all.first(tagCount * 2), all.subspan(tagCount * 2));
    return;
  }
  // The tags read join those held; the legs replace them.
  std::vector<TNorqTag> tags;
  Unpack(&tags, nullptr);
  // Names are not matched up: one that is held already then stands twice, and a look-up gives the
  // earlier one.
  for (std::size_t i = 0; i < tagCount; ++i) tags.push_back({std::string(texts[2 * i]), std::string(texts[2 * i + 1])});
  std::vector<TContractLeg> legs(legCount);
  // The flat run of fields is dealt out five to a leg: i = 7 goes to legs[1][2], which Leg would
  // give as leg 2, field 3.
  for (std::size_t i = 0; i < legCount * 5; ++i) legs[i / 5][i % 5] = texts[tagCount * 2 + i];
  Pack(tags, legs);
}

// Steps over what WriteToStream writes, without storing it, so it has to follow any change of that
// layout.
void TContractDeltaList::SkipInStream(TMemoryStream& stream) {
  const std::size_t tagCount = ReadStoredCount(stream, 2);
  for (std::size_t i = 0; i < tagCount * 2; ++i) SkipStreamString(stream);
  const std::size_t legCount = ReadStoredCount(stream, 5);
  for (std::size_t i = 0; i < legCount * 5; ++i) SkipStreamString(stream);
}

void TContractDeltaList::CopyFrom(const TContractDeltaList& other) {
  // Copying onto itself would lock the same mutex twice.
  if (&other == this) return;
  // Takes both locks without risk of deadlock when two threads copy a pair of lists in opposite
  // directions.
  std::scoped_lock lock(lock_, other.lock_);
  if (!other.block_) {
    block_.reset();
    return;
  }
  // The block's bytes as they are.
  const std::size_t size = PartsOf(other.block_.get()).size;
  auto block = std::make_unique_for_overwrite<char[]>(size);
  std::memcpy(block.get(), other.block_.get(), size);
  block_ = std::move(block);
}

}  // namespace razadur
