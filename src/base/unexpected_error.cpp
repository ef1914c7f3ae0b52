/*
 * Turns a failure into a return code: the details are stored as the last error first, then traced,
 * and the code is returned even if that recording throws.
 */
#include "base/unexpected_error.h"

#include <cstdint>
#include <string>
#include <typeinfo>

#include "base/last_error.h"
#include "base/trace.h"
#include "platform/paths.h"

namespace razadur {

// Must not be inlined: the return address would then lie in the guard's caller, not in the guard.
__attribute__((noinline)) int HandleUnexpectedError(std::string_view routine,
                                                    std::string_view message,
                                                    std::string_view className) {
  // C++ keeps no exception address: the place of the guard that trapped it stands in.
  const auto address = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
  // The guards are noexcept and call this from their catch handlers, so an escaping exception
  // would terminate the process.
  try {
    ErrorRecord record;
    record.sender = "TClassAPI";
    record.address = address;
    record.methodName = platform::SymbolNameAt(address);
    record.message = message;
    record.className = className;
    record.time = platform::Now();
    StoreLastError(record);
    TraceRoutine(RingLevel::Exit, routine, "Unexpected Error - call aborted");
    TraceLine(std::string(routine) + "Unexpected Error - call aborted. Error: " + std::string(message));
  } catch (...) {
  }
  return NQ_UNEXPECTED_ERROR;
}

// typeid yields the dynamic type, so a std::runtime_error passed in is not reported as
// std::exception.
std::string ExceptionClassName(const std::exception& error) {
  return platform::DemangledTypeName(typeid(error).name());
}

}  // namespace razadur
