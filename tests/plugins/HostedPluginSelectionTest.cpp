// The Creator's plug-in choices without a window: the pickers' menus from the known
// list, the rules of choosing, probing and loading, and the swap of an instrument
// while the audio thread renders, whose old instance must be reset, released and
// destroyed on the message thread only after the audio thread has let go of it.

#include "audio/AudioEngine.h"
#include "audio/FakePluginInstance.h"
#include "plugins/MainComponentHostedPlugins.h"
#include "plugins/PluginVendorMenuComboBox.h"
#include "support/AudioThreadRunner.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <thread>

using hosted_plugin_test::FakePluginInstance;
using hosted_plugin_test::FakePluginProbe;
using hosted_plugin_test::FakePluginSpec;

namespace
{
juce::PluginDescription makeType (const juce::String& name, bool instrument, const juce::String& vendor = "Vostrel")
{
    juce::PluginDescription d;
    d.name = name;
    d.pluginFormatName = "VST3";
    d.manufacturerName = vendor;
    d.fileOrIdentifier = "/plugins/" + name + ".vst3";
    d.uniqueId = name.hashCode();
    d.isInstrument = instrument;
    return d;
}

juce::String idOf (const juce::String& name, bool instrument)
{
    return makeType (name, instrument).createIdentifierString();
}

// An engine without a device, rendering when the test (or its audio thread) calls it.
// A picker as the services last showed it: the shared menu, the selection and whether
// it is being checked. nameOf gives what a picker shows for an entry: the selection's
// as the real picker shows it, any other entry's name as the menu lists it.
struct ShownMenu
{
    std::shared_ptr<const PluginPickerList> list;
    juce::String selected;
    bool checking = false;

    juce::String nameOf (const juce::String& id) const
    {
        if (list == nullptr || ! list->contains (id))
            return {};
        if (id != selected || id.isEmpty())
            return list->getNames()[list->indexOf (id)];
        PluginVendorMenuComboBox picker;
        picker.setPluginMenuOptions (list, selected, checking);
        return picker.getText();
    }
};

struct Rig
{
    Rig()
    {
        engine.audioDeviceAboutToStart (nullptr);
        engine.setHostedInstrumentLive (true);

        CorvaneHostedPluginSelection::Services services;
        // Each probe's verdict comes at once, from within the call.
        services.verifySafeToLoadInBackground = [this] (int, const juce::PluginDescription& d, const juce::String& purpose,
                                                        const juce::String& state, std::function<void (bool)> done)
        {
            probed.add (d.name + " | " + purpose + " | " + state);
            done (! refused.contains (d.name));
        };
        services.createInstance = [this] (const juce::PluginDescription& d, double, int, juce::String& error)
            -> std::unique_ptr<juce::AudioPluginInstance>
        {
            ++created;
            if (failing.contains (d.name))
            {
                error = "It would not load.";
                return nullptr;
            }
            FakePluginSpec spec;
            spec.name = d.name;
            spec.instrument = d.isInstrument;
            if (! d.isInstrument)
                spec.buses = hosted_plugin_test::effectBuses();
            auto& probe = probes[d.name];
            if (probe == nullptr)
                probe = std::make_shared<FakePluginProbe>();
            return std::make_unique<FakePluginInstance> (spec, probe);
        };
        services.diagnostic = [this] (const juce::String& line)
        { lines.add (line); };
        services.showInstrumentPicker = [this] (const std::shared_ptr<const PluginPickerList>& list, const juce::String& selected,
                                                bool checking)
        {
            instrumentMenu = { list, selected, checking };
            shownInstrument = selected;
        };
        services.showSlotPicker = [this] (int slot, const std::shared_ptr<const PluginPickerList>& list,
                                          const juce::String& selected, bool checking, bool, int)
        {
            shownSlots[(size_t) slot] = selected;
            slotMenus[(size_t) slot] = { list, selected, checking };
        };
        services.openSlotEditor = [this] (int slot)
        { editorsOpened.add (slot); };
        selection = std::make_unique<CorvaneHostedPluginSelection> (known, &engine, std::move (services));
    }

    void render (int blocks)
    {
        float left[512] {}, right[512] {};
        float* outputs[] { left, right };
        for (int i = 0; i < blocks; ++i)
            engine.audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 2, 512, {});
    }

