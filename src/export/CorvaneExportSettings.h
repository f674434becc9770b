#pragma once

// The export options the main component holds and the export flow reads and writes
// (settings section "ExportSettings").
namespace corvane::export_settings
{
enum class InstallGuidMode : int
{
    keep = 0,
    regenerate = 1
};

struct Settings
{
    bool exportSmp = true;
    bool exportSfz = false;
    bool unityGuruCompatibleSfz = false;
    bool exportSf2 = false;
    bool exportLayersAsSeparateSfzSf2 = false;
    bool exportPerrowNative = false;
    bool exportSamples = false;
    int audioFileFormat = 0; // 0 WAV, 1 AIFF, 2 FLAC
    int sampleRate = 44100;
    int bitDepth = 24;
    int flacCompressionLevel = 5; // 0..8
    int namingScheme = 0;         // 0 source, 1 generated
    InstallGuidMode installGuidMode = InstallGuidMode::keep;

    bool operator== (const Settings&) const = default;
};
} // namespace corvane::export_settings
