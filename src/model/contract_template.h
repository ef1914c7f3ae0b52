// Shared reference values of contract dates (TContractTemplate, one per exchange, commodity
// and contract type, in TContractTemplateList) and each contract's own overrides and legs
// (TContractDeltaList of TNorqTag pairs).
#pragma once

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

  // Tag count (extended), tag and value strings, leg count (extended), five strings a leg.
  void WriteToStream(TMemoryStream& stream) const;
  void ReadFromStream(TMemoryStream& stream);
  // Moves past what ReadFromStream reads, with its checks.
  static void SkipInStream(TMemoryStream& stream);
  void CopyFrom(const TContractDeltaList& other);

 private:
  // The block, decoded; hold the lock.
  void Unpack(std::vector<TNorqTag>* tags, std::vector<TContractLeg>* legs) const;
  // The value of a tag in the block, or nothing; hold the lock.
  bool FindTag(std::string_view tag, std::string_view& value) const;
  void Pack(const std::vector<TNorqTag>& tags, const std::vector<TContractLeg>& legs);
  // The same from the texts in block order: the tags' names and values, then five a leg.
  void PackTexts(std::span<const std::string_view> tagTexts, std::span<const std::string_view> legTexts);

  mutable platform::TinyMutex lock_;
  std::unique_ptr<char[]> block_;
};

}  // namespace razadur