    juce::KnownPluginList known;
    AudioEngine engine { []
                         { return juce::File(); },
                         nullptr, [] (const juce::String&) {} };
    std::unique_ptr<CorvaneHostedPluginSelection> selection;
    juce::StringArray probed, refused, failing, lines;
    juce::Array<int> editorsOpened;
    int created = 0;
    std::map<juce::String, std::shared_ptr<FakePluginProbe>> probes;
    ShownMenu instrumentMenu;
    juce::String shownInstrument;
    std::array<juce::String, 8> shownSlots;
    std::array<ShownMenu, 8> slotMenus;
};

// A rebuilt selection whose probes are held: each start waits until the test gives
// its verdict.
struct BackgroundChecks
{
    struct Check
    {
        int target;
        juce::String name, purpose, state;
        std::function<void (bool)> done;
    };

    explicit BackgroundChecks (Rig& rigToUse) : rig (rigToUse)
    {
        CorvaneHostedPluginSelection::Services services;
        services.verifySafeToLoadInBackground = [this] (int target, const juce::PluginDescription& d, const juce::String& purpose,
                                                        const juce::String& state, std::function<void (bool)> done)
        { started.push_back ({ target, d.name, purpose, state, std::move (done) }); };
        services.cancelBackgroundProbe = [this] (int target)
        { cancelled.add (target); };
        services.createInstance = [&r = rig] (const juce::PluginDescription& d, double, int, juce::String&)
            -> std::unique_ptr<juce::AudioPluginInstance>
        {
            ++r.created;
            FakePluginSpec spec;
            spec.name = d.name;
            spec.instrument = d.isInstrument;
            if (! d.isInstrument)
                spec.buses = hosted_plugin_test::effectBuses();
            return std::make_unique<FakePluginInstance> (spec, std::make_shared<FakePluginProbe>());
        };
        services.diagnostic = [&r = rig] (const juce::String& line)
        { r.lines.add (line); };
        services.showInstrumentPicker = [&r = rig] (const std::shared_ptr<const PluginPickerList>& list, const juce::String& selected,
                                                    bool checking)
        {
            r.instrumentMenu = { list, selected, checking };
            r.shownInstrument = selected;
        };
        services.showSlotPicker = [&r = rig] (int slot, const std::shared_ptr<const PluginPickerList>& list,
                                              const juce::String& selected, bool checking, bool, int)
        {
            r.shownSlots[(size_t) slot] = selected;
            r.slotMenus[(size_t) slot] = { list, selected, checking };
        };
        services.openSlotEditor = [&r = rig] (int slot)
        { r.editorsOpened.add (slot); };
        rig.selection = std::make_unique<CorvaneHostedPluginSelection> (rig.known, &rig.engine, std::move (services));
    }

    Rig& rig;
    std::vector<Check> started;
    juce::Array<int> cancelled;
};

// A saved state of a fake plug-in: its level as text.
juce::String fakeState (const char* level)
{
    return juce::MemoryBlock (level, std::strlen (level)).toBase64Encoding();
}

} // namespace

// "None" first, then the plug-ins of the kind that are not blacklisted, by name
// ignoring case, each with its display name, identifier and vendor.
TEST (HostedPluginSelection, PickerMenusFromTheKnownList)
{
    juce::KnownPluginList known;
    for (const auto& type : { makeType ("zither", true, "Acme"), makeType ("Alto", true, ""), makeType ("Gain", false),
                              makeType ("broken", true), makeType ("Bass", true, "Acme") })
        known.addType (type);
    known.addToBlacklist ("/plugins/broken.vst3");

    const auto instruments = CorvaneHostedPluginSelection::buildPickerList (known, true);
    EXPECT_EQ (instruments.getNames(), juce::StringArray ({ "None", "Alto (VST)", "Bass (VST)", "zither (VST)" }));
    const juce::StringArray expectedIds { juce::String(), idOf ("Alto", true), idOf ("Bass", true), idOf ("zither", true) };
    EXPECT_EQ (instruments.getIds(), expectedIds);
    EXPECT_EQ (instruments.getVendors(), juce::StringArray ({ "", "", "Acme", "Acme" }));

    const auto effects = CorvaneHostedPluginSelection::buildPickerList (known, false);
    EXPECT_EQ (effects.getNames(), juce::StringArray ({ "None", "Gain (VST)" }));
}

