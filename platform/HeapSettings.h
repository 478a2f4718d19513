#pragma once
// How much freed memory the process keeps for its next allocations.
//
// glibc gives the top of its heap back to the kernel as soon as 128 KB of it
// lie free, and serves every block of 128 KB or more from a mapping of its
// own. It raises both limits by itself as it sees large blocks freed, up to
// 32 MB and 64 MB, but only now and then: until it does, the document of a
// large reply (tens of MB in many blocks) is handed back when it is freed
// and faulted in again page by page by the next one, and the same parse
// takes two to four times as long as when the pages are still there.
//
// KeepFreedHeapForReuse sets the limits glibc's own rule ends at from the
// start: blocks under 32 MB come from the heap, and up to 64 MB of freed
// heap stay in the process. The cost is that much memory held after a large
// reply. The controller library applies it when it loads, so the client and
// every program on the library run with it. False when the allocator
// refuses the settings (another allocator, such as a sanitizer's, owns the
// heap); nothing changes then.
bool KeepFreedHeapForReuse();
