/*
 * Makes pitch-shifted neighbours of a sample, one audio file per semitone offset, and returns them
 * with their key, velocity and source data filled in. An entry point turns its request into a list
 * of offsets, reads the source audio once per job, and splits the work into units of one job and
 * one target. A pool of threads, or the calling thread alone, shifts, saves and reads back each
 * unit, with a shared stop flag that an error or a cancel sets. The outcomes are then walked in
 * unit order, so the results don't depend on which thread finished first. Files whose samples
 * aren't returned are deleted before cache maintenance runs.
 */
#include "synthesis/CorvaneAdvancedSynthesis.h"

#include "model/FolderCreation.h"
#include "model/SampleMapFieldLimits.h"
#include "model/SampleMapFileOperations.h"
#include "model/files/WaveformFileSave.h"
#include "project/CorvaneImportedAudioCache.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace corvane::advanced_synthesis
{
namespace
{
// A name made only of spaces counts as empty and falls back to the source file's name without its
// extension.
juce::String displayNameOf (const JobInput& input)
{
    const auto trimmed = input.displayName.trim();
    return trimmed.isNotEmpty() ? trimmed : input.sourceFile.getFileNameWithoutExtension();
}

juce::File outputFolderOf (const JobInput& input)
{
    // A relative path is passed over, since juce::File needs an absolute one; the generated files
    // then go next to the rendered source.
    if (input.outputDirectory.isNotEmpty() && juce::File::isAbsolutePath (input.outputDirectory))
        return juce::File (input.outputDirectory);
    return input.renderedSourceFile.getParentDirectory();
}

// The source of one job, read once and shared by its targets.
struct SourceAudio
{
    std::vector<std::vector<float>> channels;
    // The file's sample rate rounded to a whole number; the shifter and the saved file both use
    // it.
    int integerRate = 0;
    // Empty when the read succeeded. Callers test this before they touch the channels.
    juce::String error;
};

SourceAudio readSource (const juce::File& file)
{
    SourceAudio source;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // A missing file and a format that no registered reader accepts both end as a null reader, and
    // so give the same error.
    std::unique_ptr<juce::AudioFormatReader> reader (file.existsAsFile() ? formats.createReaderFor (file) : nullptr);
    if (reader == nullptr)
    {
        source.error = "Couldn't open the rendered source audio.";
        return source;
    }

    const int numChannels = std::max (1, (int) reader->numChannels);
    const auto length = reader->lengthInSamples;
    const auto rate = reader->sampleRate;
    // Written as a negated comparison so that a NaN rate is refused as well as zero or a negative
    // one.
    if (length <= 0 || ! (rate > 0.0))
    {
        source.error = "The rendered source audio is empty.";
        return source;
    }
    // These checks come before the buffer is allocated and before the length is cast to int. The
    // length is tested against the int range before it is multiplied, which keeps the 64-bit
    // product from overflowing, and the rate cap keeps the rounded rate inside an int.
    if (numChannels > sample_map_limits::maxSampleFileChannels || length > std::numeric_limits<int>::max()
        || length * numChannels > sample_map_limits::maxSampleFileSamples || rate > 1.0e6)
    {
        source.error = "The rendered source audio is too long for Advanced Synthesis.";
        return source;
    }

    juce::AudioBuffer<float> buffer (numChannels, (int) length);
    buffer.clear();
    if (! reader->read (&buffer, 0, (int) length, 0, true, true))
    {
        source.error = "Couldn't open the rendered source audio.";
        return source;
    }

    source.channels.resize ((size_t) numChannels);
    for (int c = 0; c < numChannels; ++c)
        source.channels[(size_t) c].assign (buffer.getReadPointer (c), buffer.getReadPointer (c) + length);
    source.integerRate = (int) std::lround (rate);
    return source;
}

SampleMapSourceDescriptor generatedDescriptor (const JobInput& input, const juce::File& file, int offset)
{
    SampleMapSourceDescriptor d;
    d.kind = 5;
    d.cacheFilePath = file.getFullPathName();
    d.displayName = input.displayName;
    // The parent is a fresh copy on the heap, so the descriptor stays valid after the job's input
    // is gone.
    d.parent = std::make_shared<SampleMapSourceDescriptor> (input.sourceDescriptor);
    d.hasRenderClipPoints = input.hasRenderClipPoints;
    d.renderClipPoints = input.renderClipPoints;
    d.renderChannelModeId = input.renderChannelModeId;
    d.renderNormalizeGainDb = input.renderNormalizeGainDb;
    d.renderCrossfadeCurveId = input.renderCrossfadeCurveId;
    d.renderCrossfadeHiCutStartHz = input.renderCrossfadeHiCutStartHz;
    d.renderCrossfadeHiCutCurveMode = input.renderCrossfadeHiCutCurveMode;
    d.renderCrossfadeHiCutCurve = input.renderCrossfadeHiCutCurve;
    // The recipe keeps the root note and velocities of the source, not the shifted note; together
    // with the offset below they give the target. Root 60 with offset -3 describes note 57.
    d.recipeRootNote = input.rootNote;
    d.recipeLowVelocity = input.lowVelocity;
    d.recipeHighVelocity = input.highVelocity;
    d.semitoneOffset = offset;
    return d;
}

// Reads every file into `sources`, on up to maxThreads threads.
void readSources (const std::vector<juce::File>& files, std::vector<SourceAudio>& sources, int maxThreads)
{
    // Sized before any thread starts and never resized while they run. Each thread writes just the
    // elements whose index it drew from the counter, so no lock is needed.
    sources.assign (files.size(), {});
    std::atomic<size_t> next { 0 };
    const auto work = [&]
    {
        for (size_t i; (i = next.fetch_add (1)) < files.size();)
            sources[i] = readSource (files[i]);
    };
    // The inner max keeps the upper bound at 1 for an empty list. The calling thread works too, so
    // one thread fewer is started: 3 files with a limit of 8 give 3 workers, 2 of them new.
    const int threadCount = juce::jlimit (1, std::max (1, (int) files.size()), std::max (1, maxThreads));
    std::vector<std::thread> threads;
    for (int i = 1; i < threadCount; ++i)
        threads.emplace_back (work);
    work();
    for (auto& t : threads)
        t.join();
}

// One job as the runner sees it.
struct PlannedJob
{
    // Borrowed, not owned: the input must outlive the run, which holds because the entry points
    // keep their arguments alive until they return.
    const JobInput* input = nullptr;
    // A unit's target number is an index into this array, so its order fixes the order of the
    // results.
    juce::Array<int> offsets;
    SourceAudio audio;
};

// What became of one unit. A sample means success; without one, either the error text or the
// cancelled flag says why. A unit that fails after its save can hold a created file and no sample.
struct UnitOutcome
{
    bool finished = false;
    bool cancelled = false;
    juce::String error;
    std::optional<GeneratedSample> sample;
    // The file the unit wrote where there was none before; removed again when the
    // unit's sample doesn't reach the result.
    juce::File createdFile;
};

// Shifts, writes and reads back one target.
UnitOutcome runUnit (const PlannedJob& job, int targetIndex, const RunOptions& options,
                     const std::function<void (double)>& onFraction, const std::atomic<bool>& stop)
{
    UnitOutcome outcome;
    const auto& input = *job.input;
    const int offset = job.offsets[targetIndex];
    // Equal temperament: +12 gives 2.0, -12 gives 0.5 and +7 about 1.498.
    const double ratio = std::pow (2.0, offset / 12.0);

    auto shifted = pitch_shift::shiftKeepingLength (
        job.audio.channels, job.audio.integerRate, ratio, options.engine,
        [&onFraction] (double f)
        {
            // The shift fills the first nine tenths of the unit's progress; the rest is left for
            // saving and reading back. The callback returns true in every case because a stop
            // reaches the shifter through the flag passed below.
            onFraction (juce::jlimit (0.0, 1.0, f) * 0.9);
            return true;
        },
        &stop, options.chunkFrames);

    if (! shifted.ok())
    {
        outcome.cancelled = shifted.cancelled;
        outcome.error = shifted.error;
        return outcome;
    }

    // The number of targets matters here: a fixed output file is used just for a job with one
    // target, otherwise several targets would write to the same path.
    const auto file = targetFileFor (input, offset, job.offsets.size());
    // The targets of every job run side by side and share their folders: one that
    // another target has just made is this target's folder too.
    if (! folder_creation::ensureFolder (file.getParentDirectory()))
    {
        outcome.error = "Couldn't create the imported audio folder.";
        return outcome;
    }

    const auto length = (int64_t) shifted.channels.front().size();
    waveform_file_io::SaveRequest request;
    request.targetFile = file;
    request.fileKind = AtomicFileReplacement::Kind::cacheFile;
    request.channelSamples = &shifted.channels;
    request.sourceSampleRate = job.audio.integerRate;
    request.targetSampleRate = job.audio.integerRate;
    request.bitDepth = 24;
    request.totalFrames = length;
    request.rangeStart = 0;
    // The range end is the last frame itself, not one past it: 48000 frames are saved as 0 to
    // 47999.
    request.rangeEnd = length - 1;
    // The same four crossfade values as the defaults in JobInput; the settings of the source's own
    // render go into the descriptor instead.
    request.crossfadeCurve = 2;
    request.crossfadeHiCutStartHz = 20000;
    request.crossfadeHiCutCurveMode = 1;
    request.crossfadeHiCutCurve = -70;

    // Must be asked before the save, because afterwards the file exists either way and cleanup
    // could no longer tell a new file from one of an earlier run.
    const bool existedBefore = file.exists();
    juce::String saveError;
    if (! waveform_file_io::saveRangeToFile (request, saveError))
    {
        outcome.error = saveError.isNotEmpty() ? saveError : juce::String ("Failed while writing the sample file.");
        return outcome;
    }
    // Recorded before the file is read back, so that a failure there still lets cleanup find and
    // delete the new file.
    if (! existedBefore)
        outcome.createdFile = file;
    imported_audio_cache::markCacheFileUsed (file);

    auto info = sample_map_file_operations::readImportedSampleInfo (file, true, sample_map_file_operations::readFileMetadata);
    if (! info.has_value())
    {
        outcome.error = "Couldn't load the generated synthesis file back into the sample map.";
        return outcome;
    }

    GeneratedSample sample;
    sample.semitoneOffset = offset;
    sample.targetNote = input.rootNote + offset;
    sample.info = std::move (*info);
    // Replaces the source that came from reading the file, so the sample is described as derived
    // from its parent rather than as a plain import.
    sample.info.source = generatedDescriptor (input, file, offset);
    const auto name = displayNameOf (input);
    // A negative number brings its own minus sign, so only the plus has to be added: "Pad" becomes
    // "Pad +3" or "Pad -2".
    sample.info.fileName = offset > 0 ? name + " +" + juce::String (offset) : name + " " + juce::String (offset);
    // Low key, high key and root are all the target note, so each generated sample covers one key
    // and plays there untransposed.
    sample.info.keyLow = sample.targetNote;
    sample.info.keyHigh = sample.targetNote;
    sample.info.rootNote = sample.targetNote;
    sample.info.lowVelocity = input.lowVelocity;
    sample.info.highVelocity = input.highVelocity;
    if (sample.info.clipPoints.has_value())
    {
        sample.info.clipPoints->loopStart = -1;
        sample.info.clipPoints->loopEnd = -1;
        sample.info.clipPoints->crossfadeLength = 0;
    }
    outcome.sample = std::move (sample);
    onFraction (1.0);
    return outcome;
}

// One target of one job, as two indices: into the planned jobs and into that job's offsets. The
// callers list units job by job, and collecting relies on a job's units standing next to each
// other.
struct Unit
{
    int job = 0;
    int target = 0;
};

// What a unit costs, in proportion: the stretcher goes through the source's frames of
// every channel, in hops that get shorter as the ratio rises (the library stretches by
// the ratio, then resamples).
double unitCost (const PlannedJob& job, int targetIndex)
{
    // For 48000 stereo frames this gives 192000 at +12 and 48000 at -12. Only the comparison
    // between units matters, so the figure needs no unit of time.
    const auto frames = job.audio.channels.empty() ? 0.0 : (double) job.audio.channels.front().size();
    return frames * (double) job.audio.channels.size() * std::pow (2.0, job.offsets[targetIndex] / 12.0);
}

// Runs every unit on up to options.maxThreads threads; progress is reported from the
// calling thread only. Returns the outcomes in unit order and whether the user cancelled.
std::vector<UnitOutcome> runUnits (const std::vector<PlannedJob>& jobs, const std::vector<Unit>& units,
                                   const Progress& progress, const RunOptions& options, bool& userCancelled)
{
    userCancelled = false;
    std::vector<UnitOutcome> outcomes (units.size());
    if (units.empty())
        return outcomes;

    std::vector<std::atomic<double>> fractions (units.size());
    for (auto& f : fractions)
        f.store (0.0);
    // Set by an error or a cancel. Waiting units check it before they start, and the shifter gets
    // it for running ones. A unit that has finished shifting still saves and reads back its file.
    std::atomic<bool> stop { false };
    std::atomic<size_t> next { 0 };

    // The threads take the costliest units first, so that the last ones they take are
    // short and they finish together. The outcomes stay in unit order.
    std::vector<size_t> order (units.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::vector<double> costs (units.size());
    for (size_t i = 0; i < units.size(); ++i)
        costs[i] = unitCost (jobs[(size_t) units[i].job], units[i].target);
    // A stable sort, so units of equal cost keep their unit order.
    std::stable_sort (order.begin(), order.end(), [&costs] (size_t a, size_t b)
                      { return costs[a] > costs[b]; });
    std::mutex mutex;
    std::condition_variable wake;
    size_t finished = 0;

    const auto work = [&]
    {
        for (;;)
        {
            const auto taken = next.fetch_add (1);
            if (taken >= units.size())
                return;
            const auto index = order[taken];
            UnitOutcome outcome;
            // Units drawn after a stop are still marked and counted. The waiting loop below ends
            // only when the count reaches the number of units, so skipping the count would leave
            // it waiting forever.
            if (stop.load())
                outcome.cancelled = true;
            else
                outcome = runUnit (
                    jobs[(size_t) units[index].job], units[index].target, options,
                    [&f = fractions[index]] (double v)
                    { f.store (v, std::memory_order_relaxed); },
                    stop);
            outcome.finished = true;
            // Set before the outcome is published, so other threads can stop without waiting for
            // the lock.
            if (! outcome.error.isEmpty())
                stop.store (true); // an error ends the run: no further target starts
            {
                const std::lock_guard lock (mutex);
                outcomes[index] = std::move (outcome);
                ++finished;
            }
            wake.notify_all();
        }
    };

    // With more than one thread, every one of them shifts: this thread only reports
    // progress while it waits for them.
    const int threadCount = juce::jlimit (1, (int) units.size(), std::max (1, options.maxThreads));
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount && threadCount > 1; ++i)
        threads.emplace_back (work);

    // Also the path for a single unit, whatever the thread limit, since the limit is capped at the
    // number of units. Units run in unit order here; the cost order has no use with one thread.
    if (threadCount == 1)
    {
        // One thread: this one, with progress between targets and within them.
        for (size_t i = 0; i < units.size() && ! stop.load(); ++i)
        {
            const std::function<void (double)> report = [&] (double f)
            {
                // Finished units plus the part done of this one: halfway through the second of 4
                // units gives 1.5 / 4 = 0.375. A false answer sets the stop flag, which the
                // running shift sees too.
                if (progress && ! progress ((double (i) + juce::jlimit (0.0, 1.0, f)) / double (units.size())))
                {
                    userCancelled = true;
                    stop.store (true);
                }
            };
            // Gives the user a chance to cancel before the unit's shift begins.
            report (0.0);
            if (stop.load())
                break;
            auto outcome = runUnit (jobs[(size_t) units[i].job], units[i].target, options, report, stop);
            outcome.finished = true;
            if (! outcome.error.isEmpty())
                stop.store (true);
            outcomes[i] = std::move (outcome);
            if (! stop.load())
                report (1.0);
        }
        // Units the loop never reached have neither a sample nor an error; marking them cancelled
        // lets collecting treat them like the stopped units of a threaded run.
        for (auto& o : outcomes)
            if (! o.finished)
                o.cancelled = true;
        if (progress && ! stop.load() && ! progress (1.0))
            userCancelled = true;
        return outcomes;
    }

    {
        std::unique_lock lock (mutex);
        while (finished < units.size())
        {
            // Wakes when a unit finishes or after 50 ms, so progress moves during long shifts as
            // well. A missed or spurious wake does no harm, because the loop tests the count
            // again.
            wake.wait_for (lock, std::chrono::milliseconds (50));
            // After a cancel the callback isn't called again, but the loop goes on until the
            // running units have ended.
            if (progress && ! userCancelled)
            {
                double sum = 0.0;
                for (auto& f : fractions)
                    sum += f.load (std::memory_order_relaxed);
                // The callback runs without the lock, so a slow one doesn't keep the workers from
                // storing their outcomes.
                lock.unlock();
                const bool goOn = progress (sum / double (units.size()));
                lock.lock();
                if (! goOn)
                {
                    userCancelled = true;
                    stop.store (true);
                }
            }
        }
    }
    // The workers use this function's locals by reference, so they have to end before it returns.
    // The joins also make their outcomes visible to this thread.
    for (auto& t : threads)
        t.join();
    return outcomes;
}

// Walks one job's outcomes in target order into `result`; false when the job stopped.
bool collect (const std::vector<UnitOutcome>& outcomes, size_t first, int count, bool userCancelled,
              juce::Array<GeneratedSample>& generated, juce::String& error, bool& cancelled)
{
    // The first error of the job wins over a cancel it caused in other targets.
    for (int i = 0; i < count; ++i)
        if (outcomes[first + (size_t) i].error.isNotEmpty())
        {
            // Adds just the unbroken run of samples from the start. With the outcomes sample,
            // cancelled, error, sample, the error at the third keeps the first sample and drops
            // the fourth.
            for (int j = 0; j < i && outcomes[first + (size_t) j].sample.has_value(); ++j)
                generated.add (*outcomes[first + (size_t) j].sample);
            error = outcomes[first + (size_t) i].error;
            return false;
        }
    for (int i = 0; i < count; ++i)
    {
        const auto& o = outcomes[first + (size_t) i];
        if (! o.sample.has_value())
        {
            // Reached when no unit of the job has an error, so the missing sample is the point
            // where the job stopped. The samples before it are already in the list.
            cancelled = userCancelled || o.cancelled;
            return false;
        }
        generated.add (*o.sample);
    }
    return true;
}

void pruneCache (bool wroteAny)
{
    if (wroteAny)
        imported_audio_cache::runMaintenance();
}

// A target whose sample doesn't reach the result leaves no file: the files that the
// units from `listed` on created are removed, unless a listed unit wrote the same file.
// Files that were there before the run stay (an earlier run's samples may use them).
void removeUnlistedFiles (const std::vector<UnitOutcome>& outcomes, size_t listed)
{
    // Compared by full path, because two units can have written the same file, and deleting it for
    // the unlisted one would take it from the listed one.
    std::set<juce::String> kept;
    for (size_t i = 0; i < listed && i < outcomes.size(); ++i)
        if (outcomes[i].sample.has_value())
            kept.insert (outcomes[i].sample->info.file.getFullPathName());
    for (size_t i = listed; i < outcomes.size(); ++i)
    {
        const auto& file = outcomes[i].createdFile;
        if (file != juce::File() && kept.count (file.getFullPathName()) == 0)
            file.deleteFile();
    }
}

bool anySample (const std::vector<UnitOutcome>& outcomes)
{
    for (const auto& o : outcomes)
        if (o.sample.has_value())
            return true;
    return false;
}
} // namespace

juce::Array<int> targetOffsets (int rootNote, PromptValues values)
{
    juce::Array<int> offsets;
    // Caps each count at an octave. A zero or negative count makes its loop run no times, so it
    // needs no check of its own.
    const int down = std::min (values.down, 12), up = std::min (values.up, 12);
    // Root 2 with 4 down and 1 up gives -2, -1, 1: offsets -4 and -3 would land on notes -2 and
    // -1, below the range.
    for (int offset = -down; offset <= -1; ++offset)
        if (juce::isPositiveAndBelow (rootNote + offset, 128))
            offsets.add (offset);
    for (int offset = 1; offset <= up; ++offset)
        if (juce::isPositiveAndBelow (rootNote + offset, 128))
            offsets.add (offset);
    return offsets;
}

juce::File targetFileFor (const JobInput& input, int offset, int numTargets)
{
    if (input.outputFile.isNotEmpty() && numTargets == 1 && juce::File::isAbsolutePath (input.outputFile))
        return juce::File (input.outputFile);
    const auto trimmedStem = input.outputStem.trim();
    const auto stem = imported_audio_cache::sanitiseStem (trimmedStem.isNotEmpty() ? trimmedStem : displayNameOf (input));
    const auto direction = offset < 0 ? juce::String ("down") : juce::String ("up");
    // The direction is spelled out and the number is unsigned, so offset -3 ends in "down3.wav"
    // and +3 in "up3.wav". The name depends on the input alone, so running a job again leads to
    // the same path.
    return outputFolderOf (input).getChildFile (stem + "_advanced_synthesis_" + direction + juce::String (std::abs (offset)) + ".wav");
}

namespace
{
// One job over the given target offsets, in their order.
Result synthesiseOffsets (const JobInput& input, const juce::Array<int>& offsets, const Progress& progress, const RunOptions& options)
{
    Result result;
    std::vector<PlannedJob> jobs (1);
    jobs[0].input = &input;
    jobs[0].offsets = offsets;
    // Checked before the source is read, so a job without targets reports that error even when its
    // audio file is missing.
    if (jobs[0].offsets.isEmpty())
    {
        result.error = "No valid target notes are available around the selected root key.";
        return result;
    }
    jobs[0].audio = readSource (input.renderedSourceFile);
    if (jobs[0].audio.error.isNotEmpty())
    {
        result.error = jobs[0].audio.error;
        return result;
    }

    std::vector<Unit> units;
    for (int t = 0; t < jobs[0].offsets.size(); ++t)
        units.push_back ({ 0, t });

    bool userCancelled = false;
    const auto outcomes = runUnits (jobs, units, progress, options, userCancelled);
    collect (outcomes, 0, (int) units.size(), userCancelled, result.generated, result.error, result.cancelled);
    if (result.error.isNotEmpty())
        result.cancelled = false;
    // The number of returned samples serves as the cut-off because they are always the first
    // outcomes without a gap, even after an error or a cancel.
    removeUnlistedFiles (outcomes, (size_t) result.generated.size());
    pruneCache (options.runCacheMaintenance && anySample (outcomes));
    return result;
}
} // namespace

Result synthesise (const JobInput& input, PromptValues values, const Progress& progress, const RunOptions& options)
{
    // Asking for nothing is an empty success. Asking for notes that all lie outside the keyboard
    // goes on and comes back as an error.
    if (values.up <= 0 && values.down <= 0)
        return {};

    return synthesiseOffsets (input, targetOffsets (input.rootNote, values), progress, options);
}

Result synthesiseAt (const JobInput& input, int semitoneOffset, const Progress& progress, const RunOptions& options)
{
    juce::Array<int> offsets;
    // Adds in 64 bits so that an extreme root note can't overflow. A refused offset leaves the
    // list empty, which the shared path turns into its error about missing target notes.
    if (semitoneOffset != 0 && semitoneOffset >= -12 && semitoneOffset <= 12
        && juce::isPositiveAndBelow ((int64_t) input.rootNote + semitoneOffset, (int64_t) 128))
        offsets.add (semitoneOffset);

    return synthesiseOffsets (input, offsets, progress, options);
}

BatchResult synthesiseBatch (const juce::Array<BatchJob>& jobs, const Progress& progress, const RunOptions& options)
{
    BatchResult result;
    // Pointers into the caller's array, which has to stay unchanged for the whole run. Planned
    // jobs are a prefix of this list, so the same index names the same job in both.
    juce::Array<const BatchJob*> active;
    for (const auto& job : jobs)
        if (job.values.up > 0 || job.values.down > 0)
            active.add (&job);
    if (active.isEmpty())
        return result;

    // Every source is read first (side by side); the first job that can't start ends
    // the batch there, after the jobs before it.
    std::vector<juce::File> files;
    for (const auto* job : active)
    {
        // Stops at the same job as the planning loop below, so no audio is read for jobs behind
        // one that can't start.
        if (targetOffsets (job->input.rootNote, job->values).isEmpty())
            break;
        files.push_back (job->input.renderedSourceFile);
    }
    std::vector<SourceAudio> sources;
    readSources (files, sources, options.maxThreads);

    std::vector<PlannedJob> planned;
    juce::String stopError;
    for (const auto* job : active)
    {
        PlannedJob p;
        p.input = &job->input;
        p.offsets = targetOffsets (job->input.rootNote, job->values);
        if (p.offsets.isEmpty())
        {
            stopError = "No valid target notes are available around the selected root key.";
            break;
        }
        // The files were listed in this same order without gaps, so the number of jobs planned so
        // far is the index of this job's audio. It is moved, not copied, as it may be large.
        p.audio = std::move (sources[planned.size()]);
        if (p.audio.error.isNotEmpty())
        {
            // Held back rather than returned: the jobs planned before this one still run, and the
            // error is reported after them.
            stopError = p.audio.error;
            break;
        }
        planned.push_back (std::move (p));
    }

    std::vector<Unit> units;
    for (size_t j = 0; j < planned.size(); ++j)
        for (int t = 0; t < planned[j].offsets.size(); ++t)
            units.push_back ({ (int) j, t });

    bool userCancelled = false;
    const auto outcomes = runUnits (planned, units, progress, options, userCancelled);

    size_t first = 0;
    bool stopped = false;
    for (size_t j = 0; j < planned.size(); ++j)
    {
        juce::Array<GeneratedSample> generated;
        juce::String error;
        bool cancelled = false;
        const int count = planned[j].offsets.size();
        if (! collect (outcomes, first, count, userCancelled, generated, error, cancelled))
        {
            // The samples gathered for this job are dropped with the local list. The unit count
            // isn't advanced either, so the cleanup below removes new files of this job and of the
            // later ones.
            result.error = error;
            result.cancelled = error.isEmpty() && cancelled;
            stopped = true;
            break;
        }
        first += (size_t) count;
        if (! generated.isEmpty())
            result.groups.add ({ active[(int) j]->region, generated });
    }
    removeUnlistedFiles (outcomes, first);
    // A failure during the run comes from an earlier job than the one that couldn't start, so it
    // takes precedence.
    if (! stopped && stopError.isNotEmpty())
        result.error = stopError;
    // Covers a cancel that arrived once each unit already had its sample: collecting then succeeds
    // for all jobs and wouldn't show it.
    if (userCancelled && result.error.isEmpty())
        result.cancelled = true;
    pruneCache (options.runCacheMaintenance && anySample (outcomes));
    return result;
}
} // namespace corvane::advanced_synthesis

