#pragma once

// Screenshots the process tests keep for a person to look at, each in a folder of its
// own under the test output.

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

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

// Pixels inside the area (image coordinates) within a small distance of `colour`.
inline int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 24)
{
    int count = 0;
    const auto clipped = area.getIntersection (image.getBounds());
    for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
        for (int x = clipped.getX(); x < clipped.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            if (std::abs (c.getRed() - colour.getRed()) <= tolerance && std::abs (c.getGreen() - colour.getGreen()) <= tolerance
                && std::abs (c.getBlue() - colour.getBlue()) <= tolerance)
                ++count;
        }
    return count;
}
// The first and last columns of the image's rows top..bottom (excluded) that hold a
// light pixel (text drawn light on the prompts' dark face), or -1, -1.
inline std::pair<int, int> lightColumns (const juce::Image& image, int top, int bottom)
{
    int first = -1, last = -1;
    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = juce::jmax (0, top); y < juce::jmin (bottom, image.getHeight()); ++y)
            if (image.getPixelAt (x, y).getPerceivedBrightness() > 0.6f)
            {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return { first, last };
}
} // namespace app_process_test
