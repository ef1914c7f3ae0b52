// Emptying the local repository before a download: all of it for a full download, or the
// orders, fills and user messages only. The repository installs both; until then they do
// nothing.
#pragma once

namespace razadur {

class TClassAPI;

using RepositoryReset = void (*)(TClassAPI& session);

// nullptr uninstalls.
void SetRepositoryResets(RepositoryReset full, RepositoryReset transactions);

void ResetRepository(TClassAPI& session);
void ResetTransactions(TClassAPI& session);

}  // namespace razadur
