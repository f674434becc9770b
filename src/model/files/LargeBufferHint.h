#pragma once

#include <cstddef>

// Asks the operating system to back a large buffer that is about to be filled with
// huge pages. Loading a long sample touches hundreds of megabytes of fresh memory;
// with 4 KiB pages most of the load time goes to page faults. A hint only: it may do
// nothing, and the buffer works the same either way. Any thread.
namespace large_buffer_hint
{
void adviseHugePages (void* data, size_t bytes) noexcept;

// Asks the operating system to back the buffer's whole pages now, in one request,
// rather than one page fault at each page's first write (each fault is costly,
// above all in a virtual machine). The contents are unchanged. A hint only, as above.
void populate (void* data, size_t bytes) noexcept;
} // namespace large_buffer_hint
