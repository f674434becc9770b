#pragma once

// The settings of the Creator's capture plan, as the project file stores them. The
// Creator page edits them and builds its plan from them; the project only carries
// them. Field names are the attribute names of the project's "PlanSettings" element.
namespace corvane::creator
{
struct PlanSettings
{
    int startMidiNote = 36; // lowest key of the plan
    int endMidiNote = 95;   // highest key of the plan
    int velocityLayers = 4;
    int roundRobinCount = 1;          // captures per cell
    int noteStep = 4;                 // width of one note zone in keys
    int velocityCurveAmount = 25;     // -100..100, shape of the velocity split
    double noteLengthSeconds = 7.0;   // how long each note is held
    bool captureRelease = false;      // capture the release tail as a sample of its own
    int releaseThresholdDb = -80;     // level that ends a tail
    int fileSampleRate = 0;           // 0: files are written at the capture rate
    int fileBitRate = 16;             // bits per sample of the written files
    int noteCaptureDirection = 0;     // 0 low to high keys, else high to low
    int velocityCaptureDirection = 0; // 0 soft to loud, else loud to soft

    bool operator== (const PlanSettings&) const = default;
};
} // namespace corvane::creator
