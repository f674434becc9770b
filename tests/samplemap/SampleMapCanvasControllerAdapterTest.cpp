// The canvas controller adapter: every operation reaches its own function object
// with its arguments unchanged and returns that function's answer, and an operation
// whose function was never set fails loudly instead of answering a default.

#include "samplemap/SampleMapCanvasControllerAdapter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
// Fills every slot with a function that records its slot name and arguments.
struct RecordingAdapter
{
    SampleMapCanvasControllerAdapter adapter;
    // The "regions" slot returns a reference to this member, so the test can compare addresses to
    // see that the adapter passes the reference on and not a copy.
    juce::Array<SampleMapRegion> regions;
    juce::Array<int> selection { 2, 0 };
    std::vector<std::string> calls;

    RecordingAdapter()
    {
        // Three default regions make indices 0 to 2 valid for the calls below. The array must not
        // grow afterwards, because the "visible" slot compares the address of element 1 and a
        // reallocation would move it.
        regions.resize (3);
        auto& a = adapter;
        // Each slot's lambda holds its own copy of this helper, but the copies share one captured
        // this pointer and so append to the same list. A RecordingAdapter must therefore stay
        // where it was built: a copy's slots would still write into the original's calls.
        auto log = [this] (std::string text) { calls.push_back (std::move (text)); };
        // A bool promotes to int in std::to_string, so flags appear in the log as 1 or 0.
        auto str = [] (auto v) { return std::to_string (v); };

        // The return type has to be spelled out. A deduced one would drop the reference and return
        // the array by value, and the address check would fail.
        a.getCanvasRegionsFn = [this, log]() -> const juce::Array<SampleMapRegion>& { log ("regions"); return regions; };
        a.getCanvasSelectedRegionIndicesFn = [this, log]() -> const juce::Array<int>& { log ("selection"); return selection; };
        a.hasCanvasSelectedLayerFn = [log] { log ("hasLayer"); return true; };
        // Logs whether the region that arrives is the very element 1 of the array, so a copy made
        // on the way shows up as "copy" in the log.
        a.isCanvasRegionVisibleFn = [this, log, str] (int i, const SampleMapRegion& r)
        { log ("visible " + str (i) + (&r == &regions.getReference (1) ? " same" : " copy")); return i == 1; };
        a.isCanvasSelectRegionWithMidiEnabledFn = [log] { log ("selectWithMidi"); return true; };
        a.isCanvasShowRegionNamesEnabledFn = [log] { log ("names"); return true; };
        a.getCanvasMiddleCStandardFn = [log] { log ("middleC"); return MiddleCStandard::c3; };
        // Note and velocity answer with different numbers, 61 and 99, so two crossed slots would
        // show in the answers as well as in the log.
        a.getCanvasActivePlayedNoteFn = [log] { log ("playedNote"); return 61; };
        a.getCanvasActivePlayedVelocityFn = [log] { log ("playedVelocity"); return 99; };
        a.getCanvasRegionProcessGainDbFn = [log, str] (int i, const SampleMapRegion&) { log ("gain " + str (i)); return -3.5f; };
        a.isCanvasTiltPreviewActiveFn = [log] { log ("tiltActive"); return true; };
        a.getCanvasTiltPreviewAnchorNoteFn = [log] { log ("anchor"); return 48; };
        a.getCanvasTiltPreviewDbFn = [log] { log ("tilt"); return -7; };
        a.getCanvasRegionFillColourFn = [log, str] (int i, const SampleMapRegion&, bool s)
        { log ("fill " + str (i) + " " + str (s)); return juce::Colour (0x11223344u); };
        a.getCanvasRegionEdgeColourFn = [log, str] (int i, const SampleMapRegion&, bool s)
        { log ("edge " + str (i) + " " + str (s)); return juce::Colour (0x55667788u); };
        a.hasCanvasAnimatedRegionBoundsFn = [log, str] (int i) { log ("animated " + str (i)); return true; };
        // The answer is computed from the target argument, so it also proves that the rectangle
        // came through: (10, 20, 30, 40) moved by (1, 2) gives (11, 22, 30, 40).
        a.getCanvasAnimatedRegionBoundsFn = [log, str] (int i, float kw, juce::Rectangle<int> area, juce::Rectangle<float> target)
        {
            log ("animatedBounds " + str (i) + " " + juce::String (kw).toStdString() + " "
                 + area.toString().toStdString() + " " + target.toString().toStdString());
            return target.translated (1.0f, 2.0f);
        };
        a.setCanvasPrimarySelectionFn = [log, str] (int i, bool t, bool r) { log ("primary " + str (i) + " " + str (t) + " " + str (r)); };
        a.clearCanvasSelectionFn = [log] { log ("clear"); };
        a.finaliseCanvasMarqueeSelectionFn = [log] { log ("finalise"); };
        a.beginCanvasEditGestureFn = [log, str] (bool d) { log ("begin " + str (d)); };
        // The base selection may be null, so it is tested before its size is read; null is logged
        // as a word to keep it distinct from an empty array, which would log 0.
        a.selectCanvasRegionsInRectangleFn = [log, str] (juce::Rectangle<float> r, bool add, bool tog, const juce::Array<int>* base, bool fin)
        {
            log ("marquee " + r.toString().toStdString() + " " + str (add) + " " + str (tog) + " "
                 + (base != nullptr ? str (base->size()) : std::string ("null")) + " " + str (fin));
        };
        // Only the number of start copies is logged, so the regions inside them are not compared.
        // The mode is logged as its enum value, which ties the expected text to the order of
        // SampleMapDragMode.
        a.applyCanvasSelectionDragFn = [log, str] (SampleMapDragMode m, int dn, int dv, const SampleMapDragStartRegions& copies)
        { log ("drag " + str ((int) m) + " " + str (dn) + " " + str (dv) + " " + str (copies.size())); };
        // True for 60 alone, while the primary variant below is true for 62 alone, so the two root
        // key queries cannot stand in for each other.
        a.isCanvasSelectedRootKeyFn = [log, str] (int n) { log ("root " + str (n)); return n == 60; };
        a.isCanvasPrimarySelectedRootKeyFn = [log, str] (int n) { log ("primaryRoot " + str (n)); return n == 62; };
        a.applyCanvasRootKeyDragFn = [log, str] (int d, const SampleMapDragStartRoots& roots)
        { log ("rootDrag " + str (d) + " " + str (roots.size())); };
        a.findCanvasRegionIndexForFn = [log, str] (int n, int v) { log ("find " + str (n) + " " + str (v)); return 7; };
        a.findCanvasRegionIndexForNoteOnlyFn = [log, str] (int n) { log ("findNote " + str (n)); return -1; };
        a.triggerCanvasNoteFromUIFn = [log, str] (int n, int v) { log ("trigger " + str (n) + " " + str (v)); };
        a.releaseCanvasNoteFromUIFn = [log, str] (int n) { log ("release " + str (n)); };
        a.showCanvasContextMenuFn = [log] (juce::Point<int> p) { log ("menu " + p.toString().toStdString()); };
        a.handleCanvasKeyPressFn = [log] (const juce::KeyPress& k) { log ("key " + k.getTextDescription().toStdString()); return true; };
    }
};
} // namespace

