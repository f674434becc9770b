#pragma once

#include <cstddef>
#include <cstdint>

// Counts heap allocations and frees made on threads marked as audio threads, so that a
// test can show that real-time code neither allocates nor frees.
//
// The test executable replaces the global operator new and delete (every form: plain,
// array, nothrow, aligned, sized) and, in normal builds, malloc, calloc, realloc, free,
// aligned_alloc, posix_memalign and memalign, forwarding to the C library. A thread
// counts only while an AudioThreadMark lives on it; every other thread pays one
// thread-local test per call.
//
// Sanitizer builds (address, thread, memory): the sanitizer runtime owns malloc and
// friends, so the malloc hook compiles out and only operator new and delete are
// counted. mallocHookActive() reports which form is built.
//
// Use: build everything the audio thread needs first, then
//     ExpectNoAudioThreadAllocations check ("the engine's callback");
//     AudioThreadRunner audio ([&] { callback.render (buffer); }); // support/AudioThreadRunner.h
//     ... send requests, audio.waitForBlocks (n) ...
//     audio.stop();
// and the check fails the test when it goes out of scope. Name such tests with
// "AudioThread" so that thread-sanitizer runs can pick them out.
namespace audio_thread_allocation_check
{
struct Counts
{
    int64_t allocations = 0; // operator new of any form, or a C allocation
    int64_t frees = 0;       // operator delete of a non-null pointer, or a C free
    size_t firstAllocationBytes = 0; // size of the first allocation counted since the reset
};

// Marks the current thread as an audio thread for its lifetime. Nestable.
class AudioThreadMark
{
public:
    AudioThreadMark() noexcept;
    ~AudioThreadMark();
    AudioThreadMark (const AudioThreadMark&) = delete;
    AudioThreadMark& operator= (const AudioThreadMark&) = delete;
};

bool isMarkedAudioThread() noexcept;

// Whether malloc and free are counted too (false in sanitizer builds).
bool mallocHookActive() noexcept;

// Counts since the last reset, over all marked threads. Any thread.
Counts counts() noexcept;
void resetCounts() noexcept;

// Resets the counts when made and, when destroyed, fails the current test if any
// allocation or free was counted meanwhile, naming what was seen. Make it on the test
// thread before the audio thread starts, and let it go after that thread has stopped.
class ExpectNoAudioThreadAllocations
{
public:
    explicit ExpectNoAudioThreadAllocations (const char* what = "audio thread");
    ~ExpectNoAudioThreadAllocations();
    ExpectNoAudioThreadAllocations (const ExpectNoAudioThreadAllocations&) = delete;
    ExpectNoAudioThreadAllocations& operator= (const ExpectNoAudioThreadAllocations&) = delete;

private:
    const char* description;
};
} // namespace audio_thread_allocation_check