// The order ignores case letter by letter: a shorter name before the longer one it
// begins, letters beyond ASCII after Z (their code points are higher), names equal but
// for case side by side; a blacklist longer than the list leaves only what
// it does not name.
TEST (HostedPluginSelection, PickerMenusOrderLikeACaseBlindComparison)
{
    juce::KnownPluginList known;
    const juce::String ebene (juce::CharPointer_UTF8 ("\xc3\xa9"
                                                      "b\xc3\xa8ne"));
    for (const auto& name : { ebene, juce::String ("zed"), juce::String ("Alto 2"), juce::String ("alto"), juce::String ("bass"),
                              juce::String ("Bass"), juce::String ("Cello"), juce::String ("cello solo"), juce::String ("Blocked") })
        known.addType (makeType (name, true));
    for (int i = 0; i < 2000; ++i)
        known.addToBlacklist ("/plugins/elsewhere " + juce::String (i) + ".vst3");
    known.addToBlacklist ("/plugins/Blocked.vst3");

    auto names = CorvaneHostedPluginSelection::buildPickerList (known, true).getNames();
    // Names equal but for case may come in either order.
    ASSERT_EQ (names.size(), 9);
    if (names[3] == "Bass (VST)")
        names.getReference (3).swapWith (names.getReference (4));
    juce::StringArray expected { "None", "alto (VST)", "Alto 2 (VST)", "bass (VST)", "Bass (VST)", "Cello (VST)", "cello solo (VST)",
                                 "zed (VST)" };
    expected.add (ebene + " (VST)");
    EXPECT_EQ (names, expected);
}

TEST (HostedPluginSelection, ChoosingProbesWithTheStateThenLoads)
{
    Rig rig;
    rig.known.addType (makeType ("Piano", true));
    rig.known.addType (makeType ("Gain", false));
    rig.known.addType (makeType ("Crashy", false));
    rig.refused.add ("Crashy");
    const auto piano = idOf ("Piano", true);
    const auto gain = idOf ("Gain", false);

    // The instrument: probed as the hosted instrument with the state it will get.
    rig.selection->setSelectedInstrumentId (piano);
    rig.selection->syncInstrument (true, "12.abc");
    EXPECT_EQ (rig.probed, juce::StringArray ({ "Piano | hosted instrument | 12.abc" }));
    EXPECT_EQ (rig.selection->getLoadedInstrumentId(), piano);
    EXPECT_TRUE (rig.engine.hasHostedInstrument());

    // The same choice again neither probes nor loads.
    EXPECT_FALSE (rig.selection->chooseInstrument (piano));
    rig.selection->syncInstrument (false, {});
    EXPECT_EQ (rig.created, 1);

    // Slots count from 1 for the user; the editor opens on a successful install.
    rig.selection->setSlotPlugin (2, gain, "5.state");
    EXPECT_EQ (rig.probed[1], "Gain | Creator processing slot 3 | 5.state");
    EXPECT_EQ (rig.selection->getLoadedSlotId (2), gain);
    EXPECT_EQ (rig.shownSlots[2], gain);
    EXPECT_NE (rig.engine.getProcessingRack().getSlot (2).plugin, nullptr);
    EXPECT_EQ (rig.editorsOpened, juce::Array<int> ({ 2 }));

    // A refused plug-in is not instantiated and the slot shows "None".
    rig.selection->setSlotPlugin (4, idOf ("Crashy", false), {});
    EXPECT_EQ (rig.created, 2);
    EXPECT_TRUE (rig.selection->getSlotId (4).isEmpty());
    EXPECT_TRUE (rig.shownSlots[4].isEmpty());
    EXPECT_EQ (rig.engine.getProcessingRack().getSlot (4).plugin, nullptr);

    // A plug-in that is not known: the slot is cleared and shows "None".
    rig.selection->setSlotPlugin (2, "VST3-Gone-1-2", {});
    EXPECT_EQ (rig.engine.getProcessingRack().getSlot (2).plugin, nullptr);
    EXPECT_TRUE (rig.shownSlots[2].isEmpty());
    EXPECT_TRUE (rig.lines.contains ("Creator processing plugin is no longer available: VST3-Gone-1-2"));

    // Slots outside 0..7 change nothing.
    const auto probesBefore = rig.probed.size();
    rig.selection->setSlotPlugin (8, gain, {});
    rig.selection->setSlotPlugin (-1, gain, {});
    EXPECT_EQ (rig.probed.size(), probesBefore);

    // A refused instrument unloads and the picker shows "None".
    rig.refused.add ("Piano");
    rig.selection->syncInstrument (true, {});
    EXPECT_TRUE (rig.selection->getSelectedInstrumentId().isEmpty());
    EXPECT_TRUE (rig.shownInstrument.isEmpty());
    EXPECT_FALSE (rig.engine.hasHostedInstrument());
}

