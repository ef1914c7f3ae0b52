// The callback thread: delivers queued callback records one at a time, in queue order.
#pragma once

namespace razadur {

// Starts the thread when none is running (nqInitialise).
void StartCallbackThread();
// Stops the thread and drops the records still queued (session end). Called on the callback
// thread itself (a callback ending the session), the thread cannot wait for itself: it keeps
// running and serves the next session.
void StopCallbackThread();
bool CallbackThreadRunning();
// True on the callback thread, where a procedure of the caller is running.
bool OnCallbackThread();
// Unload: stops the thread and frees the queue, its records and the registry.
void ReleaseCallbackState();

}  // namespace razadur
