// Select all and a click on the canvas take only regions of the shown layers, and
// follow every change of which layers are shown, also one made without telling the
// page's observers.

#include "samplemap/SampleMapView.h"
#include "support/SampleMapDocumentTestAccess.h"

#include <gtest/gtest.h>

namespace
{
SampleMapRegion zone (int note, int layerId)
{
    SampleMapRegion region;
    region.filePath = "/Samples/z" + juce::String (note) + "l" + juce::String (layerId) + ".wav";
    region.layerId = layerId;
    region.lowNote = region.highNote = region.rootNote = note;
    region.lowVelocity = 0;
    region.highVelocity = 127;
    return region;
}

juce::MouseEvent makeEvent (juce::Component& c, juce::Point<float> at)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::MouseInputSource::defaultPressure,
                             0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, at, now, 1, false);
}

// Layers 1, 2 and 3. Regions 0 (layer 1) and 1 (layer 2) lie on key 60, one over the
// other; region 2 (layer 3) on key 70, region 3 (layer 2) on key 80.
void makeMap (SampleMapView& page)
{
    for (const int id : { 2, 3 })
    {
        SampleMapLayerState layer;
        layer.id = id;
        layer.name = "Layer " + juce::String (id);
        sample_map_test::mutableLayers (page).add (layer);
    }
    sample_map_test::mutableRegions (page).addArray ({ zone (60, 1), zone (60, 2), zone (70, 3), zone (80, 2) });
    page.getStackFilter().noteRegionsReplaced();
}

void clickKey60 (SampleMapView& page)
{
    auto& content = page.getCanvasContent();
    // Key width 10: key 60 spans x 600..610 over the whole height.
    const juce::Point<float> onKey60 (605.0f, 200.0f);
    content.mouseDown (makeEvent (content, onKey60));
    content.mouseUp (makeEvent (content, onKey60));
}
} // namespace

TEST (SampleMapShownLayersSelection, SelectAllAndAClickFollowTheShownLayers)
{
    SampleMapView page;
    makeMap (page);
    page.getCanvasContent().setSize (1280, 496);

    struct Case
    {
        juce::Array<int> shown;
        bool toldToNobody; // changed in the document's state directly, no observer told
        juce::Array<int> selectAll;
        juce::Array<int> clickOnKey60; // the topmost shown region there
    };

    const Case cases[] = {
        { { 1, 2, 3 }, false, { 0, 1, 2, 3 }, { 1 } },
        { { 2 }, false, { 1, 3 }, { 1 } },
        { { 1, 3 }, false, { 0, 2 }, { 0 } },
        { { 3 }, false, { 2 }, {} },
        { { 1, 2, 3 }, false, { 0, 1, 2, 3 }, { 1 } },
        // Every answer above was taken with all three shown: none of it may be reused.
        { { 1 }, true, { 0 }, { 0 } },
        { { 2, 3 }, true, { 1, 2, 3 }, { 1 } },
        { {}, true, {}, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("shown " + juce::String (c.shown.size()) + " layers, first "
                      + juce::String (c.shown.isEmpty() ? 0 : c.shown[0]) + (c.toldToNobody ? ", told to nobody" : ""));

        if (c.toldToNobody)
        {
            auto& state = sample_map_test::mutableState (page.getDocument());
            state.selectedLayerIds = c.shown;
            state.selectedLayerId = c.shown.isEmpty() ? -1 : c.shown[0];
        }
        else
        {
            page.setSelectedLayers (c.shown, c.shown[0]);
        }

        page.getRegionClipboardCommands().selectAllVisibleRegions();
        EXPECT_EQ (page.getSelectedRegionIndices(), c.selectAll);
        EXPECT_EQ (page.getRegionClipboardCommands().getSelectedRegionsVisibleInActiveStack(), c.selectAll);

        clickKey60 (page);
        EXPECT_EQ (page.getSelectedRegionIndices(), c.clickOnKey60);
    }
}