TEST (HostedPluginSelection, AnInstrumentThatFailsToInstantiateIsUnloadedButStaysChosen)
{
    Rig rig;
    rig.known.addType (makeType ("Piano", true));
    rig.known.addType (makeType ("Organ", true));
    rig.failing.add ("Organ");

    rig.selection->setSelectedInstrumentId (idOf ("Piano", true));
    rig.selection->syncInstrument (true, {});
    ASSERT_TRUE (rig.engine.hasHostedInstrument());

    ASSERT_TRUE (rig.selection->chooseInstrument (idOf ("Organ", true)));
    rig.selection->syncInstrument (false, {});
    EXPECT_FALSE (rig.engine.hasHostedInstrument());
    EXPECT_TRUE (rig.selection->getLoadedInstrumentId().isEmpty());
    EXPECT_EQ (rig.selection->getSelectedInstrumentId(), idOf ("Organ", true));
    EXPECT_TRUE (rig.lines.contains ("Failed to load instrument plugin \"Organ\": It would not load."));
}

// While a thread renders blocks through the live instrument, the instrument is swapped
// twice: each retired instance is reset and released and then destroyed on this
// thread, never while it is inside processBlock.
TEST (HostedPluginSelectionThreaded, ASwapRetiresTheOldInstanceOffTheAudioThread)
{
    Rig rig;
    rig.known.addType (makeType ("First", true));
    rig.known.addType (makeType ("Second", true));
    rig.known.addType (makeType ("Third", true));

    rig.selection->setSelectedInstrumentId (idOf ("First", true));
    rig.selection->syncInstrument (true, {});

    audio_thread_allocation_check::AudioThreadRunner audio ([&rig]
                                                            { rig.render (1); });
    ASSERT_TRUE (audio.waitForBlocks (20));
    const auto first = rig.probes["First"];
    ASSERT_GT (first->processCalls.load(), 0);

    ASSERT_TRUE (rig.selection->chooseInstrument (idOf ("Second", true)));
    rig.selection->syncInstrument (false, {});
    ASSERT_TRUE (audio.waitForBlocks (20));

    ASSERT_TRUE (rig.selection->chooseInstrument (idOf ("Third", true)));
    rig.selection->syncInstrument (false, {});
    ASSERT_TRUE (audio.waitForBlocks (20));
    audio.stop();
    rig.engine.releaseRetiredHostedInstruments();

    for (const auto* name : { "First", "Second" })
    {
        SCOPED_TRACE (name);
        const auto& probe = *rig.probes[name];
        EXPECT_EQ (probe.destroyed.load(), 1);
        EXPECT_EQ (probe.destroyedOn, std::this_thread::get_id());
        EXPECT_GE (probe.resets.load(), 1);
        EXPECT_GE (probe.releases.load(), 1);
        EXPECT_EQ (probe.violations.load(), 0);
    }
    EXPECT_GT (rig.probes["Third"]->processCalls.load(), 0);
    EXPECT_EQ (rig.probes["Third"]->destroyed.load(), 0);
}

