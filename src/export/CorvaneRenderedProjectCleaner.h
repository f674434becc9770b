#pragma once

#include "export/CorvaneSmpWriter.h"
#include "project/CorvaneProjectDocument.h"

#include <juce_core/juce_core.h>

// Turns a project into the project copy of an export: its regions replaced by the
// rendered files, with every value the rendering baked into the audio (gains, tilt,
// leveling, channel choice, clip, crossfade, fades, pitch correction) back at the
// value of a new region or layer. A region reads its loop from its file, except one
// of a note-off layer, whose file stores none: it keeps its loop as clip points of
// its own over the whole file. Reads the length of those files; any thread.
namespace corvane::rendered_project_cleaner
{
// The copy: regions rebuilt one per rendered region, in order; only the layers that
// a rendered region uses, in their order, with leveling and tilt reset; the Creator
// pointed at the first rendered file with its loop (its sample end read from the
// file's length when JUCE's basic formats open it). Everything else as it was.
CorvaneProjectDocument::Data makeRenderedProject (const CorvaneProjectDocument::Data& project,
                                                  const juce::Array<CorvaneSmpWriter::RenderedRegion>& regions);
} // namespace corvane::rendered_project_cleaner
