/*
 * Tests the export dialog and the replace-or-new question that can follow it, both as bare
 * contents and as modal windows. Bare contents serve for checks of toggles, boxes, layout and the
 * settings handed back; windows go through launch(), which records the modal result and each
 * confirmed settings object. Closing, deleting the window and confirming are separate steps
 * carried by posted messages, so these tests pump the message loop until a state is reached and
 * drain it before claiming that nothing more came. With MSAMP chosen and the templates flag set,
 * the confirmation waits for the answer to the question.
 */
#include "ui/DialogTestSupport.h"

#include "app/CorvaneExportDialog.h"

#include <optional>
#include <vector>

namespace
{
using namespace corvane::ui;
namespace es = corvane::export_settings;
using dialog_test::drainPostedMessages;
using dialog_test::pumpUntil;

// Starts from the default settings, so a case names just the fields in which it differs.
es::Settings settingsWith (std::function<void (es::Settings&)> set)
{
    es::Settings s;
    set (s);
    return s;
}

// The modal result a window leaves its modal state with.
struct ModalResult
{
    // Empty until the modal state ends, which keeps "still open" apart from the result 0 of a
    // cancelled dialog.
    std::optional<int> value;

    // To be called while the window is modal, since the manager attaches a callback to a running
    // modal state. The callback writes through this, so the object has to stay in place until the
    // window has closed.
    void watch (juce::Component* window)
    {
        juce::ModalComponentManager::getInstance()->attachCallback (window, juce::ModalCallbackFunction::create ([this] (int r)
                                                                                                                 { value = r; }));
    }
};

class ExportDialogTest : public dialog_test::DialogTest
{
protected:
    // Opens the dialog and returns its content, or null where the window's content is of another
    // type, as with the scaling host at half size. Without a main component the scale is 1, so the
    // content is then found directly.
    CorvaneExportDialogContent* launch (es::Settings initial, bool templates = false, juce::Component* main = nullptr)
    {
        dialog = launchExportDialog (main, initial, templates, [this] (es::Settings s)
                                     {
            // Kept in a list and not in one field, so that a second confirmation would show.
            confirmed.push_back (s);
            // The safe pointer turns null when the window is deleted, so this tells whether the
            // window was gone when the callback ran.
            windowGoneWhenConfirmed = dialog == nullptr; });

        if (dialog != nullptr)
            result.watch (dialog.getComponent());

        return dialog_test::contentOf<CorvaneExportDialogContent> (dialog.getComponent());
    }

    juce::Component::SafePointer<juce::DialogWindow> dialog;
    std::vector<es::Settings> confirmed;
    bool windowGoneWhenConfirmed = false;
    ModalResult result;
};
} // namespace