// The picker's choice probed in the background: the old instrument plays on and the
// picker shows the choice as being checked until the verdict, which loads it once; a
// later choice cancels the probe in hand, whose late verdict changes nothing; a refusal
// turns the picker to "None".
TEST (HostedPluginSelection, AChoiceCheckedInTheBackgroundLoadsOnceItsLatestVerdictComes)
{
    Rig rig;
    for (const auto* name : { "Organ", "Piano", "Strings" })
        rig.known.addType (makeType (name, true));
    const auto organ = idOf ("Organ", true);
    const auto piano = idOf ("Piano", true);
    const auto strings = idOf ("Strings", true);

    // Held verdicts, given by the test, for a rebuilt selection.
    std::vector<std::pair<juce::String, std::function<void (bool)>>> pending;
    int cancels = 0;
    int loadedCalls = 0;
    {
        CorvaneHostedPluginSelection::Services services;
        services.verifySafeToLoadInBackground = [&] (int target, const juce::PluginDescription& d, const juce::String& purpose,
                                                     const juce::String&, std::function<void (bool)> done)
        {
            EXPECT_EQ (target, CorvaneHostedPluginSelection::instrumentProbe);
            EXPECT_EQ (purpose, "hosted instrument");
            pending.emplace_back (d.name, std::move (done));
        };
        services.cancelBackgroundProbe = [&] (int target)
        {
            EXPECT_EQ (target, CorvaneHostedPluginSelection::instrumentProbe);
            ++cancels;
        };
        services.createInstance = [&rig] (const juce::PluginDescription& d, double, int, juce::String&)
            -> std::unique_ptr<juce::AudioPluginInstance>
        {
            ++rig.created;
            FakePluginSpec spec;
            spec.name = d.name;
            spec.instrument = true;
            return std::make_unique<FakePluginInstance> (spec, std::make_shared<FakePluginProbe>());
        };
        services.diagnostic = [&rig] (const juce::String& line)
        { rig.lines.add (line); };
        services.showInstrumentPicker = [&rig] (const std::shared_ptr<const PluginPickerList>& list, const juce::String& selected,
                                                bool checking)
        {
            rig.instrumentMenu = { list, selected, checking };
            rig.shownInstrument = selected;
        };
        rig.selection = std::make_unique<CorvaneHostedPluginSelection> (rig.known, &rig.engine, std::move (services));
    }
    const auto shownName = [&rig] (const juce::String& id)
    { return rig.instrumentMenu.nameOf (id); };
    const auto loaded = [&]
    { ++loadedCalls; };

    // Organ passes and loads.
    ASSERT_TRUE (rig.selection->chooseInstrument (organ));
    rig.selection->syncChosenInstrument (loaded);
    ASSERT_EQ (pending.size(), 1u);
    EXPECT_EQ (rig.created, 0);
    EXPECT_EQ (rig.shownInstrument, organ);
    EXPECT_EQ (shownName (organ), "Checking Organ (VST)...");
    pending[0].second (true);
    EXPECT_EQ (rig.selection->getLoadedInstrumentId(), organ);
    EXPECT_EQ (shownName (organ), "Organ (VST)");
    EXPECT_EQ (rig.created, 1);
    EXPECT_EQ (loadedCalls, 1);

    // Piano, then Strings while Piano is checked: Organ plays on meanwhile, Piano's
    // probe is cancelled and its late verdict loads nothing.
    ASSERT_TRUE (rig.selection->chooseInstrument (piano));
    rig.selection->syncChosenInstrument (loaded);
    ASSERT_TRUE (rig.selection->chooseInstrument (strings));
    rig.selection->syncChosenInstrument (loaded);
    ASSERT_EQ (pending.size(), 3u);
    EXPECT_EQ (cancels, 1);
    EXPECT_EQ (rig.selection->getLoadedInstrumentId(), organ);
    EXPECT_TRUE (rig.engine.hasHostedInstrument());
    EXPECT_EQ (shownName (strings), "Checking Strings (VST)...");
    EXPECT_EQ (shownName (piano), "Piano (VST)");

    // A sync that finds the choice being checked leaves its probe alone.
    rig.selection->syncInstrument (false, {});
    EXPECT_EQ (cancels, 1);

    pending[1].second (true);
    EXPECT_EQ (rig.selection->getLoadedInstrumentId(), organ);
    EXPECT_EQ (rig.created, 1);
    pending[2].second (true);
    EXPECT_EQ (rig.selection->getLoadedInstrumentId(), strings);
    EXPECT_EQ (rig.created, 2);
    EXPECT_EQ (loadedCalls, 2);

    // A refusal: nothing is instantiated, and Strings, still in the engine, is the
    // choice again.
    ASSERT_TRUE (rig.selection->chooseInstrument (piano));
    rig.selection->syncChosenInstrument (loaded);
    ASSERT_EQ (pending.size(), 4u);
    pending[3].second (false);
    EXPECT_EQ (rig.created, 2);
    EXPECT_EQ (rig.selection->getSelectedInstrumentId(), strings);
    EXPECT_EQ (rig.selection->getLoadedInstrumentId(), strings);
    EXPECT_EQ (shownName (strings), "Strings (VST)");
    EXPECT_TRUE (rig.engine.hasHostedInstrument());

    // "None" chosen during a check cancels it; a verdict after the selection has gone
    // is dropped too.
    ASSERT_TRUE (rig.selection->chooseInstrument (organ));
    rig.selection->syncChosenInstrument (loaded);
    ASSERT_TRUE (rig.selection->chooseInstrument ({}));
    rig.selection->syncChosenInstrument (loaded);
    EXPECT_EQ (cancels, 2);
    ASSERT_TRUE (rig.selection->chooseInstrument (piano));
    rig.selection->syncChosenInstrument (loaded);
    rig.selection.reset();
    pending[4].second (true);
    pending[5].second (true);
    EXPECT_EQ (rig.created, 2);
    EXPECT_EQ (loadedCalls, 2);
}

