// The waveform view's context menu: which items are enabled, what each of the view's
// own actions does to the clip points, that items of the owner call the owner, and a
// screenshot of the menu open over a looped sample (build/test-output/waveform/).

#include "sampleeditor/WaveformComponent.h"

#include "MessageLoopTestSupport.h"
#include "support/PopupMenuWaits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace
{
namespace menu = corvane::samples_menu;

// The enabled state of every item of the view's menu, by id.
std::map<int, bool> enabledItems (WaveformComponent& view)
{
    // The menu is filled directly and never shown, so the enabled states can be read without a
    // window or a message loop. The map is keyed by id: two items sharing an id would collapse
    // into one entry and change the size that EnableTable compares.
    juce::PopupMenu m;
    view.fillContextMenu (m);
    std::map<int, bool> result;
    // The iterator stays on the top level of the menu by default. Separators are skipped because
    // they have no id of their own and would otherwise all land in one extra entry.
    for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
        if (! it.getItem().isSeparator)
            result[it.getItem().itemID] = it.getItem().isEnabled;
    return result;
}

// EnableTable compares the size of this list with the size of the map and then looks up each id,
// which together proves that the menu holds exactly these items. An item added to the menu has to
// be added here too, or every row of the table stops at the size check.
const std::vector<int> allItems { menu::autoFindLoop, menu::quickSetLoop, menu::oneCycleLoop,
                                  menu::loopFromSelection, menu::searchSelectionForLoop, menu::doubleLoopLength,
                                  menu::halfLoopLength, menu::loopEndMinusOneSample, menu::loopEndPlusOneSample,
                                  menu::removeLoop, menu::addOptimizedCrossfade, menu::removeCrossfade,
                                  menu::setStartToLoopStart, menu::setEndToLoopEnd, menu::splitAtTransients,
                                  menu::mapSplits, menu::advancedSynthesis };

// Loads one channel of a sine at half amplitude with a period of 97.3 samples. The period is not a
// whole number, so successive cycles do not repeat the same sample values; 4000 frames hold about
// 41.1 cycles.
void loadTone (WaveformComponent& view, int64_t frames)
{
    std::vector<float> samples ((size_t) frames);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.5f * std::sin (2.0f * juce::MathConstants<float>::pi * (float) i / 97.3f);
    view.loadFromChannelSamples ({ samples }, 48000, -1);
}

// Stands in for the owner of the view. Each callback adds to a counter under its own key, and a
// key is absent until its callback has run. The lambdas hold the address of this object, so after
// attach it must not be copied or moved in place of the original, and it has to exist for as long
// as the view may call it.
struct OwnerCalls
{
    std::map<std::string, int> calls;
    bool canSplit = true, canMap = true, canSynthesise = true;

    void attach (WaveformComponent& view)
    {
        view.onAutoFindLoop = [this]
        { ++calls["auto"]; };
        view.onQuickSetLoop = [this]
        { ++calls["quick"]; };
        view.onOneCycleLoop = [this]
        { ++calls["cycle"]; };
        view.onSplitAtTransients = [this]
        { ++calls["split"]; };
        view.onMapSplits = [this]
        { ++calls["map"]; };
        view.onAdvancedSynthesis = [this]
        { ++calls["synth"]; };
        view.onSearchSelectionForLoop = [this]
        { ++calls["search"]; };
        // The three tests read the flags when the view asks, not when attach runs, so a flag may
        // be changed before or after attaching.
        view.canSplitAtTransients = [this]
        { return canSplit; };
        view.canMapSplits = [this]
        { return canMap; };
        view.canRunAdvancedSynthesis = [this]
        { return canSynthesise; };
    }
};

// One row of the enable table. The set names the ids expected to be enabled, and an id missing
// from it is expected to be disabled. With callbacks false nothing is attached, so the three can
// flags of that row have no effect.
struct EnableCase
{
    const char* name;
    bool audio, loop, selection, callbacks;
    bool canSplit, canMap, canSynthesise;
    std::set<int> enabled;
};
} // namespace

