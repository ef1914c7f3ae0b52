/*
 * Tells an export whether a session exists and, in the stricter check, whether a user is logged
 * on.
 */
#include "api/export_guard.h"

#include "session/session.h"

namespace razadur {

int CheckAPIStatus() {
  TClassAPI* session = Session();
  if (session == nullptr) return NQ_NOT_INITIALISED;
  if (!session->LoggedOn) return NQ_NOT_LOGGED_ON;
  return NQ_SUCCESS;
}

int CheckSession() { return Session() == nullptr ? NQ_NOT_INITIALISED : NQ_SUCCESS; }

}  // namespace razadur
