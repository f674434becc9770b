#pragma once

// Helpers of the dialog and prompt tests: pumping the message loop until
// something happens, a fixture that leaves no dialog open, a host window to
// centre on, and screenshots of dialogs written to the build folder.

#include "MessageLoopTestSupport.h"
#include "TestScratchFolder.h"
#include "ui/CorvaneDialogStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace dialog_test
{
using message_loop_test::drainPostedMessages;
using message_loop_test::pumpFor;
using message_loop_test::pumpUntil;

// Every test starts and ends with no tracked dialog open and the
// shutting-down flag clear.
class DialogTest : public testing::Test
{
protected:
    void SetUp() override
    {
        corvane::ui::dialog_style::setApplicationShuttingDown (false);
        corvane::ui::dialog_style::closeTrackedDialogs();
    }

    void TearDown() override
    {
        corvane::ui::dialog_style::setApplicationShuttingDown (false);
        corvane::ui::dialog_style::closeTrackedDialogs();
        // What closing posted (answers, deletions) runs before the next test.
        drainPostedMessages();
    }
};

// A plain window on the desktop to centre dialogs and progress windows on.
class HostWindow final : public juce::DocumentWindow
{
public:
    explicit HostWindow (juce::Rectangle<int> bounds = { 100, 80, 900, 640 })
        : juce::DocumentWindow ("Host", juce::Colours::black, 0, true)
    {
        setUsingNativeTitleBar (true);
        setBounds (bounds);
        setVisible (true);
    }
};

// Window content with one child that it owns, as a real page owns its panels
// (a window deletes its owned content, but a component never deletes its children).
template <typename Child = juce::Component>
struct PageWithChild final : public juce::Component
{
    template <typename... Arguments>
    explicit PageWithChild (Arguments&&... arguments) : child (std::forward<Arguments> (arguments)...)
    {
        addAndMakeVisible (child);
    }

    Child child;
};

inline juce::Image snapshotOverBackdrop (juce::Component& component)
{
    const auto scale = 2.0f;
    auto snapshot = component.createComponentSnapshot (component.getLocalBounds(), true, scale);
    juce::Image image (juce::Image::ARGB, snapshot.getWidth(), snapshot.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff3a3f45u));
    g.drawImageAt (snapshot, 0, 0);
    return image;
}

// Writes a PNG of the component (a dialog window with its background) into the
// build folder's test output (its area folder) and returns the file.
inline juce::File writeScreenshot (juce::Component& component, const juce::String& name,
                                   const juce::String& area = "ui-dialogs")
{
    const auto folder = juce::File (CORVANE_TEST_OUTPUT_DIR).getChildFile (area);
    test_scratch::expectFolder (folder);
    const auto file = folder.getChildFile (name + ".png");
    file.deleteFile();

    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;

    if (! stream.openedOk() || ! png.writeImageToStream (snapshotOverBackdrop (component), stream))
        ADD_FAILURE() << "could not write " << file.getFullPathName();

    return file;
}

template <typename Content>
Content* contentOf (juce::TopLevelWindow* window)
{
    if (auto* dialog = dynamic_cast<juce::DialogWindow*> (window))
        return dynamic_cast<Content*> (dialog->getContentComponent());

    return nullptr;
}

inline juce::TopLevelWindow* onlyOpenDialog()
{
    const auto open = corvane::ui::dialog_style::getOpenDialogs();
    return open.size() == 1 ? open.front() : nullptr;
}
} // namespace dialog_test