//==============================================================================
TEST_F (ExportDialogTest, InitialStateFollowsTheSettings)
{
    struct Case
    {
        const char* what;
        es::Settings settings;
        // SMP, SFZ, SF2, MSAMP, Samples, Unify, layers: state
        std::array<bool, 7> on;
        bool sf2Enabled, unifyEnabled, layersEnabled;
        // Rate and depth use their own value as the box id, the format its setting plus one,
        // because id 0 means that nothing is selected in a juce::ComboBox.
        int formatId, rateId, depthId;
        // The level after the slider has limited it to 0..8: 12 becomes 8 and -3 becomes 0.
        double level;
        juce::String levelText;
        bool rename;
    };

    const Case cases[] = {
        { "defaults: SMP, WAV 44.1 kHz 24-bit, SF2 impossible", {}, { true, false, false, false, false, false, false }, false, false, false, 1, 44100, 24, 5, "5 (Default)", false },
        { "samples only: SMP stands in", settingsWith ([] (auto& s)
                                                       { s.exportSmp = false; s.exportSamples = true; }),
          { true, false, false, false, true, false, false },
          false,
          false,
          false,
          1,
          44100,
          24,
          5,
          "5 (Default)",
          false },
        { "SF2 with 16-bit AIFF", settingsWith ([] (auto& s)
                                                { s.exportSf2 = true; s.bitDepth = 16; s.audioFileFormat = 1; s.namingScheme = 1; }),
          { true, false, true, false, false, false, false },
          true,
          false,
          true,
          2,
          44100,
          16,
          5,
          "5 (Default)",
          true },
        { "SF2 with 24 bits is switched off", settingsWith ([] (auto& s)
                                                            { s.exportSf2 = true; s.exportSmp = false; }),
          { false, false, false, false, false, false, false },
          false,
          false,
          false,
          1,
          44100,
          24,
          5,
          "5 (Default)",
          false },
        { "SF2 with 16-bit FLAC is switched off", settingsWith ([] (auto& s)
                                                                { s.exportSf2 = s.exportSfz = true; s.bitDepth = 16; s.audioFileFormat = 2; s.flacCompressionLevel = 12; }),
          { true, true, false, false, false, false, false },
          false,
          true,
          true,
          3,
          44100,
          16,
          8,
          "8 (Highest Compression)",
          false },
        { "options kept while disabled; unknown rate and depth leave the boxes empty",
          settingsWith ([] (auto& s)
                        { s.unityGuruCompatibleSfz = s.exportLayersAsSeparateSfzSf2 = true; s.sampleRate = 44000; s.bitDepth = 20; s.flacCompressionLevel = -3; }),
          { true, false, false, false, false, true, true },
          false,
          false,
          false,
          1,
          0,
          0,
          0,
          "0 (Fastest)",
          false },
        { "MSAMP at 96 kHz", settingsWith ([] (auto& s)
                                           { s.exportPerrowNative = true; s.sampleRate = 96000; s.flacCompressionLevel = 3; }),
          { true, false, false, true, false, false, false },
          false,
          false,
          false,
          1,
          96000,
          24,
          3,
          "3",
          false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        CorvaneExportDialogContent content (c.settings, false, nullptr, {});
        const bool states[] = { content.getSmpToggle().getToggleState(), content.getSfzToggle().getToggleState(),
                                content.getSf2Toggle().getToggleState(), content.getMsampToggle().getToggleState(),
                                content.getSamplesToggle().getToggleState(), content.getUnifyGuruToggle().getToggleState(),
                                content.getLayersToggle().getToggleState() };

        // The toggles stand in the array in the order of Case::on; a new toggle has to go to the
        // same place in both.
        for (size_t i = 0; i < c.on.size(); ++i)
            EXPECT_EQ (states[i], c.on[i]) << "toggle " << i;

        EXPECT_EQ (content.getSf2Toggle().isEnabled(), c.sf2Enabled);
        EXPECT_EQ (content.getUnifyGuruToggle().isEnabled(), c.unifyEnabled);
        EXPECT_FLOAT_EQ (content.getUnifyGuruToggle().getAlpha(), c.unifyEnabled ? 1.0f : 0.4f);
        EXPECT_EQ (content.getLayersToggle().isEnabled(), c.layersEnabled);
        EXPECT_EQ (content.getFileFormatBox().getSelectedId(), c.formatId);
        EXPECT_EQ (content.getSampleRateBox().getSelectedId(), c.rateId);
        EXPECT_EQ (content.getBitDepthBox().getSelectedId(), c.depthId);
        EXPECT_EQ (content.getCompressionSlider().getValue(), c.level);
        EXPECT_EQ (content.getCompressionValueLabel().getText(), c.levelText);
        // Id 3 is FLAC, the one format here for which a compression level applies.
        EXPECT_EQ (content.getCompressionSlider().isEnabled(), c.formatId == 3);
        EXPECT_EQ (content.getRenameToggle().getToggleState(), c.rename);
        EXPECT_EQ (content.getKeepNamesToggle().getToggleState(), ! c.rename);
        EXPECT_EQ (content.getWidth(), 920);
        EXPECT_EQ (content.getHeight(), 520);

        // Resolving hands the state back; empty boxes give 44100 Hz and 24 bits.
        const auto back = content.buildSettings();
        // What comes back is what the controls show, not what went in: the samples-only case
        // returns exportSmp true, and a level of 12 returns 8.
        EXPECT_EQ (back.exportSmp, c.on[0]);
        EXPECT_EQ (back.exportSfz, c.on[1]);
        EXPECT_EQ (back.exportSf2, c.on[2]);
        EXPECT_EQ (back.exportPerrowNative, c.on[3]);
        EXPECT_EQ (back.exportSamples, c.on[4]);
        EXPECT_EQ (back.unityGuruCompatibleSfz, c.on[5]);
        EXPECT_EQ (back.exportLayersAsSeparateSfzSf2, c.on[6]);
        EXPECT_EQ (back.audioFileFormat, c.formatId - 1);
        // Rate 44000 is not among the box's entries, so the box has id 0 and 44100 comes back; a
        // depth of 20 becomes 24 the same way.
        EXPECT_EQ (back.sampleRate, c.rateId != 0 ? c.rateId : 44100);
        EXPECT_EQ (back.bitDepth, c.depthId != 0 ? c.depthId : 24);
        EXPECT_EQ (back.flacCompressionLevel, (int) c.level);
        EXPECT_EQ (back.namingScheme, c.rename ? 1 : 0);
        EXPECT_EQ (back.installGuidMode, es::InstallGuidMode::keep);
    }
}

TEST_F (ExportDialogTest, Sf2OnlyWith16BitWavOrAiff)
{
    struct Step
    {
        const char* what;
        int formatId, depthId;
        bool switchOnAfter; // the user clicks SF2 on where it is enabled
        bool sf2On, sf2Enabled;
    };

    // Starts with SF2 on at 16-bit WAV.
    const Step steps[] = {
        { "16-bit WAV keeps SF2", 1, 16, false, true, true },
        { "FLAC switches it off and disables it", 3, 16, false, false, false },
        { "back to 16-bit WAV: enabled, still off", 1, 16, false, false, true },
        { "the user switches it on", 1, 16, true, true, true },
        { "16-bit AIFF keeps it", 2, 16, false, true, true },
        { "24-bit switches it off", 2, 24, false, false, false },
        { "no bit depth at all", 1, 0, false, false, false },
    };

    // One content for all steps, so each step starts from the state the one before left behind. An
    // SF2 that was switched off therefore stays off when 16-bit WAV returns, until the user
    // switches it on.
    CorvaneExportDialogContent content (settingsWith ([] (auto& s)
                                                      { s.exportSf2 = true; s.bitDepth = 16; }),
                                        false, nullptr, {});

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        // Sent synchronously, so the dialog has updated its other controls before the checks below
        // read them.
        content.getFileFormatBox().setSelectedId (step.formatId, juce::sendNotificationSync);

        if (step.depthId == 0)
            content.getBitDepthBox().setSelectedId (0, juce::sendNotificationSync);
        else
            content.getBitDepthBox().setSelectedId (step.depthId, juce::sendNotificationSync);

        if (step.switchOnAfter)
        {
            // A click by hand: the state is set without notification and onClick is called
            // directly, so no message loop is needed.
            content.getSf2Toggle().setToggleState (true, juce::dontSendNotification);
            content.getSf2Toggle().onClick();
        }

        EXPECT_EQ (content.getSf2Toggle().getToggleState(), step.sf2On);
        EXPECT_EQ (content.getSf2Toggle().isEnabled(), step.sf2Enabled);
        // SF2 gives way to the bit depth, not the other way round: the dialog leaves the chosen
        // depth alone.
        EXPECT_EQ (content.getBitDepthBox().getSelectedId(), step.depthId);
        // The layers option follows SFZ or SF2 (SMP alone does not enable it).
        EXPECT_EQ (content.getLayersToggle().isEnabled(), step.sf2On);
    }
}