#include "model/SampleMapDerivedAudioServices.h"

namespace corvane::advanced_synthesis
{
// The installed function keeps nothing between calls; it fills a new job from each request and
// runs it with the default options.
void installProjectSynthesis (SampleMapDerivedAudioServices& services)
{
    services.synthesise = [] (const SampleMapAdvancedSynthesisRequest& request)
    {
        JobInput input;
        input.sourceFile = request.parentFile;
        input.renderedSourceFile = request.synthesisSourceFile;
        input.outputDirectory = request.outputFolder.getFullPathName();
        // The job has one target, so this path, when absolute, is the file written, and the output
        // folder and generated name don't come into play.
        input.outputFile = request.cacheFilePath;
        input.sourceDescriptor = request.parentDescriptor;
        input.displayName = request.sampleName;
        input.rootNote = request.rootNote;
        input.lowVelocity = request.lowVelocity;
        input.highVelocity = request.highVelocity;
        input.hasRenderClipPoints = request.renderClipPoints.has_value();
        if (request.renderClipPoints.has_value())
            input.renderClipPoints = *request.renderClipPoints;
        input.renderChannelModeId = request.channelModeId;
        input.renderNormalizeGainDb = request.normalizeGainDb;
        input.renderCrossfadeCurveId = request.crossfadeCurveId;
        input.renderCrossfadeHiCutStartHz = request.crossfadeHiCutStartHz;
        input.renderCrossfadeHiCutCurveMode = request.crossfadeHiCutCurveMode;
        input.renderCrossfadeHiCutCurve = request.crossfadeHiCutCurve;

        // Exactly the saved neighbour: a job over 1 .. +n would make (and give back
        // first) the +1 neighbour.
        juce::Array<SampleMapImportedSampleInfo> infos;
        // One signed offset from the two counts: 0 up and 3 down give -3. The empty braces are an
        // empty progress function, so this run can't be cancelled, and an error shows only as an
        // empty list.
        const auto result = synthesiseAt (input, request.semitonesUp - request.semitonesDown, {});
        for (const auto& sample : result.generated)
            infos.add (sample.info);
        return infos;
    };
}
} // namespace corvane::advanced_synthesis