// Checks two things per operation: the EXPECT on the call covers the answer, and the log compared
// at the end covers the slot, the arguments and the order. Operations that return nothing are
// covered by the log alone.
TEST (SampleMapCanvasControllerAdapter, EveryOperationReachesItsOwnFunctionWithItsArgumentsAndAnswer)
{
    RecordingAdapter r;
    SampleMapCanvasController& c = r.adapter; // through the interface, as the canvas calls it

    EXPECT_EQ (&c.getCanvasRegions(), &r.regions);
    EXPECT_EQ (&c.getCanvasSelectedRegionIndices(), &r.selection);
    EXPECT_TRUE (c.hasCanvasSelectedLayer());
    // getReference hands over the element itself; operator[] of juce::Array returns by value and
    // would log "copy".
    EXPECT_TRUE (c.isCanvasRegionVisible (1, r.regions.getReference (1)));
    EXPECT_TRUE (c.isCanvasSelectRegionWithMidiEnabled());
    EXPECT_TRUE (c.isCanvasShowRegionNamesEnabled());
    EXPECT_EQ (c.getCanvasMiddleCStandard(), MiddleCStandard::c3);
    EXPECT_EQ (c.getCanvasActivePlayedNote(), 61);
    EXPECT_EQ (c.getCanvasActivePlayedVelocity(), 99);
    EXPECT_FLOAT_EQ (c.getCanvasRegionProcessGainDb (2, r.regions.getReference (2)), -3.5f);
    EXPECT_TRUE (c.isCanvasTiltPreviewActive());
    EXPECT_EQ (c.getCanvasTiltPreviewAnchorNote(), 48);
    EXPECT_EQ (c.getCanvasTiltPreviewDb(), -7);
    EXPECT_EQ (c.getCanvasRegionFillColour (0, r.regions.getReference (0), true).getARGB(), 0x11223344u);
    EXPECT_EQ (c.getCanvasRegionEdgeColour (1, r.regions.getReference (1), false).getARGB(), 0x55667788u);
    EXPECT_TRUE (c.hasCanvasAnimatedRegionBounds (4));
    EXPECT_EQ (c.getCanvasAnimatedRegionBounds (4, 2.5f, { 0, 0, 320, 200 }, { 10.0f, 20.0f, 30.0f, 40.0f }),
               juce::Rectangle<float> (11.0f, 22.0f, 30.0f, 40.0f));
    c.setCanvasPrimarySelection (5, true, false);
    c.clearCanvasSelection();
    c.finaliseCanvasMarqueeSelection();
    c.beginCanvasEditGesture (true);
    const juce::Array<int> base { 1, 2, 3 };
    c.selectCanvasRegionsInRectangle ({ 1.0f, 2.0f, 3.0f, 4.0f }, true, false, &base, true);
    // The second call turns each flag round and passes no base, so flags in swapped positions or a
    // dropped null would change the text: "1 0 3 1" becomes "0 1 null 0".
    c.selectCanvasRegionsInRectangle ({ 1.0f, 2.0f, 3.0f, 4.0f }, false, true, nullptr, false);
    // Entries under 0 and 2, with 1 left out, give a size of 2, the last number in "drag 5 -3 9
    // 2".
    SampleMapDragStartRegions copies;
    copies[0] = r.regions[0];
    copies[2] = r.regions[2];
    c.applyCanvasSelectionDrag (SampleMapDragMode::lowVelocityEdge, -3, 9, copies);
    EXPECT_TRUE (c.isCanvasSelectedRootKey (60));
    EXPECT_FALSE (c.isCanvasSelectedRootKey (61));
    EXPECT_TRUE (c.isCanvasPrimarySelectedRootKey (62));
    c.applyCanvasRootKeyDrag (-4, SampleMapDragStartRoots { { 0, 60 } });
    EXPECT_EQ (c.findCanvasRegionIndexFor (64, 100), 7);
    EXPECT_EQ (c.findCanvasRegionIndexForNoteOnly (64), -1);
    c.triggerCanvasNoteFromUI (72, 45);
    c.releaseCanvasNoteFromUI (72);
    c.showCanvasContextMenu ({ 300, 400 });
    EXPECT_TRUE (c.handleCanvasKeyPress (juce::KeyPress (juce::KeyPress::deleteKey)));

    // The entries stand in the order of the calls above, so a new call needs its entry at the same
    // position. A call that is lost, doubled or sent to another slot makes the vectors differ. The
    // key text is built with getTextDescription, as in the slot, so it does not depend on JUCE's
    // wording.
    const std::vector<std::string> expected {
        "regions", "selection", "hasLayer", "visible 1 same", "selectWithMidi", "names", "middleC",
        "playedNote", "playedVelocity", "gain 2", "tiltActive", "anchor", "tilt", "fill 0 1", "edge 1 0",
        "animated 4", "animatedBounds 4 2.5 0 0 320 200 10 20 30 40",
        "primary 5 1 0", "clear", "finalise", "begin 1",
        "marquee 1 2 3 4 1 0 3 1", "marquee 1 2 3 4 0 1 null 0",
        "drag 5 -3 9 2", "root 60", "root 61", "primaryRoot 62", "rootDrag -4 1",
        "find 64 100", "findNote 64", "trigger 72 45", "release 72", "menu 300, 400",
        "key " + juce::KeyPress (juce::KeyPress::deleteKey).getTextDescription().toStdString()
    };
    EXPECT_EQ (r.calls, expected);
}