TEST_F (ExportDialogTest, CompressionFollowsTheFormatAndShowsItsLevel)
{
    CorvaneExportDialogContent content (settingsWith ([] (auto& s)
                                                      { s.audioFileFormat = 2; }),
                                        false, nullptr, {});

    // Words stand beside the levels 0, 5 and 8; the others here show the bare number.
    const std::pair<double, const char*> levels[] = { { 0, "0 (Fastest)" }, { 3, "3" }, { 5, "5 (Default)" }, { 7, "7" }, { 8, "8 (Highest Compression)" } };

    for (auto [level, text] : levels)
    {
        content.getCompressionSlider().setValue (level, juce::sendNotificationSync);
        EXPECT_EQ (content.getCompressionValueLabel().getText(), juce::String (text));
        EXPECT_EQ (content.buildSettings().flacCompressionLevel, (int) level);
    }

    // With FLAC: lit labels and the accent; without: dimmed and disabled.
    const auto labelAlpha = [&] (juce::Label& l)
    { return l.findColour (juce::Label::textColourId).getAlpha(); };
    EXPECT_TRUE (content.getCompressionSlider().isEnabled());
    // Alpha runs to 255: 0xcc is 204 or 80 percent, 0xeb is 235 or about 92 percent, and the
    // dimmed 0x57 below is 87 or about 34 percent.
    EXPECT_EQ (labelAlpha (content.getCompressionLabel()), 0xcc);
    EXPECT_EQ (labelAlpha (content.getCompressionValueLabel()), 0xeb);
    EXPECT_EQ (content.getCompressionSlider().findColour (juce::Slider::thumbColourId), juce::Colour (0xffc88c46u));

    content.getFileFormatBox().setSelectedId (1, juce::sendNotificationSync);
    EXPECT_FALSE (content.getCompressionSlider().isEnabled());
    EXPECT_EQ (labelAlpha (content.getCompressionLabel()), 0x57);
    EXPECT_EQ (labelAlpha (content.getCompressionValueLabel()), 0x57);
    // The cast picks the withAlpha that takes 0..255; the other overload takes a float from 0 to
    // 1.
    EXPECT_EQ (content.getCompressionSlider().findColour (juce::Slider::thumbColourId), juce::Colours::white.withAlpha ((juce::uint8) 0x3d));
    EXPECT_EQ (content.getCompressionSlider().findColour (juce::Slider::trackColourId), juce::Colours::white.withAlpha ((juce::uint8) 0x29));
}