// Effects checked in the background: each slot's picker shows its choice as being
// checked while the slot keeps what it holds; checks of different slots run side by
// side; a later choice for a slot cancels its check, whose verdict then changes
// nothing; a pass installs the plug-in with its state and opens its editor, a refusal
// empties the slot; a new project drops every verdict still to come.
TEST (HostedPluginSelection, SlotsCheckedInTheBackgroundTakeOnlyTheirLatestVerdict)
{
    Rig rig;
    for (const auto* name : { "Chorus", "Delay", "Gain" })
        rig.known.addType (makeType (name, false));
    BackgroundChecks checks (rig);
    auto& selection = *rig.selection;
    const auto chorus = idOf ("Chorus", false);
    const auto delay = idOf ("Delay", false);
    const auto gain = idOf ("Gain", false);
    const auto shownName = [&rig] (int slot, const juce::String& id)
    { return rig.slotMenus[(size_t) slot].nameOf (id); };

    // Slot 1 (the user's "slot 2") checks Gain with a state: nothing is made until the
    // verdict, the picker marks the choice, a save meanwhile keeps the given state.
    selection.setSlotPlugin (1, gain, fakeState ("0.25"));
    ASSERT_EQ (checks.started.size(), 1u);
    EXPECT_EQ (checks.started[0].target, 1);
    EXPECT_EQ (checks.started[0].purpose, "Creator processing slot 2");
    EXPECT_EQ (checks.started[0].state, fakeState ("0.25"));
    EXPECT_EQ (rig.created, 0);
    EXPECT_EQ (selection.getCheckingSlotId (1), gain);
    EXPECT_EQ (rig.shownSlots[1], gain);
    EXPECT_EQ (shownName (1, gain), "Checking Gain (VST)...");
    EXPECT_EQ (shownName (0, gain), "Gain (VST)");
    EXPECT_EQ (selection.captureSlotState (1), fakeState ("0.25"));

    // Slot 4 checks Chorus beside it; choosing the same again leaves the check alone.
    selection.setSlotPlugin (4, chorus, {});
    selection.setSlotPlugin (1, gain, {});
    ASSERT_EQ (checks.started.size(), 2u);
    EXPECT_TRUE (checks.cancelled.isEmpty());

    // Slot 1's pass installs Gain with its state and opens its editor.
    checks.started[0].done (true);
    EXPECT_EQ (selection.getLoadedSlotId (1), gain);
    EXPECT_TRUE (selection.getCheckingSlotId (1).isEmpty());
    EXPECT_EQ (shownName (1, gain), "Gain (VST)");
    EXPECT_EQ (selection.captureSlotState (1), fakeState ("0.25"));
    EXPECT_EQ (rig.editorsOpened, juce::Array<int> ({ 1 }));
    EXPECT_EQ (shownName (4, chorus), "Checking Chorus (VST)...");

    // Delay for slot 1, then Chorus while Delay is checked: Gain plays on meanwhile;
    // Delay's check is cancelled and its late pass installs nothing.
    selection.setSlotPlugin (1, delay, {});
    selection.setSlotPlugin (1, chorus, {});
    ASSERT_EQ (checks.started.size(), 4u);
    EXPECT_EQ (checks.cancelled, juce::Array<int> ({ 1 }));
    EXPECT_EQ (selection.getLoadedSlotId (1), gain);
    EXPECT_NE (rig.engine.getProcessingRack().getSlot (1).plugin, nullptr);
    checks.started[2].done (true);
    EXPECT_EQ (selection.getLoadedSlotId (1), gain);
    EXPECT_EQ (rig.created, 1);

    // Chorus is refused in slot 1: the slot is emptied and shows "None"; in slot 4 it
    // passes.
    checks.started[3].done (false);
    EXPECT_TRUE (selection.getSlotId (1).isEmpty());
    EXPECT_TRUE (rig.shownSlots[1].isEmpty());
    EXPECT_EQ (rig.engine.getProcessingRack().getSlot (1).plugin, nullptr);
    checks.started[1].done (true);
    EXPECT_EQ (selection.getLoadedSlotId (4), chorus);
    EXPECT_EQ (rig.created, 2);

    // A new project while two slots are checked: both checks are cancelled and their
    // verdicts change nothing.
    selection.setSlotPlugin (0, gain, {});
    selection.setSlotPlugin (7, delay, {});
    ASSERT_EQ (checks.started.size(), 6u);
    selection.clearAll();
    EXPECT_EQ (checks.cancelled, juce::Array<int> ({ 1, 0, 7 }));
    checks.started[4].done (true);
    checks.started[5].done (true);
    EXPECT_EQ (rig.created, 2);
    for (int slot = 0; slot < CorvaneHostedPluginSelection::numSlots; ++slot)
        EXPECT_EQ (rig.engine.getProcessingRack().getSlot (slot).plugin, nullptr) << slot;

    // A verdict after the end of the selection is dropped.
    selection.setSlotPlugin (2, gain, {});
    rig.selection.reset();
    checks.started.back().done (true);
    EXPECT_EQ (rig.created, 2);
}