TEST (WaveformComponentContextMenu, EnableTable)
{
    // The items that depend on a loop alone. The second row of the table enables them on a view
    // without audio, so a loop is enough for them and the audio is not consulted.
    const std::set<int> loopItems { menu::doubleLoopLength, menu::halfLoopLength, menu::loopEndMinusOneSample,
                                    menu::loopEndPlusOneSample, menu::removeLoop, menu::addOptimizedCrossfade,
                                    menu::removeCrossfade, menu::setStartToLoopStart, menu::setEndToLoopEnd };
    // Takes its set by value, so each row extends a copy and loopItems stays the same for the rows
    // after it.
    auto with = [] (std::set<int> a, std::initializer_list<int> more)
    {
        a.insert (more);
        return a;
    };

    const std::vector<EnableCase> cases {
        { "empty view, every callback set", false, false, false, true, true, true, true, {} },
        // Without audio only the selection and loop items can be enabled.
        { "no audio, loop and selection", false, true, true, true, true, true, true,
          with (loopItems, { menu::loopFromSelection, menu::searchSelectionForLoop }) },
        { "audio, no loop, no selection, no callbacks", true, false, false, false, true, true, true, {} },
        { "audio, loop and selection, no callbacks", true, true, true, false, true, true, true,
          with (loopItems, { menu::loopFromSelection }) },
        { "audio with every callback", true, false, false, true, true, true, true, { menu::autoFindLoop, menu::quickSetLoop, menu::oneCycleLoop, menu::splitAtTransients, menu::mapSplits, menu::advancedSynthesis } },
        { "enable tests say no", true, false, false, true, false, false, false, { menu::autoFindLoop, menu::quickSetLoop, menu::oneCycleLoop } },
        { "only splitting refused", true, true, false, true, false, true, true,
          with (loopItems, { menu::autoFindLoop, menu::quickSetLoop, menu::oneCycleLoop, menu::mapSplits,
                             menu::advancedSynthesis }) },
    };

    // Each row gets a new view and owner, so no loop, selection or callback carries over from the
    // row before.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        WaveformComponent view;
        OwnerCalls owner;
        owner.canSplit = c.canSplit;
        owner.canMap = c.canMap;
        owner.canSynthesise = c.canSynthesise;
        if (c.callbacks)
            owner.attach (view);
        // The audio goes in before the loop and the selection, so whatever loading does to either
        // cannot undo what the row asks for.
        if (c.audio)
            loadTone (view, 4000);
        // Clip points are inclusive frame indices: 4000 frames end at 3999, and the loop from 1000
        // to 2999 is 2000 samples long.
        if (c.loop)
            view.setClipPoints ({ 0, 3999, 1000, 2999, 0, 0, 0 });
        if (c.selection)
            view.setTimeSelection (500, 700);

        const auto items = enabledItems (view);
        // An assertion rather than an expectation, because the lookups below use at, which throws
        // for an id the menu lacks.
        ASSERT_EQ (items.size(), allItems.size());
        for (const int id : allItems)
            EXPECT_EQ (items.at (id), c.enabled.count (id) == 1) << menu::getItemText (id);
    }
}

TEST (WaveformComponentContextMenu, OnlyOneOfTheSearchCallbacks)
{
    // "Auto Find Loop" and "Quick Set Loop" share a flag; each is enabled only with its own callback.
    WaveformComponent view;
    loadTone (view, 4000);
    int quick = 0;
    // Only one of the two search callbacks is set, so a menu that tested the shared flag alone
    // would wrongly enable both items.
    view.onQuickSetLoop = [&]
    { ++quick; };
    const auto items = enabledItems (view);
    EXPECT_FALSE (items.at (menu::autoFindLoop));
    EXPECT_TRUE (items.at (menu::quickSetLoop));

    // A selection without the owner's search: the search item cannot be chosen.
    view.setTimeSelection (100, 900);
    // The menu is filled again for each check, so the new selection is taken into account. Making
    // a loop from the selection is the view's own work and needs no callback, while the search is
    // handed to the owner.
    EXPECT_FALSE (enabledItems (view).at (menu::searchSelectionForLoop));
    EXPECT_TRUE (enabledItems (view).at (menu::loopFromSelection));

    // The result is passed in directly, past the enabled state of the item, so the handler itself
    // has to cope with a callback that is not set. The 0 further down is what a popup menu reports
    // when it is closed without a choice. The final count of 1 shows that neither of them reached
    // the quick search.
    view.handleContextMenuResult (menu::autoFindLoop); // no callback: nothing
    view.handleContextMenuResult (menu::quickSetLoop);
    view.handleContextMenuResult (0);
    EXPECT_EQ (quick, 1);
}