TEST_F (ExportDialogTest, ExportNeedsOneFormat)
{
    // The default settings have SMP alone switched on, so switching it off leaves no format.
    CorvaneExportDialogContent content ({}, false, nullptr, {});
    EXPECT_TRUE (content.getExportButton().isEnabled());

    content.getSmpToggle().setToggleState (false, juce::dontSendNotification);
    content.getSmpToggle().onClick();
    EXPECT_FALSE (content.getExportButton().isEnabled());

    // Return is not consumed while "Export" is disabled.
    EXPECT_FALSE (content.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));

    // Each of these alone is enough, samples included. SF2 is left out because the default 24 bits
    // keep it disabled.
    for (auto* toggle : { &content.getSfzToggle(), &content.getMsampToggle(), &content.getSamplesToggle() })
    {
        toggle->setToggleState (true, juce::dontSendNotification);
        toggle->onClick();
        EXPECT_TRUE (content.getExportButton().isEnabled());
        toggle->setToggleState (false, juce::dontSendNotification);
        toggle->onClick();
        EXPECT_FALSE (content.getExportButton().isEnabled());
    }
}

TEST_F (ExportDialogTest, KeysAndButtonsCloseWithTheirResult)
{
    struct Case
    {
        const char* what;
        std::function<bool (CorvaneExportDialogContent&)> act; // returns whether the key was handled
        // Meaningful for the keys, where it is the value of keyPressed; the button and close cases
        // return true themselves.
        bool handled;
        std::optional<int> result; // empty: the window stays open
        bool confirms;
    };

    // Builds an action that hands the content one key press. Code and modifiers are captured by
    // value, because the action runs after this call has returned. The modifiers matter:
    // Shift+Return and Ctrl+Escape are left unhandled.
    const auto key = [] (int code, juce::ModifierKeys mods = {})
    {
        return [code, mods] (CorvaneExportDialogContent& c)
        { return c.keyPressed (juce::KeyPress (code, mods, 0)); };
    };

    const Case cases[] = {
        { "Return", key (juce::KeyPress::returnKey), true, 1, true },
        { "Escape", key (juce::KeyPress::escapeKey), true, 0, false },
        { "Shift+Return", key (juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier), false, {}, false },
        { "Ctrl+Escape", key (juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier), false, {}, false },
        { "a letter", key ('e'), false, {}, false },
        { "Export button", [] (auto& c)
          { c.getExportButton().triggerClick(); return true; },
          true, 1, true },
        { "Cancel button", [] (auto& c)
          { c.getCancelButton().triggerClick(); return true; },
          true, 0, false },
        { "window close request", [] (auto& c)
          { c.template findParentComponentOfClass<juce::DialogWindow>()->userTriedToCloseWindow(); return true; },
          true, 0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The fixture's records are cleared in place, as the callbacks write to these very
        // members.
        confirmed.clear();
        result = {};
        auto* content = launch (settingsWith ([] (auto& s)
                                              { s.exportSfz = true; s.namingScheme = 1; }));
        ASSERT_NE (content, nullptr);

        // A triggered button click is posted, so nothing has to have happened yet when this
        // returns; the pumping below lets it run.
        EXPECT_EQ (c.act (*content), c.handled);

        if (! c.result)
        {
            // Whatever the input posted has run: the window is still open.
            ASSERT_TRUE (drainPostedMessages());
            EXPECT_NE (dialog, nullptr);
            EXPECT_FALSE (result.value.has_value());
            EXPECT_TRUE (confirmed.empty());
            // Closing it answers Cancel; that answer is posted, so it is let through
            // before the next case starts from no result.
            corvane::ui::dialog_style::closeTrackedDialogs();
            ASSERT_TRUE (pumpUntil ([this]
                                    { return dialog == nullptr; }));
            ASSERT_TRUE (drainPostedMessages());
            continue;
        }

        // Waits for both: the modal state ends in one step and the window is deleted in another,
        // in an order this test leaves open.
        ASSERT_TRUE (pumpUntil ([this]
                                { return result.value.has_value() && dialog == nullptr; }));
        EXPECT_EQ (*result.value, *c.result);

        if (c.confirms)
        {
            ASSERT_TRUE (pumpUntil ([this]
                                    { return ! confirmed.empty(); }));
            // Let through before counting, so that a second posted confirmation would be seen.
            ASSERT_TRUE (drainPostedMessages());
            ASSERT_EQ (confirmed.size(), 1u);
            // The window is deleted before the settings are handed over, so what the callback does
            // cannot meet a dialog that is still open.
            EXPECT_TRUE (windowGoneWhenConfirmed);
            EXPECT_TRUE (confirmed[0].exportSfz);
            EXPECT_TRUE (confirmed[0].exportSmp);
            EXPECT_EQ (confirmed[0].namingScheme, 1);
        }
        else
        {
            EXPECT_TRUE (confirmed.empty());
        }
    }
}

TEST_F (ExportDialogTest, MsampWithoutTemplatesConfirmsDirectly)
{
    // MSAMP is on but the templates flag is off, so no question follows. The regenerate passed in
    // must not come back, as nobody was asked.
    auto* content = launch (settingsWith ([] (auto& s)
                                          { s.exportPerrowNative = true; s.installGuidMode = es::InstallGuidMode::regenerate; }),
                            false);
    ASSERT_NE (content, nullptr);
    // Confirms with result 1, as Export does, without going through a click message.
    content->resolve();
    ASSERT_TRUE (pumpUntil ([this]
                            { return ! confirmed.empty(); }));
    EXPECT_EQ (confirmed[0].installGuidMode, es::InstallGuidMode::keep); // the dialog always returns keep
    EXPECT_TRUE (corvane::ui::dialog_style::getOpenDialogs().empty());
}

TEST_F (ExportDialogTest, GuidChoiceDecidesTheInstallMode)
{
    struct Case
    {
        const char* what;
        std::function<bool (CorvaneInstallChoiceDialogContent&)> act;
        bool handled;
        // Replace and New both end with 1, so the result alone cannot tell them apart; the mode in
        // the confirmed settings does.
        int result;
        std::optional<es::InstallGuidMode> mode; // empty: the export ends here
    };

    const Case cases[] = {
        { "Replace keeps the GUIDs", [] (auto& c)
          { c.getReplaceButton().triggerClick(); return true; },
          true, 1, es::InstallGuidMode::keep },
        { "New generates fresh ones", [] (auto& c)
          { c.getNewButton().triggerClick(); return true; },
          true, 1, es::InstallGuidMode::regenerate },
        { "Cancel ends the export", [] (auto& c)
          { c.getCancelButton().triggerClick(); return true; },
          true, 0, std::nullopt },
        { "Escape ends the export", [] (auto& c)
          { return c.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); },
          true, 0, std::nullopt },
        { "window close request ends it",
          [] (auto& c)
          { c.template findParentComponentOfClass<juce::DialogWindow>()->userTriedToCloseWindow(); return true; },
          true, 0, std::nullopt },
    };

    dialog_test::HostWindow host ({ 0, 0, 1500, 1006 }); // the design size: the content is not wrapped

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        confirmed.clear();
        // SF2 needs the 16 bits to stay on; it is there to show that the other settings survive
        // the question.
        auto* content = launch (settingsWith ([] (auto& s)
                                              { s.exportPerrowNative = true; s.exportSf2 = true; s.bitDepth = 16; }),
                                true, &host);
        ASSERT_NE (content, nullptr);
        content->resolve();

        // The export dialog closes first; then the question opens in a window of its own.
        juce::Component::SafePointer<juce::DialogWindow> guidWindow;
        ASSERT_TRUE (pumpUntil ([&]
                                {
            auto* open = dialog_test::onlyOpenDialog();
            // Set anew on each poll, as the open dialog may still be the export dialog at first.
            // The wait ends when that is gone and the open one holds the question.
            guidWindow = dynamic_cast<juce::DialogWindow*> (open);
            return dialog == nullptr && dialog_test::contentOf<CorvaneInstallChoiceDialogContent> (open) != nullptr; }));
        EXPECT_TRUE (confirmed.empty());

        auto* choice = dialog_test::contentOf<CorvaneInstallChoiceDialogContent> (guidWindow.getComponent());
        ASSERT_NE (choice, nullptr);
        EXPECT_EQ (choice->getWidth(), 560);
        EXPECT_EQ (choice->getHeight(), 190);

        // Return does nothing here.
        EXPECT_FALSE (choice->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));

        ModalResult guidResult;
        // Attached before the action, since the answer ends the modal state the callback belongs
        // to.
        guidResult.watch (guidWindow.getComponent());
        EXPECT_EQ (c.act (*choice), c.handled);
        ASSERT_TRUE (pumpUntil ([&]
                                { return guidResult.value.has_value() && guidWindow == nullptr; }));
        EXPECT_EQ (*guidResult.value, c.result);
        // The choice reaches the callback in a message posted when the window closed.
        ASSERT_TRUE (drainPostedMessages());

        if (c.mode)
        {
            ASSERT_EQ (confirmed.size(), 1u);
            EXPECT_EQ (confirmed[0].installGuidMode, *c.mode);
            EXPECT_TRUE (confirmed[0].exportPerrowNative);
            EXPECT_TRUE (confirmed[0].exportSf2);
        }
        else
        {
            EXPECT_TRUE (confirmed.empty());
        }
    }
}

