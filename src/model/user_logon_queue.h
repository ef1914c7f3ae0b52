// The record of the last logon ("logon.dat"): the sequences the host resumes from.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "model/index_list.h"

namespace razadur {

class TUserLogon : public TStreamable {
 public:
  std::int32_t Sequence = 0;
  std::string UserName;
  // The trade date, yyyymmdd.
  std::int32_t LastDate = 0;
  std::string DBSequence;
  std::string RefSequence;
  std::string DBIdentifier;

  std::unique_ptr<TStreamable> Create() const override { return std::make_unique<TUserLogon>(); }
  std::string_view ClassName() const override { return "TUserLogon"; }
  const PropertyTable& Properties() const override;
};

// At most one record.
class TUserLogonQ : public TTypedIndexList<TUserLogon> {
 public:
  TUserLogonQ();

  // Loads the file when it exists; a file of another build (or one that does not read) is
  // deleted and leaves the list empty. True when a record was loaded.
  bool LoadFromFile(const std::string& fileName);
  // The header and the list, saved crash-safe.
  using TIndexList::SaveToFile;
  // The record becomes the only one.
  void SetLogon(std::unique_ptr<TUserLogon> logon);
  // The record, or nullptr.
  TUserLogon* GetLogon() const { return Count() > 0 ? ItemAt(0) : nullptr; }
};

}  // namespace razadur