TEST (WaveformComponentContextMenu, OwnerItemsCallTheOwnerOnce)
{
    WaveformComponent view;
    loadTone (view, 4000);
    OwnerCalls owner;
    owner.attach (view);
    const std::vector<std::pair<int, std::string>> cases {
        { menu::autoFindLoop, "auto" },
        { menu::quickSetLoop, "quick" },
        { menu::oneCycleLoop, "cycle" },
        { menu::searchSelectionForLoop, "search" },
        { menu::splitAtTransients, "split" },
        { menu::mapSplits, "map" },
        { menu::advancedSynthesis, "synth" },
    };
    // No selection is set in this test, yet the search item must still reach the owner: the
    // handler passes the choice on without repeating the checks that enable the item. If a
    // callback did not run, indexing the map gives 0 and the comparison with 1 fails.
    for (const auto& [id, key] : cases)
    {
        view.handleContextMenuResult (id);
        EXPECT_EQ (owner.calls[key], 1) << key;
    }
    EXPECT_EQ (owner.calls.size(), cases.size());
}

namespace
{
// One action and its result. The seven numbers of the clip points are sample start and end, loop
// start and end, crossfade length and the two fades, with -1 for both loop ends when there is no
// loop. The call count is separate from the points because an action may report even when nothing
// has changed, as removing a crossfade without a loop does.
struct ActionCase
{
    const char* name;
    int item;
    WaveformClipPoints before;
    WaveformClipPoints expected;
    int clipCalls;
};
} // namespace