// A project's instrument (a forced sync with its state) is checked in the background
// too: until the verdict a save keeps the project's state, even while the engine still
// holds the same plug-in with the state of the project before; a project opened again
// meanwhile cancels the check, and only its own verdict loads, with its own state.
TEST (HostedPluginSelection, AProjectsInstrumentIsCheckedInTheBackgroundAndAReopenedProjectDropsTheOldVerdict)
{
    Rig rig;
    rig.known.addType (makeType ("Piano", true));
    BackgroundChecks checks (rig);
    auto& selection = *rig.selection;
    const auto piano = idOf ("Piano", true);

    selection.setSelectedInstrumentId (piano);
    selection.syncInstrument (true, fakeState ("0.5"));
    ASSERT_EQ (checks.started.size(), 1u);
    EXPECT_EQ (checks.started[0].target, CorvaneHostedPluginSelection::instrumentProbe);
    EXPECT_EQ (checks.started[0].state, fakeState ("0.5"));
    EXPECT_EQ (selection.getCheckingInstrumentId(), piano);
    checks.started[0].done (true);
    ASSERT_EQ (selection.getLoadedInstrumentId(), piano);
    EXPECT_EQ (selection.captureInstrumentState(), fakeState ("0.5"));

    // The project opened again with another state, then once more with a third.
    selection.syncInstrument (true, fakeState ("0.75"));
    EXPECT_EQ (selection.captureInstrumentState(), fakeState ("0.75"));
    selection.syncInstrument (true, fakeState ("0.125"));
    ASSERT_EQ (checks.started.size(), 3u);
    EXPECT_EQ (checks.cancelled, juce::Array<int> ({ CorvaneHostedPluginSelection::instrumentProbe }));
    EXPECT_EQ (selection.captureInstrumentState(), fakeState ("0.125"));

    // A scan's sync finds the selection being checked and leaves it alone.
    selection.syncInstrument (false, {});
    EXPECT_EQ (checks.started.size(), 3u);

    checks.started[1].done (true);
    EXPECT_EQ (rig.created, 1);
    checks.started[2].done (true);
    EXPECT_EQ (rig.created, 2);
    EXPECT_EQ (selection.getLoadedInstrumentId(), piano);
    EXPECT_TRUE (selection.getCheckingInstrumentId().isEmpty());
    EXPECT_EQ (selection.captureInstrumentState(), fakeState ("0.125"));

    // A new project while the instrument is checked: the verdict is dropped.
    selection.syncInstrument (true, fakeState ("0.5"));
    selection.clearAll();
    checks.started.back().done (true);
    EXPECT_EQ (rig.created, 2);
    EXPECT_FALSE (rig.engine.hasHostedInstrument());

    // A project's instrument that is not installed stays chosen; the sync after a scan
    // that found it checks it in the background as well.
    const auto organ = idOf ("Organ", true);
    selection.setSelectedInstrumentId (organ);
    selection.syncInstrument (true, fakeState ("0.5"));
    EXPECT_TRUE (rig.lines.contains ("Instrument plugin is no longer available: " + organ));
    const auto before = checks.started.size();
    rig.known.addType (makeType ("Organ", true));
    selection.syncInstrument (false, {});
    ASSERT_EQ (checks.started.size(), before + 1);
    EXPECT_EQ (checks.started.back().name, "Organ");
    EXPECT_EQ (checks.started.back().state, fakeState ("0.5"));
    EXPECT_FALSE (rig.engine.hasHostedInstrument());
    checks.started.back().done (true);
    EXPECT_EQ (selection.getLoadedInstrumentId(), organ);
}

