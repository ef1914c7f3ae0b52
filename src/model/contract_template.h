// Shared reference values of contract dates (TContractTemplate, one per exchange, commodity
// and contract type, in TContractTemplateList) and each contract's own overrides and legs
// (TContractDeltaList of TNorqTag pairs).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/index_list.h"
#include "model/streamable.h"
#include "platform/tiny_mutex.h"

namespace razadur {

class TCommodity;

class TContractTemplate : public TStreamable {
 public:
  std::string expiryDate;
  char ESATemplate = '\0';
  std::string margin;
  TCommodity* commodity = nullptr;
  std::string lastTrade;
  std::string marketReference;
  std::int32_t TicksPerPoint = 0;
  double TickSize = 0;
  std::string ContractType;
  std::string lnCommodity;
  std::string lnExchange;
  std::string lnContract;

  std::string ExchangeName() const;
  std::string CommodityName() const;

  std::unique_ptr<TStreamable> Create() const override { return std::make_unique<TContractTemplate>(); }
  std::string_view ClassName() const override { return "TContractTemplate"; }
  const PropertyTable& Properties() const override;
  // The commodity's exchange and name; reading looks the commodity up (nil when unknown).
  void WriteExtra(TMemoryStream& stream) const override;
  void ReadExtra(TMemoryStream& stream) override;

 protected:
  void CopyExtraFrom(const TStreamable& source) override;
};

class TContractTemplateList : public TTypedIndexList<TContractTemplate> {
 public:
  TContractTemplateList();
  // Exchange 0x01 commodity 0x01 contract type, none trimmed.
  static std::string MakeKey(std::string_view exchange, std::string_view commodity, std::string_view type);
  std::string GetKey(const TStreamable& item) const override;
  // Frees the templates of a commodity that is being freed.
  void RemoveCommodity(const TCommodity* commodity);
  // The template of the names (as MakeKey joins them), nullptr when there is none. The few
  // found last are kept for the next look-ups: a download asks for the templates of one
  // commodity (its futures, calls, puts and strategies) many times in turn.
  TContractTemplate* Find(std::string_view exchange, std::string_view commodity, std::string_view type);

 protected:
  void ItemLeaving(const TStreamable& item) override;
  // A load may drop later templates of a key without their leaving.
  void AfterLoad() override { recent_ = {}; }

 private:
  struct Recent {
    TContractTemplate* found = nullptr;
    std::string key;
  };
  std::array<Recent, 4> recent_;
  std::size_t nextRecent_ = 0;
};

struct TNorqTag {
  std::string Tag;
  std::string Value;
};

using TContractLeg = std::array<std::string, 5>;

// Texts as views, the first ones held in place: the tags and legs of one delta block, built
// and dropped per message without an allocation.
class TDeltaTexts {
 public:
  TDeltaTexts() = default;
  TDeltaTexts(const TDeltaTexts&) = delete;
  TDeltaTexts& operator=(const TDeltaTexts&) = delete;

  std::size_t size() const { return size_; }
  std::string_view operator[](std::size_t index) const { return data_[index]; }
  std::string_view& operator[](std::size_t index) { return data_[index]; }
  void push_back(std::string_view text) {
    if (size_ == capacity_) Grow();
    data_[size_++] = text;
  }
  void Truncate(std::size_t size) { size_ = std::min(size, size_); }
  std::span<const std::string_view> View() const { return {data_, size_}; }
  // For texts that are names and values in turn: sets the value of the first pair of the name,
  // or adds the pair at the end.
  void SetPair(std::string_view name, std::string_view value);
  // Takes every pair of the name out; the others keep their order.
  void RemovePairs(std::string_view name);

 private:
  static constexpr std::size_t kInline = 32;
  void Grow();

