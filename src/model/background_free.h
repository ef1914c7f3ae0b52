// Frees items on a thread of its own, so that the end of a session does not wait for a
// hundred thousand frees. The process joins the thread when the library unloads.
#pragma once

#include <memory>
#include <vector>

#include "model/streamable.h"

namespace razadur {

// Frees the items on the background thread. They must be out of every list already and their
// destructors must reach nothing but their own memory. One batch runs at a time: a new batch
// waits for the one before it. Freed here when no thread can be had.
void FreeInBackground(std::vector<std::unique_ptr<TStreamable>> items);
// Returns once every batch handed over is freed.
void JoinBackgroundFrees();

}  // namespace razadur