TEST (WaveformComponentContextMenu, OwnActions)
{
    // Both loop ends are inclusive, which decides the doubled length: 1000 to 1999 is 1000
    // samples, so the doubled loop is 2000 samples and ends at 1000 + 2000 - 1 = 2999, with the
    // start unmoved. Removing a loop also clears its crossfade, from 300 to 0, but leaves the
    // fades of 40 and 50.
    const std::vector<ActionCase> cases {
        { "remove loop keeps the range and the fades", menu::removeLoop, { 100, 3800, 1000, 2999, 300, 40, 50 }, { 100, 3800, -1, -1, 0, 40, 50 }, 1 },
        { "remove loop without a loop does nothing", menu::removeLoop, { 100, 3800, -1, -1, 0, 40, 50 }, { 100, 3800, -1, -1, 0, 40, 50 }, 0 },
        { "remove crossfade", menu::removeCrossfade, { 100, 3800, 1000, 2999, 300, 40, 50 }, { 100, 3800, 1000, 2999, 0, 40, 50 }, 1 },
        { "remove crossfade without a loop still reports", menu::removeCrossfade, { 100, 3800, -1, -1, 0, 40, 50 }, { 100, 3800, -1, -1, 0, 40, 50 }, 1 },
        { "start to loop start", menu::setStartToLoopStart, { 100, 3800, 1000, 2999, 0, 40, 50 }, { 1000, 3800, 1000, 2999, 0, 40, 50 }, 1 },
        { "start to loop start without a loop", menu::setStartToLoopStart, { 100, 3800, -1, -1, 0, 40, 50 }, { 100, 3800, -1, -1, 0, 40, 50 }, 0 },
        { "end to loop end", menu::setEndToLoopEnd, { 100, 3800, 1000, 2999, 0, 40, 50 }, { 100, 2999, 1000, 2999, 0, 40, 50 }, 1 },
        { "end to loop end without a loop", menu::setEndToLoopEnd, { 100, 3800, -1, -1, 0, 40, 50 }, { 100, 3800, -1, -1, 0, 40, 50 }, 0 },
        { "loop end -1", menu::loopEndMinusOneSample, { 100, 3800, 1000, 2999, 0, 40, 50 }, { 100, 3800, 1000, 2998, 0, 40, 50 }, 1 },
        { "double loop length", menu::doubleLoopLength, { 100, 3800, 1000, 1999, 0, 40, 50 }, { 100, 3800, 1000, 2999, 0, 40, 50 }, 1 },
        // A loop starting before the sample start cannot come from the setters, but an
        // owner may store one: the crossfade search leaves it alone.
        { "optimised crossfade with the loop before the start", menu::addOptimizedCrossfade, { 1500, 3800, 1000, 2999, 0, 0, 0 }, { 1500, 3800, 1000, 2999, 0, 0, 0 }, 0 },
        { "optimised crossfade without a loop", menu::addOptimizedCrossfade, { 100, 3800, -1, -1, 0, 0, 0 }, { 100, 3800, -1, -1, 0, 0, 0 }, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        WaveformComponent view;
        loadTone (view, 4000);
        // Set before the callback is attached, so only the menu action can add to the count.
        view.setClipPoints (c.before);
        int calls = 0;
        // Starts as the points before the action. In the rows that expect no call, before and
        // expected are equal, so the same final comparison holds for them as well.
        WaveformClipPoints reported = c.before;
        view.onClipPointsChanged = [&] (const WaveformClipPoints& p)
        {
            ++calls;
            reported = p;
        };
        view.handleContextMenuResult (c.item);
        // The view and its interaction object each hold the clip points. Both are compared, since
        // an action that updated only one would leave the two disagreeing.
        EXPECT_EQ (view.clipPoints, c.expected);
        EXPECT_EQ (view.interaction.clipPoints, c.expected);
        EXPECT_EQ (calls, c.clipCalls);
        EXPECT_EQ (reported, c.expected);
    }
}

TEST (WaveformComponentContextMenu, LoopFromSelectionTakesTheSelection)
{
    WaveformComponent view;
    loadTone (view, 4000);
    // The selection is given backwards, from 900 to 100. The loop must still come out in order, as
    // 100 to 900, and the selection is then cleared, which shows as a start of -1.
    view.setTimeSelection (900, 100);
    view.handleContextMenuResult (menu::loopFromSelection);
    EXPECT_EQ (view.clipPoints.loopStart, 100);
    EXPECT_EQ (view.clipPoints.loopEnd, 900);
    EXPECT_EQ (view.timeSelectionStart, -1);
}

TEST (WaveformComponentContextMenu, OptimisedCrossfadeOverAJumpInTheLoop)
{
    // A loop over noise whose two ends do not meet: a splice that clicks, so the best
    // crossfade is longer than none, keeps the loop points and fits the room before it.
    const unsigned seed = 20261212;
    // The seed is fixed, but the standard leaves the algorithm of the real distribution to each
    // library, so the noise can differ between platforms. The checks therefore bound the crossfade
    // length instead of naming one value.
    std::printf ("seed %u\n", seed);
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    std::vector<float> samples (48000);
    for (auto& s : samples)
        s = noise (random);

    WaveformComponent view;
    view.loadFromChannelSamples ({ samples }, 48000, -1);
    // The loop from 20000 to 30000 is 10001 samples, both ends included, and 20000 samples lie
    // before it. The loop length is thus the tighter of the two limits on the crossfade.
    const WaveformClipPoints before { 0, 47999, 20000, 30000, 0, 0, 0 };
    view.setClipPoints (before);
    int calls = 0;
    view.onClipPointsChanged = [&] (const WaveformClipPoints&)
    { ++calls; };

    view.handleContextMenuResult (menu::addOptimizedCrossfade);
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (view.clipPoints.loopStart, 20000);
    EXPECT_EQ (view.clipPoints.loopEnd, 30000);
    EXPECT_EQ (view.clipPoints.sampleStart, 0);
    EXPECT_EQ (view.clipPoints.sampleEnd, 47999);
    EXPECT_GT (view.clipPoints.crossfadeLength, 0);
    EXPECT_LE (view.clipPoints.crossfadeLength, 10001); // the loop length and the room before it
}

TEST (WaveformComponentContextMenu, ScaleOfTheViewOnScreen)
{
    // Declared before the view, so the view is destroyed first and leaves a parent that still
    // exists.
    juce::Component parent;
    WaveformComponent view;
    parent.addAndMakeVisible (view);
    EXPECT_FLOAT_EQ (view.approximateScaleFactor(), 1.0f);
    parent.setTransform (juce::AffineTransform::scale (2.0f));
    EXPECT_FLOAT_EQ (view.approximateScaleFactor(), 2.0f);
    // The two axes differ, so their geometric mean counts: sqrt (3 × 1.5) is about 2.12, and the
    // parent's factor of 2 brings the result to about 4.24.
    view.setTransform (juce::AffineTransform::scale (3.0f, 1.5f)); // sqrt (4.5)
    EXPECT_NEAR (view.approximateScaleFactor(), 2.0f * std::sqrt (4.5f), 1.0e-5f);
    // The product is now about 20 × 2.12 = 42.4, which is held at the upper limit of 8.
    parent.setTransform (juce::AffineTransform::scale (20.0f));
    EXPECT_FLOAT_EQ (view.approximateScaleFactor(), 8.0f);
    // With the view's own transform removed only the parent's 0.01 is left, and it is raised to
    // the lower limit of 0.25.
    parent.setTransform (juce::AffineTransform::scale (0.01f));
    view.setTransform ({});
    EXPECT_FLOAT_EQ (view.approximateScaleFactor(), 0.25f);
}

TEST (WaveformContextMenuLook, RowsSeparatorsAndFadedText)
{
    WaveformContextMenuLookAndFeel look;
    look.menuScale = 2.0f;
    EXPECT_EQ (look.findColour (juce::PopupMenu::backgroundColourId), juce::Colour (0xf2181818));
    EXPECT_EQ (look.findColour (juce::PopupMenu::highlightedBackgroundColourId), juce::Colour (0xffc88c46));

    // A software image that starts out transparent, so a pixel with alpha 0 is one that no drawing
    // has touched.
    juce::Image image (juce::Image::ARGB, 200, 60, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        // A highlighted row of 200 × 48 at scale 2 is inset by round (8) and round (2).
        look.drawPopupMenuItem (g, { 0, 0, 200, 48 }, false, true, true, false, false, {}, {}, nullptr, nullptr);
        // A separator in the 12 rows below: a line at y 48 + 12 / 2 = 54 from x 6 to 194.
        look.drawPopupMenuItem (g, { 0, 48, 200, 12 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
    }
    // With insets of 8 and 2 the highlight covers x 8 to 191 and y 2 to 45. These two checks take
    // its opposite corner pixels, which must have the full colour, so the corners are square and
    // the edges fall on whole pixels. The checks after them look just outside.
    EXPECT_EQ (image.getPixelAt (8, 2), juce::Colour (0xffc88c46));
    EXPECT_EQ (image.getPixelAt (191, 45), juce::Colour (0xffc88c46));
    EXPECT_EQ (image.getPixelAt (7, 10).getAlpha(), 0);  // inside the horizontal inset
    EXPECT_EQ (image.getPixelAt (100, 1).getAlpha(), 0); // inside the vertical inset
    EXPECT_EQ (image.getPixelAt (192, 10).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (100, 54).getAlpha(), 0); // the separator line
    EXPECT_EQ (image.getPixelAt (3, 54).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (100, 50).getAlpha(), 0);

    // Inactive text: 0xd1 × 0.35 = 73.15, so alpha 73; drawn as a solid block (a full
    // character cell filled by a glyph is not guaranteed, so compare the brightest pixel).
    juce::Image text (juce::Image::ARGB, 300, 40, true, juce::SoftwareImageType());
    {
        juce::Graphics g (text);
        // The scale is read when an item is drawn, so the same object can be reused here at
        // another size.
        look.menuScale = 1.0f;
        look.drawPopupMenuItem (g, { 0, 0, 300, 40 }, false, false, false, false, false, "IIIIIIII", {}, nullptr, nullptr);
    }
    int maxAlpha = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 300; ++x)
            maxAlpha = std::max (maxAlpha, (int) text.getPixelAt (x, y).getAlpha());
    EXPECT_NEAR (maxAlpha, 73, 2);
}

namespace
{
// Finds a menu by elimination: the first visible top-level window with a width that is not the
// given one. Another window left open would be taken for the menu. The result is not owned and may
// be deleted as soon as messages run.
juce::Component* findMenuWindow (const juce::Component* except)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != except && c->isShowing() && c->getWidth() > 0)
            return c;
    return nullptr;
}

using message_loop_test::pumpUntil;
} // namespace

