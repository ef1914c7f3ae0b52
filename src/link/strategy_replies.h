// The trading host's answers to a strategy creation: 3628 (created, with the new contract
// date in "CDG") and 3629 (refused, with the reason in "Txt"). Each is announced to the caller
// as nqStrategyCreateSuccess or nqStrategyCreateFailure, during a download too.
#pragma once

#include <string>

namespace razadur {

class TFieldsList;

class TStrategyCreateSuccess {
 public:
  void ReceiveFields(const TFieldsList& fields);

  std::string Usr;
  std::string Ex;
  std::string C;
  std::string CD;
  std::string CDG;
};

class TStrategyCreateFailure {
 public:
  void ReceiveFields(const TFieldsList& fields);

  std::string Usr;
  std::string Ex;
  std::string C;
  std::string CD;
  std::string Txt;
};

}  // namespace razadur
