/*
 * Keeps one process-wide function pointer for each receive service. Both are atomics, so one
 * thread may install while another reads without a lock.
 */
#include "link/message_processor.h"

#include <atomic>

namespace razadur {
namespace {

std::atomic<MessageProcessor> processor{nullptr};
std::atomic<PayloadDecompressor> decompressor{nullptr};

}  // namespace

void SetMessageProcessor(MessageProcessor value) { processor.store(value); }
MessageProcessor InstalledMessageProcessor() { return processor.load(); }
void SetPayloadDecompressor(PayloadDecompressor value) { decompressor.store(value); }
PayloadDecompressor InstalledPayloadDecompressor() { return decompressor.load(); }

}  // namespace razadur
