// A caller text that ends where readable memory ends: the page after its last byte cannot be
// read, so a read past the text's width crashes the test instead of passing unseen.
#pragma once

#include <cstddef>
#include <string_view>

namespace razadur::testing {

class GuardedText {
 public:
  // Copies the bytes (no NUL is added) so that the last one is the last readable byte.
  explicit GuardedText(std::string_view bytes);
  ~GuardedText();
  GuardedText(const GuardedText&) = delete;
  GuardedText& operator=(const GuardedText&) = delete;
  const char* get() const { return text_; }

 private:
  void* mapping_ = nullptr;
  std::size_t size_ = 0;
  const char* text_ = nullptr;
};

}  // namespace razadur::testing
