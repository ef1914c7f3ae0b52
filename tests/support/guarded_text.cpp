/*
 * Places a text flush against a page with no access, so that reading one byte past its end faults
 * at once.
 */
#include "support/guarded_text.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace razadur::testing {

GuardedText::GuardedText(std::string_view bytes) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  // At least one readable page, even for an empty text. With 4096-byte pages, 10 bytes take one
  // page and start at offset 4086; 4096 bytes take two and start at 4096.
  const std::size_t readable = (bytes.size() / page + 1) * page;
  size_ = readable + page;
  mapping_ = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping_ == MAP_FAILED) throw std::runtime_error("mmap failed");
  char* base = static_cast<char*>(mapping_);
  if (mprotect(base + readable, page, PROT_NONE) != 0) throw std::runtime_error("mprotect failed");
  char* text = base + readable - bytes.size();
  std::memcpy(text, bytes.data(), bytes.size());
  text_ = text;
}

GuardedText::~GuardedText() { munmap(mapping_, size_); }

}  // namespace razadur::testing