// A popup menu closes when its process loses the keyboard focus, so this test holds
// the focus lock ("Focus" in its name) and brings its window to the front first.
TEST (WaveformComponentContextMenuScreenshot, MenuOpenOverALoopedSampleWithFocus)
{
    // Without a display no window can become active and no menu can open, so the test is skipped
    // rather than failed.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display";

    const auto folder = juce::File (CORVANE_TEST_OUTPUT_DIR).getChildFile ("waveform");
    ASSERT_TRUE (folder.createDirectory());

    // Declared before the window, which does not own it, so the window is destroyed while the view
    // still exists.
    WaveformComponent view;
    view.setSize (1200, 520);
    juce::DocumentWindow window ("Waveform", juce::Colours::black, 0);
    window.setUsingNativeTitleBar (true);
    window.setContentNonOwned (&view, true);
    window.setTopLeftPosition (40, 40);
    window.setVisible (true);

    // Two seconds of a decaying stereo tone, 220 Hz on the left and a quieter 330 Hz on the right.
    // The envelope falls from 0.9 to about 0.2, so the two channels look different and the sample
    // has a visible shape in the picture.
    std::vector<float> left (96000), right (96000);
    for (size_t i = 0; i < left.size(); ++i)
    {
        const float envelope = 0.9f * std::exp (-1.5f * (float) i / 96000.0f);
        const float phase = 2.0f * juce::MathConstants<float>::pi * 220.0f * (float) i / 48000.0f;
        left[i] = envelope * std::sin (phase);
        right[i] = 0.7f * envelope * std::sin (phase * 1.5f + 0.3f);
    }
    view.loadFromChannelSamples ({ left, right }, 48000, -1);
    // The selection from 20000 to 30000 lies outside the loop, so both can be seen at once.
    // Together with the three callbacks below it enables many of the items, while those whose
    // callbacks stay unset give the picture some faded rows.
    view.setClipPoints ({ 1000, 94000, 40000, 70000, 6000, 2000, 8000 });
    view.setTimeSelection (20000, 30000);
    int autoFind = 0;
    view.onAutoFindLoop = [&]
    { ++autoFind; };
    view.onQuickSetLoop = [] {};
    view.onOneCycleLoop = [] {};

    // A right click in the loop body opens the menu on the release.
    const juce::Point<float> at (700.0f, 260.0f);
    const auto now = juce::Time::getCurrentTime();
    // The handlers are called directly with this event, so the real mouse is not involved. Press
    // and release share one position and time, which makes a click without any drag.
    const juce::MouseEvent rightClick (juce::Desktop::getInstance().getMainMouseSource(), at,
                                       juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier),
                                       juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &view, &view, now,
                                       at, now, 1, false);
    // Becomes null by itself if the menu window is deleted, so the loop condition also notices a
    // menu that closed after it was found.
    juce::Component::SafePointer<juce::Component> menuWindow;
    for (int attempt = 0; attempt < 5 && menuWindow == nullptr; ++attempt)
    {
        window.toFront (true);
        // The result is ignored on purpose: the click is tried even if the window did not become
        // active, and a menu that then fails to appear leads to the next attempt.
        pumpUntil ([&]
                   { return window.isActiveWindow(); },
                   2000);
        view.mouseDown (rightClick);
        view.mouseUp (rightClick);
        ASSERT_NE (view.pendingContextMenu, nullptr);
        EXPECT_EQ (view.contextMenuScreenPosition, view.localPointToGlobal (at).roundToInt());

        if (! pumpUntil ([&]
                         { return findMenuWindow (&window) != nullptr; },
                         2000))
            continue;
        // The menu lays its items out as its window is made; what opening it posted
        // runs here, and a menu closed meanwhile is tried again.
        ASSERT_TRUE (message_loop_test::drainPostedMessages());
        // Looked up again, because the window found before the messages ran may be gone by now. A
        // null result starts another attempt, up to five in all.
        menuWindow = findMenuWindow (&window);
    }
    ASSERT_NE (menuWindow, nullptr);

    // The view, with the menu drawn where it lies on screen.
    const auto viewOnScreen = view.getScreenBounds();
    // The menu can reach past the view: the click is at y 260 of 520, so only 260 pixels of the
    // view lie below it. The picture covers the union of both, and each part is shifted by the top
    // left corner of that union.
    const auto menuOnScreen = menuWindow->getScreenBounds();
    const auto whole = viewOnScreen.getUnion (menuOnScreen);
    juce::Image shot (juce::Image::ARGB, whole.getWidth(), whole.getHeight(), true, juce::SoftwareImageType());
    {
        juce::Graphics g (shot);
        g.fillAll (juce::Colours::black);
        g.drawImageAt (view.createComponentSnapshot (view.getLocalBounds()), viewOnScreen.getX() - whole.getX(),
                       viewOnScreen.getY() - whole.getY());
        // Drawn after the view so that the menu covers it, as it does on screen.
        g.drawImageAt (menuWindow->createComponentSnapshot (menuWindow->getLocalBounds()), menuOnScreen.getX() - whole.getX(),
                       menuOnScreen.getY() - whole.getY());
    }
    const auto file = folder.getChildFile ("context-menu-over-loop.png");
    // An output stream on an existing file starts writing at its end, so without this a second run
    // would append its picture to the old one.
    file.deleteFile();
    {
        // The inner scope closes the stream, which writes out whatever it still buffers.
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (shot, out));
    }

    // The menu's own dark background, away from its items' text.
    const auto background = shot.getPixelAt (menuOnScreen.getRight() - 6 - whole.getX(), menuOnScreen.getBottom() - 6 - whole.getY());
    // The limit leaves room for what shows through. The background checked in the look test is 24
    // / 255 = 0.094 bright at an alpha of 242 / 255 = 0.949, so even over pure white it would
    // reach only about 0.14.
    EXPECT_LT (background.getBrightness(), 0.15f);

    // The menu opens at the click, downwards.
    EXPECT_NEAR (menuOnScreen.getY(), viewOnScreen.getY() + (int) at.y, 4);
    // The few pixels of tolerance allow for the menu's placement. Both position checks rely on the
    // window sitting near the top left of the screen, where the menu has room to open without
    // being moved.
    EXPECT_NEAR (menuOnScreen.getX(), viewOnScreen.getX() + (int) at.x, 4);

    // Dismissing it runs nothing and lets the view drop the menu.
    juce::PopupMenu::dismissAllActiveMenus();
    // Dismissal finishes through the message loop, so the view's pointer is not cleared at once
    // and has to be waited for. The auto find count is read only after that, when a late result
    // could no longer be missed.
    EXPECT_TRUE (pumpUntil ([&]
                            { return view.pendingContextMenu == nullptr; },
                            5000));
    EXPECT_EQ (autoFind, 0);
    window.clearContentComponent();
}