// A choice refused by its check gives way to the instrument the engine still holds,
// with the state that instance has then (not the one it was loaded with), and
// Create and the keyboard learn the name of what is being checked meanwhile; a
// project's instrument that is refused leaves no instrument, as the project named
// none that loads.
TEST (HostedPluginSelection, ARefusedChoiceKeepsTheLoadedInstrumentAndItsState)
{
    Rig rig;
    for (const auto* name : { "Organ", "Hangs" })
        rig.known.addType (makeType (name, true));
    rig.known.addType (makeType ("Delay", false));
    BackgroundChecks checks (rig);
    auto& selection = *rig.selection;
    const auto organ = idOf ("Organ", true);
    const auto hangs = idOf ("Hangs", true);
    EXPECT_TRUE (selection.nameBeingChecked (true).isEmpty());

    selection.setSelectedInstrumentId (organ);
    selection.syncInstrument (true, fakeState ("0.5"));
    EXPECT_EQ (selection.nameBeingChecked (true), "Organ");
    EXPECT_TRUE (selection.nameBeingChecked (false).isEmpty());
    checks.started.back().done (true);
    ASSERT_EQ (selection.getLoadedInstrumentId(), organ);
    EXPECT_TRUE (selection.nameBeingChecked (true).isEmpty());

    // The user turns Organ's level to 0.25 in its editor.
    {
        const auto instance = rig.engine.getHostedInstrument();
        ASSERT_NE (instance, nullptr);
        const juce::String level ("0.25");
        instance->setStateInformation (level.toRawUTF8(), (int) level.getNumBytesAsUTF8());
    }

    // Hangs chosen: counted as being checked from the choice on, before its check starts.
    ASSERT_TRUE (selection.chooseInstrument (hangs));
    EXPECT_EQ (selection.nameBeingChecked (true), "Hangs");
    selection.syncChosenInstrument (nullptr);
    EXPECT_EQ (selection.nameBeingChecked (true), "Hangs");
    EXPECT_TRUE (selection.nameBeingChecked (false).isEmpty());
    EXPECT_EQ (rig.instrumentMenu.nameOf (hangs), "Checking Hangs (VST)...");

    // Refused: Organ is the choice again, loaded once, with the level it had.
    checks.started.back().done (false);
    EXPECT_EQ (selection.getSelectedInstrumentId(), organ);
    EXPECT_EQ (selection.getLoadedInstrumentId(), organ);
    EXPECT_EQ (rig.shownInstrument, organ);
    EXPECT_EQ (rig.instrumentMenu.nameOf (organ), "Organ (VST)");
    EXPECT_EQ (rig.created, 1);
    EXPECT_EQ (selection.captureInstrumentState(), fakeState ("0.25"));
    EXPECT_TRUE (selection.nameBeingChecked (true).isEmpty());

    // A later forced sync (a project saved and opened again) keeps that level.
    selection.syncInstrument (true, {});
    checks.started.back().done (true);
    EXPECT_EQ (rig.created, 2);
    EXPECT_EQ (selection.captureInstrumentState(), fakeState ("0.25"));

    // A slot being checked counts for what renders through the slots, with or without
    // the instrument; its verdict ends that.
    selection.setSlotPlugin (2, idOf ("Delay", false), {});
    EXPECT_EQ (selection.nameBeingChecked (false), "Delay");
    EXPECT_EQ (selection.nameBeingChecked (true), "Delay");
    checks.started.back().done (true);
    EXPECT_TRUE (selection.nameBeingChecked (true).isEmpty());

    // A project's instrument that is refused: nothing is kept.
    selection.setSelectedInstrumentId (hangs);
    selection.syncInstrument (true, fakeState ("0.5"));
    checks.started.back().done (false);
    EXPECT_TRUE (selection.getSelectedInstrumentId().isEmpty());
    EXPECT_TRUE (selection.getLoadedInstrumentId().isEmpty());
    EXPECT_FALSE (rig.engine.hasHostedInstrument());
}