TEST_F (ExportDialogTest, ConfirmationIsDroppedWhileShuttingDown)
{
    auto* content = launch ({});
    ASSERT_NE (content, nullptr);
    content->resolve();
    // Set after the confirmation was given but before the loop has run, so the posted callback
    // meets the flag when its turn comes.
    corvane::ui::dialog_style::setApplicationShuttingDown (true);
    // The window closed with its confirmation, and the confirmation posted then has run.
    ASSERT_TRUE (pumpUntil ([this]
                            { return result.value.has_value() && dialog == nullptr; }));
    // The window still closes with 1; shutting down holds back the callback, not the result.
    EXPECT_EQ (*result.value, 1);
    ASSERT_TRUE (drainPostedMessages());
    EXPECT_TRUE (confirmed.empty());
}

TEST_F (ExportDialogTest, TheArrangerFolderIsNamedBesideTheFormats)
{
    CorvaneExportDialogContent content ({}, false, nullptr, {});
    // isVisible is the component's own flag, so it can be read with no window on screen.
    EXPECT_FALSE (content.getArrangerFolderLabel().isVisible()) << "no folder known: no line";

    // Used for its path alone; the test does not create the folder.
    const auto folder = juce::File ("/home/someone/Perrow/SampleMaps");
    content.showArrangerFolder (folder);
    EXPECT_TRUE (content.getArrangerFolderLabel().isVisible());
    EXPECT_EQ (content.getArrangerFolderLabel().getText(),
               "MSAMP writes its maps to /home/someone/Perrow/SampleMaps (Options > Settings > Interface).");
}

