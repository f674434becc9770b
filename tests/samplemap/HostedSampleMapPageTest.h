#pragma once

#include "../ui/DialogTestSupport.h"
#include "model/SampleMapRegionList.h"
#include "samplemap/SampleMapView.h"
#include "support/SampleMapDocumentTestAccess.h"

#include <memory>

// A Sample Map page in a window of its own (its progress windows and prompts centre on
// it), whose messages are kept instead of shown: the base of the tests that run a page
// command through its progress window and prompts.
class HostedSampleMapPageTest : public dialog_test::DialogTest
{
protected:
    dialog_test::HostWindow host;
    std::unique_ptr<SampleMapView> page = std::make_unique<SampleMapView>();
    // "Title: text" of each message the page showed, in order.
    juce::StringArray messages;

    void SetUp() override
    {
        dialog_test::DialogTest::SetUp();
        host.setContentNonOwned (page.get(), false);
        page->setSize (1200, 800);
        page->showMessage = [this] (const juce::String& title, const juce::String& text)
        { messages.add (title + ": " + text); };
    }

    void TearDown() override
    {
        host.clearContentComponent();
        dialog_test::DialogTest::TearDown();
    }

    // The page's regions replaced by these, with this selection.
    void setRegions (const SampleMapRegionList& regions, const juce::Array<int>& selection)
    {
        sample_map_test::mutableRegions (*page) = regions;
        page->getStackFilter().noteRegionsReplaced();
        page->setSelection (selection, false);
    }
};
