// How the process heap hands memory back to the system. A download and the contract file's
// write make short-lived buffers of megabytes beside a hundred thousand long-lived items;
// without these, the pages those buffers held stay with the process after they are freed.
#pragma once

namespace razadur::platform {

// Blocks from 128 KiB up get pages of their own, returned to the system when freed, and a
// heap gives back its free top past 128 KiB. Without it the C library raises both limits to
// the largest block freed so far, so that every later buffer of that size stays resident once
// freed. Left alone when the environment tunes the C library's malloc itself.
void KeepLargeBlocksApart();

// Hands every free page of every heap back to the system (a walk of the free lists under
// each heap's lock: for the end of a large job, not for a hot path).
void ReturnFreeHeapPages();

}  // namespace razadur::platform