  std::string_view inline_[kInline];
  std::vector<std::string_view> heap_;
  std::string_view* data_ = inline_;
  std::size_t size_ = 0;
  std::size_t capacity_ = kInline;
};

// The texts of a delta block read in place; valid while its list is locked and unchanged.
class TDeltaView {
 public:
  explicit TDeltaView(const char* block) : block_(block) {}
  std::size_t TagCount() const;
  std::size_t LegCount() const;
  // The value of a tag, or nothing.
  bool Find(std::string_view tag, std::string_view& value) const;
  // Field 1 to 5 of leg 1 to LegCount; empty outside.
  std::string_view Leg(std::int32_t leg, std::int32_t field) const;
  // Each tag's name and value in turn.
  void AppendTags(TDeltaTexts& texts) const;

 private:
  const char* block_;
};

// A contract's overrides and legs, packed into one block of its own: a count of tags and of
// legs, then each tag and value and each leg's five fields as a length and its bytes. Every
// change writes a new block, so a contract costs one small allocation for all of them.
class TContractDeltaList {
 public:
  TContractDeltaList() = default;
  TContractDeltaList(const TContractDeltaList&) = delete;
  TContractDeltaList& operator=(const TContractDeltaList&) = delete;

  void SetDelta(std::string_view tag, std::string_view value);
  // Empty when the tag is absent.
  std::string GetDelta(std::string_view tag) const;
  bool HasDelta(std::string_view tag) const;
  void RemoveDelta(std::string_view tag);
  std::vector<TNorqTag> Tags() const;
  // A hint: the processor starts fetching the block.
  void Prefetch() const;

  std::int32_t LegCount() const;
  // Field 1 to 5 of leg 1 to LegCount; empty outside.
  std::string Leg(std::int32_t leg, std::int32_t field) const;
  void SetLegs(std::vector<TContractLeg> legs);
  std::vector<TContractLeg> Legs() const;
  // Replaces the tags and the legs in one step.
  void Assign(const std::vector<TNorqTag>& tags, const std::vector<TContractLeg>& legs);
  // The same from texts: each tag's name and value in turn, then five fields a leg.
  void AssignTexts(std::span<const std::string_view> tagTexts, std::span<const std::string_view> legTexts);
  // Under the list's lock: `edit(tags, legs)` gets the held tags (each name and value in turn,
  // as views of the block) and no legs, and the texts it leaves there replace the tags and the
  // legs. When `edit` or the packing throws, the list stays as it was.
  template <class Edit>
  void Rewrite(Edit&& edit) {
    std::lock_guard lock(lock_);
    TDeltaTexts tags;
    TDeltaTexts legs;
    if (block_) TDeltaView(block_.get()).AppendTags(tags);
    edit(tags, legs);
    PackTexts(tags.View(), legs.View());
  }
  // Runs `read` on a view of the block under the list's lock and returns what it returns.
  template <class Read>
  auto Inspect(Read&& read) const {
    std::lock_guard lock(lock_);
    return read(TDeltaView(block_ ? block_.get() : kEmptyBlock));
  }

  // Tag count (extended), tag and value strings, leg count (extended), five strings a leg.
  void WriteToStream(TMemoryStream& stream) const;
  void ReadFromStream(TMemoryStream& stream);
  // Moves past what ReadFromStream reads, with its checks.
  static void SkipInStream(TMemoryStream& stream);
  void CopyFrom(const TContractDeltaList& other);

 private:
  // A block of no tags and no legs, for a view of an empty list.
  static const char kEmptyBlock[4];

  // The block, decoded; hold the lock.
  void Unpack(std::vector<TNorqTag>* tags, std::vector<TContractLeg>* legs) const;
  // The value of a tag in the block, or nothing; hold the lock.
  bool FindTag(std::string_view tag, std::string_view& value) const;
  void Pack(const std::vector<TNorqTag>& tags, const std::vector<TContractLeg>& legs);
  // The same from the texts in block order: the tags' names and values, then five a leg.
  void PackTexts(std::span<const std::string_view> tagTexts, std::span<const std::string_view> legTexts);
  // A new block of the tags' texts and the held block's legs as they are; hold the lock.
  void PackKeepingLegs(std::span<const std::string_view> tagTexts);

  mutable platform::TinyMutex lock_;
  std::unique_ptr<char[]> block_;
};

}  // namespace razadur
