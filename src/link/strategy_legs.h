// The legs of a strategy creation: what the caller gives for each leg, where its contract is
// looked up, and the codes the request carries for it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace razadur {

class TContractQ;

// Leg records a strategy request holds at most.
inline constexpr int kMaxStrategyLegs = 16;

// One leg as the caller's record gives it, texts read to their NUL.
struct TStrategyLegValues {
  // A contract date name, or a commodity name, "\" and a contract date name.
  std::string LegContract;
  // The leg's fourth code ("X4").
  std::string LegText;
  std::int32_t Ratio = 0;
  // The leg's commodity when it differs from the strategy's.
  std::string LegCommodity;
};

// The form of the request: the tagged host message takes a leg commodity into account, the
// fixed-width one does not.
enum class TStrategyForm : std::uint8_t { Tagged,
                                          FixedWidth };

struct TLegContractNames {
  std::string commodity;
  std::string date;
};
// The names a leg's contract is looked up under. "commodity \ date" splits at the first
// backslash, each side trimmed (with or without the blanks around the backslash); a contract
// date alone is looked up under the strategy's commodity, or in the tagged form under the
// leg's own commodity when it names one.
TLegContractNames LegContractNames(const TStrategyLegValues& leg, std::string_view commodity, TStrategyForm form);

// What the request carries for one leg: fields 1 to 3 of leg 1 of the leg's contract (the
// first leg's X1 with the strategy kind in front, unless the kind is a control byte), its
// text and its ratio.
struct TStrategyLegCodes {
  std::string X1;
  std::string X2;
  std::string X3;
  std::string X4;
  std::int32_t Ratio = 0;
};

struct TStrategyLegLookup {
  std::vector<TStrategyLegCodes> codes;
  // The number (from 1) of the first leg whose contract is unknown; 0 when all are known.
  int unknownLeg = 0;
};
// The codes of the legs in order; stops at the first leg whose contract is unknown. The caller
// holds the model lock.
TStrategyLegLookup LookUpStrategyLegs(TContractQ& contracts, std::string_view exchange, std::string_view commodity,
                                      char kind, const std::vector<TStrategyLegValues>& legs, TStrategyForm form);

// "X5" of the tagged form: the ratio's absolute value, then " 1" for a ratio of 1 or more and
// " 2" otherwise (-2 gives "2 2", 3 gives "3 1").
std::string RatioCode(std::int32_t ratio);

}  // namespace razadur
