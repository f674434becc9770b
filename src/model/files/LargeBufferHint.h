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

// For a large buffer whose present contents are not needed, about to be filled:
// asks for it to be backed with fresh huge pages as it is filled. Memory the
// allocator hands out again keeps the small pages it had when first used, which
// adviseHugePages can't change; so the whole huge pages inside the buffer are handed
// back to the operating system first (they read as zeros after). Any bytes of the
// buffer may change. A hint only otherwise, as above.
void adviseFreshHugePages (void* data, size_t bytes) noexcept;

// Hands the allocator's free pages back to the operating system. A large import makes
// copies that it drops again (the samples per layer, the regions per layer); what they
// leave between blocks still in use stays resident otherwise, beside the audio loaded
// next. A hint only, as above; it takes each allocator lock in turn, so never on the
// audio thread.
void releaseFreeMemory() noexcept;
} // namespace large_buffer_hint
