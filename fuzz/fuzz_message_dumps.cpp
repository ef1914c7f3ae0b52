// The received-message dump and the contract-date change trace on arbitrary bytes: the first
// byte splits the rest into two messages, traced one after the other. The dump is printable
// and no longer than its message and a "|"; a change line starts with "RMsg:".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "link/contract_date_delta.h"
#include "link/receive_dump.h"
#include "link/tag_value_fields.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace razadur;
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t cut = rest.empty() ? 0 : data[0] % (rest.size() + 1);
  TContractDateDelta delta;
  for (const std::string_view message : {rest.substr(0, cut), rest.substr(cut)}) {
    const std::string dump = ReceiveDumpText(message);
    if (dump.size() > message.size() + 1 || dump.back() != '|') std::abort();
    // Blank to 'z' before the closing "|".
    for (std::size_t i = 0; i + 1 < dump.size(); ++i) {
      if (dump[i] < ' ' || dump[i] > 'z') std::abort();
    }
    TFieldsList fields;
    fields.SetFieldsFromBuffer(message.data(), message.size());
    if (delta.Line(fields).rfind("RMsg:", 0) != 0) std::abort();
  }
  return 0;
}