TEST (WaveformComponentContextMenuScreenshot, ViewDestroyedWhileItsMenuIsOpenWithFocus)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display";

    // Held by a pointer so that the test can destroy the view in the middle, while its menu is
    // still open.
    auto view = std::make_unique<WaveformComponent>();
    view->setSize (600, 300);
    loadTone (*view, 4000);
    // Counts every report of changed clip points, whichever item might have caused it.
    int removed = 0;
    view->onClipPointsChanged = [&] (const WaveformClipPoints&)
    { ++removed; };
    juce::DocumentWindow window ("Waveform", juce::Colours::black, 0);
    window.setUsingNativeTitleBar (true);
    window.setContentNonOwned (view.get(), true);
    window.setTopLeftPosition (60, 60);
    window.setVisible (true);

    const juce::Point<float> at (200.0f, 150.0f);
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent rightClick (juce::Desktop::getInstance().getMainMouseSource(), at,
                                       juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier),
                                       juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, view.get(), view.get(),
                                       now, at, now, 1, false);
    window.toFront (true);
    pumpUntil ([&]
               { return window.isActiveWindow(); },
               2000);
    view->mouseDown (rightClick);
    view->mouseUp (rightClick);
    // The menu must be pending before the view goes, otherwise the test would pass without
    // covering a completion that outlives its view.
    ASSERT_NE (view->pendingContextMenu, nullptr);

    // The window only refers to the view, so the view is detached first and then destroyed.
    window.clearContentComponent();
    view.reset();
    // The completion runs before the menu's window goes, and finds no view.
    ASSERT_TRUE (popup_menu_waits::dismissAllMenus());
    // The counter belongs to the test and outlives the view, so it can still be read here. It
    // stays at 0 when the dismissal leads to no action on the clip points.
    EXPECT_EQ (removed, 0);
}