TEST_F (ExportDialogTest, LayoutAtTheDesignSize)
{
    CorvaneExportDialogContent content ({}, false, nullptr, {});
    // The rows are centred in the width of 920. Five format toggles of 136 with gaps of 8 run from
    // 104 to 816, leaving 104 on either side; boxes and slider share the edges 178 and 742; the
    // naming toggles run from 196 to 724. Export and Cancel end at 802 + 96 = 898, the right edge
    // of the folder line.
    const std::pair<juce::Component*, juce::Rectangle<int>> expected[] = {
        { &content.getSmpToggle(), { 104, 93, 136, 30 } },
        { &content.getSfzToggle(), { 248, 93, 136, 30 } },
        { &content.getSf2Toggle(), { 392, 93, 136, 30 } },
        { &content.getMsampToggle(), { 536, 93, 136, 30 } },
        { &content.getSamplesToggle(), { 680, 93, 136, 30 } },
        { &content.getUnifyGuruToggle(), { 244, 132, 140, 22 } },
        { &content.getLayersToggle(), { 245, 158, 430, 22 } },
        { &content.getArrangerFolderLabel(), { 22, 182, 876, 18 } },
        { &content.getFileFormatBox(), { 178, 250, 180, 28 } },
        { &content.getSampleRateBox(), { 370, 250, 180, 28 } },
        { &content.getBitDepthBox(), { 562, 250, 180, 28 } },
        { &content.getCompressionSlider(), { 178, 327, 564, 24 } },
        { &content.getKeepNamesToggle(), { 196, 399, 260, 30 } },
        { &content.getRenameToggle(), { 464, 399, 260, 30 } },
        { &content.getExportButton(), { 698, 464, 96, 28 } },
        { &content.getCancelButton(), { 802, 464, 96, 28 } },
    };

    for (auto [component, bounds] : expected)
        EXPECT_EQ (component->getBounds(), bounds) << component->getName() << " " << component->getBounds().toString();

    CorvaneInstallChoiceDialogContent choice ({});
    // Three buttons of 96 with gaps of 8 take 304 of the width of 560, which leaves 128 on either
    // side.
    EXPECT_EQ (choice.getReplaceButton().getBounds(), juce::Rectangle<int> (128, 140, 96, 28));
    EXPECT_EQ (choice.getNewButton().getBounds(), juce::Rectangle<int> (232, 140, 96, 28));
    EXPECT_EQ (choice.getCancelButton().getBounds(), juce::Rectangle<int> (336, 140, 96, 28));
}

