/*
 * Keeps the user's logon record in a list that is meant to hold one entry, filled from a data file
 * or set directly. Loading checks the header before reading any records, and a file that fails the
 * check or the read is deleted.
 */
#include "model/user_logon_queue.h"

#include "base/trace.h"
#include "model/data_file.h"
#include "platform/files.h"

namespace razadur {

const PropertyTable& TUserLogon::Properties() const {
  static const PropertyTable table(&TStreamable::Properties(),
                                   {
                                       FieldProperty<&TUserLogon::Sequence>("Sequence"),
                                       FieldProperty<&TUserLogon::UserName>("UserName"),
                                       FieldProperty<&TUserLogon::LastDate>("LastDate"),
                                       FieldProperty<&TUserLogon::DBSequence>("DBSequence"),
                                       FieldProperty<&TUserLogon::RefSequence>("RefSequence"),
                                       FieldProperty<&TUserLogon::DBIdentifier>("DBIdentifier"),
                                   });
  return table;
}

TUserLogonQ::TUserLogonQ()
    : TTypedIndexList<TUserLogon>("User Logon", "TUserLogonQ", std::make_unique<TUserLogon>(), true) {}

bool TUserLogonQ::LoadFromFile(const std::string& fileName) {
  std::optional<TMemoryStream> stream = OpenDataFile(fileName);
  // A file that cannot be opened is not deleted, and the list keeps its contents.
  if (!stream) return false;
  if (!HasDataFileHeader(*stream)) {
    TraceLine("Logon.dat is not VL Compatible");
    platform::DeleteFile(fileName);
    return false;
  }
  TraceLine("Logon.dat is VL Compatible");
  try {
    LoadFromStream(*stream, true, SectionPlace::First);
  } catch (const std::exception& error) {
    TraceLine(std::string("TUserLogonQ.LoadFromFile - Error loading ") + fileName + ". Error: " + error.what());
    // The error may come after some records were read, so the partial list is dropped.
    Clear();
    platform::DeleteFile(fileName);
    return false;
  }
  // Only the first record counts.
  while (Count() > 1) Delete(Count() - 1);
  return Count() > 0;
}

void TUserLogonQ::SetLogon(std::unique_ptr<TUserLogon> logon) {
  // Passing null therefore just empties the list.
  Clear();
  if (logon) Add(std::move(logon));
}

}  // namespace razadur
