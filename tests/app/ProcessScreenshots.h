#pragma once

// Screenshots the process tests keep for a person to look at, each in a folder of its
// own under the test output.

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace app_process_test
{
// The folder `area` of the test output, made when missing.
inline juce::File screenshotFolder (const juce::String& area)
{
    auto folder = juce::File (CORVANE_TEST_OUTPUT_DIR).getChildFile (area);
    folder.createDirectory();
    return folder;
}

// Writes the image as PNG into the folder `area`, replacing a file of that name; a
// failure fails the test.
inline void writeScreenshot (const juce::Image& image, const juce::String& area, const juce::String& name)
{
    const auto file = screenshotFolder (area).getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    if (! image.isValid() || ! stream.openedOk() || ! png.writeImageToStream (image, stream))
        ADD_FAILURE() << "could not write " << file.getFullPathName();
}
} // namespace app_process_test
