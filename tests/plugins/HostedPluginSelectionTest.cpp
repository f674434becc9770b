// The Creator's plug-in choices without a window: the pickers' menus from the known
// list, the rules of choosing, probing and loading, and the swap of an instrument
// while the audio thread renders, whose old instance must be reset, released and
// destroyed on the message thread only after the audio thread has let go of it.

#include "audio/AudioEngine.h"
#include "audio/FakePluginInstance.h"
#include "plugins/MainComponentHostedPlugins.h"
#include "support/AudioThreadRunner.h"

#include <gtest/gtest.h>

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
struct Rig
{
    Rig()
    {
        engine.audioDeviceAboutToStart (nullptr);
        engine.setHostedInstrumentLive (true);

        CorvaneHostedPluginSelection::Services services;
        services.verifySafeToLoad = [this] (const juce::PluginDescription& d, const juce::String& purpose, const juce::String& state)
        {
            probed.add (d.name + " | " + purpose + " | " + state);
            return ! refused.contains (d.name);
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
        services.showInstrumentPicker = [this] (const CorvaneHostedPluginSelection::PickerList& list, const juce::String& selected)
        {
            instrumentMenu = list;
            shownInstrument = selected;
        };
        services.showSlotPicker = [this] (int slot, const CorvaneHostedPluginSelection::PickerList&, const juce::String& selected,
                                          bool, int)
        { shownSlots[(size_t) slot] = selected; };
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
    CorvaneHostedPluginSelection::PickerList instrumentMenu;
    juce::String shownInstrument;
    std::array<juce::String, 8> shownSlots;
};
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
    EXPECT_EQ (instruments.names, juce::StringArray ({ "None", "Alto (VST)", "Bass (VST)", "zither (VST)" }));
    const juce::StringArray expectedIds { juce::String(), idOf ("Alto", true), idOf ("Bass", true), idOf ("zither", true) };
    EXPECT_EQ (instruments.ids, expectedIds);
    EXPECT_EQ (instruments.vendors, juce::StringArray ({ "", "", "Acme", "Acme" }));

    const auto effects = CorvaneHostedPluginSelection::buildPickerList (known, false);
    EXPECT_EQ (effects.names, juce::StringArray ({ "None", "Gain (VST)" }));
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

    auto names = CorvaneHostedPluginSelection::buildPickerList (known, true).names;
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

    // Held verdicts, given by the test; a rebuilt selection takes the background probe.
    std::vector<std::pair<juce::String, std::function<void (bool)>>> pending;
    int cancels = 0;
    int loadedCalls = 0;
    {
        CorvaneHostedPluginSelection::Services services;
        services.verifySafeToLoad = [] (const juce::PluginDescription&, const juce::String&, const juce::String&)
        {
            ADD_FAILURE() << "the choice was probed on the calling thread";
            return false;
        };
        services.verifySafeToLoadInBackground = [&] (const juce::PluginDescription& d, const juce::String& purpose,
                                                     const juce::String&, std::function<void (bool)> done)
        {
            EXPECT_EQ (purpose, "hosted instrument");
            pending.emplace_back (d.name, std::move (done));
        };
        services.cancelBackgroundProbe = [&]
        { ++cancels; };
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
        services.showInstrumentPicker = [&rig] (const CorvaneHostedPluginSelection::PickerList& list, const juce::String& selected)
        {
            rig.instrumentMenu = list;
            rig.shownInstrument = selected;
        };
        rig.selection = std::make_unique<CorvaneHostedPluginSelection> (rig.known, &rig.engine, std::move (services));
    }
    const auto shownName = [&rig] (const juce::String& id)
    { return rig.instrumentMenu.names[rig.instrumentMenu.ids.indexOf (id)]; };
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

    // A refusal: nothing is instantiated, the instrument is unloaded and the picker
    // shows "None".
    ASSERT_TRUE (rig.selection->chooseInstrument (piano));
    rig.selection->syncChosenInstrument (loaded);
    ASSERT_EQ (pending.size(), 4u);
    pending[3].second (false);
    EXPECT_EQ (rig.created, 2);
    EXPECT_TRUE (rig.selection->getSelectedInstrumentId().isEmpty());
    EXPECT_TRUE (rig.shownInstrument.isEmpty());
    EXPECT_FALSE (rig.engine.hasHostedInstrument());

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