TEST_F (ExportDialogTest, ScaleFollowsTheMainWindow)
{
    struct Case
    {
        const char* what;
        int width, height;
        float transformScale;
        // 700 by 400 gives 700 / 1500 = 0.467 and 400 / 1006 = 0.398, so the height decides. 600
        // by 300 would come to 0.298 but counts as too small and stays at 1. The transform case
        // has the full design size and still gives 0.5.
        float expected;
    };

    // 750 / 1500 = 0.5 and 503 / 1006 = 0.5; 3000 / 1500 = 2 but 1006 / 1006 = 1.
    const Case cases[] = {
        { "design size", 1500, 1006, 1.0f, 1.0f },
        { "half size", 750, 503, 1.0f, 0.5f },
        { "wide: the smaller ratio", 3000, 1006, 1.0f, 1.0f },
        { "small windows stay at 1", 600, 300, 1.0f, 1.0f },
        { "a transform wins", 1500, 1006, 0.5f, 0.5f },
        { "just above the small size: the smaller ratio", 700, 400, 1.0f, 400.0f / 1006.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::Component main;
        main.setSize (c.width, c.height);
        main.setTransform (juce::AffineTransform::scale (c.transformScale));
        EXPECT_NEAR (exportDialogScaleFor (&main), c.expected, 1e-5f);
    }

    // No main component means scale 1, which is why the launches without one get the content
    // directly.
    EXPECT_EQ (exportDialogScaleFor (nullptr), 1.0f);

    // At half size the content is wrapped and drawn at half scale.
    dialog_test::HostWindow window ({ 50, 50, 750, 503 });
    auto* content = launch ({}, false, &window);
    EXPECT_EQ (content, nullptr); // the window's content is the scaling host
    ASSERT_NE (dialog, nullptr);
    auto* shown = dialog->getContentComponent();
    ASSERT_NE (shown, nullptr);
    // 920 by 520 at 0.5 is 460 by 260. The outer host has that size, while the content inside
    // keeps its design size and is shrunk by its transform, so its layout needs no second set of
    // numbers.
    EXPECT_EQ (shown->getWidth(), 460);
    EXPECT_EQ (shown->getHeight(), 260);
    auto* inner = dynamic_cast<CorvaneExportDialogContent*> (shown->getChildComponent (0));
    ASSERT_NE (inner, nullptr);
    EXPECT_EQ (inner->getBounds(), juce::Rectangle<int> (0, 0, 920, 520));
    EXPECT_EQ (inner->getTransform(), juce::AffineTransform::scale (0.5f));

    // Escape at the window reaches the content through the host.
    dialog->userTriedToCloseWindow();
    ASSERT_TRUE (pumpUntil ([this]
                            { return dialog == nullptr; }));
    // -1 stands for no result, so a window that closed without one fails here and is not taken for
    // the 0 of Cancel.
    EXPECT_EQ (result.value.value_or (-1), 0);
    EXPECT_TRUE (confirmed.empty());

    // At the design size the content is shown directly.
    dialog_test::HostWindow large ({ 0, 0, 1500, 1006 });
    EXPECT_NE (launch ({}, false, &large), nullptr);
}

TEST_F (ExportDialogTest, Screenshots)
{
    // 16 bits keep SF2 possible and SFZ keeps the unify option enabled, so the first picture shows
    // these choices as live controls.
    auto* content = launch (settingsWith ([] (auto& s)
                                          { s.exportSfz = s.exportSf2 = s.exportSamples = true; s.bitDepth = 16; s.unityGuruCompatibleSfz = true; }));
    ASSERT_NE (content, nullptr);
    // The picture is painted from the components; what the changes posted has run.
    ASSERT_TRUE (drainPostedMessages());
    EXPECT_TRUE (dialog_test::writeScreenshot (*dialog, "export-dialog", "export").existsAsFile());

    // FLAC brings the compression row to life and switches SF2 off, so the second picture shows
    // both.
    content->getFileFormatBox().setSelectedId (3, juce::sendNotificationSync);
    content->getRenameToggle().setToggleState (true, juce::dontSendNotification);
    content->getRenameToggle().onClick();
    ASSERT_TRUE (drainPostedMessages());
    EXPECT_TRUE (dialog_test::writeScreenshot (*dialog, "export-dialog-flac", "export").existsAsFile());
    corvane::ui::dialog_style::closeTrackedDialogs();

    // No main component and an empty callback: the window is opened for its picture, not for an
    // answer.
    juce::Component::SafePointer<juce::DialogWindow> choice = launchInstallChoiceDialog (nullptr, {});
    ASSERT_NE (choice, nullptr);
    ASSERT_TRUE (drainPostedMessages());
    EXPECT_TRUE (dialog_test::writeScreenshot (*choice, "guid-choice-dialog", "export").existsAsFile());
}

// While SF2 is greyed out the dialog says why under its toggle, in one sentence that
// names what to change; with 16-bit WAV or AIFF the note is gone.
TEST_F (ExportDialogTest, AGreyedOutSf2SaysWhyInTheDialog)
{
    struct Case
    {
        const char* what;
        int formatId, depthId;
        std::vector<const char*> named; // what the note must name; empty: no note
    };
    const Case cases[] = {
        { "16-bit WAV", 1, 16, {} },
        { "16-bit AIFF", 2, 16, {} },
        { "24-bit WAV", 1, 24, { "16-bit", "Bit Depth" } },
        { "16-bit FLAC", 3, 16, { "WAV or AIFF", "File Format" } },
        { "24-bit FLAC", 3, 24, { "16-bit", "WAV or AIFF", "File Format", "Bit Depth" } },
    };

    // The one content goes through all cases, so the note has to appear and then change its words
    // as the boxes change.
    CorvaneExportDialogContent content (settingsWith ([] (auto& s)
                                                      { s.exportSf2 = true; s.bitDepth = 16; }),
                                        false, nullptr, {});
    auto& note = content.getSf2NoteLabel();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        content.getFileFormatBox().setSelectedId (c.formatId, juce::sendNotificationSync);
        content.getBitDepthBox().setSelectedId (c.depthId, juce::sendNotificationSync);
        // Greyed means disabled; whether SF2 was switched on before plays no part in showing the
        // note.
        const bool greyed = ! content.getSf2Toggle().isEnabled();
        EXPECT_EQ (greyed, ! c.named.empty());
        EXPECT_EQ (note.isVisible(), greyed);

        if (! greyed)
            continue;

        const auto text = note.getText();
        EXPECT_TRUE (text.startsWith ("SF2 ")) << text;
        EXPECT_TRUE (text.endsWithChar ('.')) << text;
        // Each cause is named: 24-bit FLAC fails on depth and on format, so its note has to
        // mention both settings.
        for (const auto* word : c.named)
            EXPECT_TRUE (text.contains (word)) << text << " lacks " << word;

        // Whole and unsquashed inside its bounds, under the SF2 toggle's left edge, in
        // the content, and over no other control.
        const auto bounds = note.getBounds();
        const auto font = note.getFont();
        // A juce::Label may squeeze its text to fit, so lying inside the bounds proves little. The
        // natural width of the text is measured against the space within the border.
        EXPECT_LE (font.getStringWidthFloat (text), (float) note.getBorderSize().subtractedFrom (note.getLocalBounds()).getWidth()) << text;
        EXPECT_EQ (bounds.getX(), content.getSf2Toggle().getX());
        EXPECT_GT (bounds.getY(), content.getSf2Toggle().getBottom());
        EXPECT_TRUE (content.getLocalBounds().contains (bounds));
        // The note itself and hidden children are passed over; the rest must not touch its bounds.
        for (auto* other : content.getChildren())
        {
            if (other != &note && other->isVisible())
            {
                EXPECT_FALSE (other->getBounds().intersects (bounds)) << other->getName() << " " << other->getBounds().toString();
            }
        }
    }
}

// The dialog as shown at 24 bits: the note's text is drawn where the label lies, in
// light pixels over the dark dialog.
TEST_F (ExportDialogTest, TheSf2NoteIsDrawnInTheDialog)
{
    // SF2 is not asked for here; the note shows all the same, because 24 bits make it impossible.
    auto* content = launch (settingsWith ([] (auto& s)
                                          { s.exportSfz = true; s.bitDepth = 24; }));
    ASSERT_NE (content, nullptr);
    ASSERT_TRUE (content->getSf2NoteLabel().isVisible());
    ASSERT_TRUE (drainPostedMessages());
    EXPECT_TRUE (dialog_test::writeScreenshot (*dialog, "export-dialog-sf2-needs-16-bit", "export").existsAsFile());

    // At scale 1 a pixel of the picture is a unit of the content, so the label's bounds can be
    // used as pixel positions directly.
    const auto image = content->createComponentSnapshot (content->getLocalBounds(), true, 1.0f);
    const auto area = content->getSf2NoteLabel().getBounds();
    int light = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getPerceivedBrightness() > 0.5f)
                ++light;
    // Text of some sixty characters leaves well over a hundred light pixels; an empty
    // or undrawn label leaves none on the dark background.
    EXPECT_GT (light, 100);
}
