#include "import/CorvaneSfzImporter.h"
#include "import/CorvaneSfzParser.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace
{
constexpr int groupCount = 100;
constexpr int regionsPerGroup = 20;
constexpr int regionCount = groupCount * regionsPerGroup;
constexpr int framesPerSample = 11025; // 0.25 s of 16-bit stereo at 44.1 kHz, 44 KB a file

// A multi-sampled instrument as libraries ship it: a control default path, shared
// opcodes under <global> and <group>, comments, note names and loops, and one small WAV
// a region (2,000 files, 88 MB) on disk in a temporary folder for the whole run.
class LargeInstrument
{
public:
    LargeInstrument()
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("corvane-sfz-bench-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
        folder.getChildFile ("Samples").createDirectory();

        const auto wav = makeWav();
        const char* names[] = { "C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B" };
        juce::String sfz;
        sfz << "// Generated instrument: " << groupCount << " groups of " << regionsPerGroup << " regions\r\n"
            << "<control>\r\ndefault_path=Samples\\\r\n\r\n"
            << "<global> ampeg_release=0.4 volume=-3 loop_mode=loop_continuous\r\n\r\n";

        for (int g = 0; g < groupCount; ++g)
        {
            const int layer = g % 5;
            sfz << "/* layer " << layer << " */\r\n<group> group_label=\"Layer " << g << "\" lovel=" << layer * 25 + 1
                << " hivel=" << layer * 25 + 25 << " amp_veltrack=80\r\n";

            for (int r = 0; r < regionsPerGroup; ++r)
            {
                const int index = g * regionsPerGroup + r;
                const int note = 24 + r * 4;
                const auto name = juce::String (names[note % 12]) + juce::String (note / 12 - 1);
                const auto file = "Piano " + juce::String (index) + " " + name + ".wav";
                folder.getChildFile ("Samples").getChildFile (file).replaceWithData (wav.getData(), wav.getSize());

                sfz << "<region> sample=" << file << " lokey=" << note - 1 << " hikey=" << note + 2
                    << " pitch_keycenter=" << name << " tune=" << (r % 7) - 3
                    << " loop_start=" << 1000 + r << " loop_end=" << 10000 - r << " // " << name << "\r\n";
            }

            sfz << "\r\n";
        }

        text = sfz;
        sfzFile = folder.getChildFile ("Generated Piano.sfz");
        sfzFile.replaceWithText (text);
    }

    ~LargeInstrument() { folder.deleteRecursively(); }

    juce::File folder;
    juce::File sfzFile;
    juce::String text;

private:
    static juce::MemoryBlock makeWav()
    {
        juce::MemoryOutputStream out;
        const uint32_t dataBytes = framesPerSample * 4;
        out.write ("RIFF", 4);
        out.writeInt ((int) (36 + dataBytes));
        out.write ("WAVEfmt ", 8);
        out.writeInt (16);
        out.writeShort (1);
        out.writeShort (2);
        out.writeInt (44100);
        out.writeInt (44100 * 4);
        out.writeShort (4);
        out.writeShort (16);
        out.write ("data", 4);
        out.writeInt ((int) dataBytes);

        for (int i = 0; i < framesPerSample; ++i)
        {
            const auto v = (short) ((i * 37) % 20000 - 10000);
            out.writeShort (v);
            out.writeShort ((short) -v);
        }

        return out.getMemoryBlock();
    }
};

LargeInstrument& instrument()
{
    static LargeInstrument shared;
    return shared;
}

// withProgress: as the page runs it, a progress function that counts its reports and
// never cancels.
void runLargeInstrumentImport (benchmark::State& state, bool withProgress)
{
    const auto& inst = instrument();
    int reports = 0;
    const corvane::import_progress::Progress progress = [&reports] (double)
    { return ++reports > 0; };

    for (auto _ : state)
    {
        auto result = withProgress ? corvane::sfz_import::importFile (inst.sfzFile, {}, progress)
                                   : corvane::sfz_import::importFile (inst.sfzFile);

        if (result.samples.size() != regionCount)
        {
            state.SkipWithError ("the generated instrument didn't import whole");
            break;
        }

        benchmark::DoNotOptimize (result);
    }

    state.SetItemsProcessed (state.iterations() * regionCount);
    state.SetLabel ("2,000 regions in 100 groups, 2,000 WAVs of 0.25 s stereo");
    if (withProgress)
        state.counters["reports"] = benchmark::Counter (reports, benchmark::Counter::kAvgIterations);
}

void BM_SfzImport_LargeInstrument (benchmark::State& state)
{
    runLargeInstrumentImport (state, false);
}

void BM_SfzImport_LargeInstrumentWithProgress (benchmark::State& state)
{
    runLargeInstrumentImport (state, true);
}

void BM_SfzParse_LargeInstrument (benchmark::State& state)
{
    const auto& inst = instrument();

    for (auto _ : state)
    {
        auto document = corvane::sfz_parse::parseText (inst.text);
        benchmark::DoNotOptimize (document);
    }

    state.SetItemsProcessed (state.iterations() * regionCount);
    state.SetBytesProcessed (state.iterations() * (int64_t) inst.text.getNumBytesAsUTF8());
    state.SetLabel ("text only, no sample files");
}
} // namespace

BENCHMARK (BM_SfzImport_LargeInstrument)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_SfzImport_LargeInstrumentWithProgress)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_SfzParse_LargeInstrument)->Unit (benchmark::kMillisecond)->UseRealTime();
