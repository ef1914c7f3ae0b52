// The frame of every export: the exception guard (base/unexpected_error.h) and the session
// and logon test.
#pragma once

#include "base/unexpected_error.h"

namespace razadur {

// No session: 1; session without a logged-on user: 4; else 0.
int CheckAPIStatus();
// No session: 1; else 0.
int CheckSession();

}  // namespace razadur