// Calling an empty std::function throws std::bad_function_call, and the adapter has to let that
// reach the caller. The calls cover different kinds of answer: a reference, a bool, a colour and
// none.
TEST (SampleMapCanvasControllerAdapter, AnOperationWithoutItsFunctionFailsInsteadOfAnsweringADefault)
{
    SampleMapCanvasControllerAdapter adapter;
    SampleMapCanvasController& c = adapter;

    EXPECT_THROW (c.getCanvasRegions(), std::bad_function_call);
    EXPECT_THROW (c.hasCanvasSelectedLayer(), std::bad_function_call);
    EXPECT_THROW (c.getCanvasRegionFillColour (0, SampleMapRegion {}, false), std::bad_function_call);
    // With no return value, a skipped call would go unnoticed here, so the throw is the only sign
    // that the slot is empty.
    EXPECT_THROW (c.setCanvasPrimarySelection (0, false, false), std::bad_function_call);
    EXPECT_THROW (c.handleCanvasKeyPress (juce::KeyPress ('a')), std::bad_function_call);

    // Filling one slot leaves the others empty.
    adapter.hasCanvasSelectedLayerFn = [] { return false; };
    EXPECT_FALSE (c.hasCanvasSelectedLayer());
    EXPECT_THROW (c.isCanvasShowRegionNamesEnabled(), std::bad_function_call);
}
