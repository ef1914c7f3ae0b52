// User messages for the trader (host messages and alerts, broadcasts, the library's own
// confirmations), keyed by their sequence number.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "model/index_list.h"

namespace razadur {

enum class TAlert : std::uint8_t { alNormal = 0,
                                   alAlert = 1,
                                   alIllegal = 2,
                                   alSuppress = 3 };
enum class TAlertStatus : std::uint8_t { altPending = 0,
                                         altCleared = 1 };

// The price feed's alert and status characters give a digit's value or 2, so a message may
// hold values beyond the enumerations (shown to the caller as blanks); the stored form keeps
// them, and a data file holding one still loads.
inline constexpr std::int64_t kMaxUserMessageFlag = 9;

class TUserMessage : public TStreamable {
 public:
  // Host messages carry the host's positive number, local ones 0, -1, -2, ...
  std::string Sequence;
  std::string Content;
  TAlert IsAlert = TAlert::alNormal;
  TAlertStatus Status = TAlertStatus::altPending;

  std::unique_ptr<TStreamable> Create() const override { return std::make_unique<TUserMessage>(); }
  std::string_view ClassName() const override { return "TUserMessage"; }
  const PropertyTable& Properties() const override;
};

class TUserMessageQ : public TTypedIndexList<TUserMessage> {
 public:
  TUserMessageQ();
  ~TUserMessageQ() override;

  // The trimmed sequence behind zeros, 20 characters at least: a number of up to ten
  // characters keeps the order of the ten-character form, and a longer one keeps all of its
  // characters, so two sequences never share a key.
  static std::string MakeKey(std::string_view sequence);
  std::string GetKey(const TStreamable& item) const override;
  TUserMessage* FindBySequence(std::string_view sequence) const;
};

}  // namespace razadur
