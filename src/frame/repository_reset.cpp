/*
 * Keeps two replaceable function pointers and calls them on request, so this code needs no
 * knowledge of the repository behind them.
 */
#include "frame/repository_reset.h"

#include <atomic>

namespace razadur {
namespace {

std::atomic<RepositoryReset> installedFull{nullptr};
std::atomic<RepositoryReset> installedTransactions{nullptr};

}  // namespace

void SetRepositoryResets(RepositoryReset full, RepositoryReset transactions) {
  installedFull.store(full);
  installedTransactions.store(transactions);
}

void ResetRepository(TClassAPI& session) {
  // The pointer is loaded once, so an uninstall between the test and the call cannot make it null.
  if (const RepositoryReset reset = installedFull.load()) reset(session);
}

void ResetTransactions(TClassAPI& session) {
  if (const RepositoryReset reset = installedTransactions.load()) reset(session);
}

}  // namespace razadur
