#pragma once

#include "plugins/PluginPickerList.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class HostedPluginHost;

// The Creator's plug-in choices turned into plug-in instances in the audio engine: the
// hosted instrument and the eight processing slots. For each it keeps what the picker
// shows (selected) and what the engine holds (loaded); it fills the pickers from the
// known-plug-in list, has every plug-in probed in a separate process (with the state
// that will be applied) before it is instantiated here, applies the saved state and
// swaps the instance into the engine, which retires the old one off the audio thread.
// The project's saved states are read from the live instances.
//
// What reaches the user interface (pickers, editor windows, the probe's prompt) goes
// through Services, so the choices can be driven without a window. Message thread only.
class CorvaneHostedPluginSelection
{
public:
    static constexpr int numSlots = 8;

    // One picker's menu, shared by the pickers that show it.
    using PickerList = PluginPickerList;

    // The known plug-ins of one kind whose file or identifier is not on the blacklist,
    // sorted by name ignoring case, as a picker list.
    static PickerList buildPickerList (const juce::KnownPluginList& known, bool instruments)
    {
        return PluginPickerList::fromKnownList (known, instruments);
    }

    // The first known type of the kind whose identifier string equals id exactly.
    static std::optional<juce::PluginDescription> findType (const juce::KnownPluginList& known, const juce::String& id,
                                                            bool instrument);

    struct Services
    {
        // The load probe, away from the message thread, for every load: starts the
        // check of `target` (instrumentProbe, or a processing slot 0..7) and calls
        // `done` on the message thread with the verdict (true: the plug-in may be loaded
        // with that state), unless cancelBackgroundProbe for the same target or a later
        // start for it comes first; a verdict may also come at once, from within the
        // call. Checks of different targets run side by side. Without it nothing is
        // loaded.
        std::function<void (int target, const juce::PluginDescription&, const juce::String& purpose,
                            const juce::String& savedStateBase64, std::function<void (bool passed)> done)>
            verifySafeToLoadInBackground;
        std::function<void (int target)> cancelBackgroundProbe;
        // Makes an instance; by default through a VST3 format manager.
        std::function<std::unique_ptr<juce::AudioPluginInstance> (const juce::PluginDescription&, double sampleRate,
                                                                  int blockSize, juce::String& error)>
            createInstance;
        // One diagnostic line without its line feed; standard error when unset.
        std::function<void (const juce::String&)> diagnostic;
        // The pickers' new menus and selections; `checking`: the selection is being
        // checked by a probe in the background, and is shown as such (PluginPickerList::checkingText).
        std::function<void (const std::shared_ptr<const PickerList>&, const juce::String& selectedId, bool checking)>
            showInstrumentPicker;
        std::function<void (int slot, const std::shared_ptr<const PickerList>&, const juce::String& selectedId, bool checking,
                            bool bypassed, int latencySamples)>
            showSlotPicker;
        // Editor windows: the instrument's and the one processing-slot window.
        std::function<void()> closeInstrumentEditor;
        std::function<void()> closeSlotEditor;
        std::function<void (int slot)> openSlotEditor;
        // A number that changes whenever the known list (types or blacklist) may have
        // changed: the picker lists are built once for each, not at every refresh (a
        // list of thousands of plug-ins is copied and sorted for each). Without it they
        // are built at every refresh.
        std::function<juce::uint64()> knownListVersion;
        // The picker lists of the known list as it stands, made where the list changed
        // (the catalogue makes them on the thread that changed it), so that no refresh
        // builds them here; when it gives none the lists are built here once for each
        // knownListVersion.
        std::function<std::shared_ptr<const PluginPickerLists>()> pickerLists;
    };

    CorvaneHostedPluginSelection (const juce::KnownPluginList& knownPlugins, HostedPluginHost* engine, Services services);
    ~CorvaneHostedPluginSelection();

    void refreshInstrumentPicker();
    void refreshProcessingPickers();

    // The instrument picker's choice: only the selection changes here (the editor is
    // closed when it does); syncInstrument loads it. False when the choice was already
    // the selection.
    bool chooseInstrument (const juce::String& id);
    // Brings the engine in line with the selection: without force nothing happens when
    // the selection is loaded already and no state is given, or while the selection is
    // being checked by a probe in the background. A probe in hand is superseded
    // otherwise. The load completes once the probe's verdict comes, as for
    // syncChosenInstrument (without its `loaded`).
    void syncInstrument (bool force, const juce::String& savedStateBase64);

    // The picker's choice brought into the engine as syncInstrument (false, {}) does,
    // with the probe away from the message thread: until its verdict the old instrument
    // plays on and the picker shows the choice as being checked
    // (PluginPickerList::checkingText); the load then completes once, here on the
    // message thread, and `loaded` runs after a load that succeeded. A refusal gives the
    // selection back to the instrument the engine still holds, with the state it has
    // then (None when it holds none). A later choice, a sync or clearAll supersedes the
    // probe: it is cancelled and its verdict dropped; a verdict that comes after the end
    // of this object is dropped too.
    void syncChosenInstrument (std::function<void()> loaded);

    // The selection whose probe runs in the background; empty when none does.
    const juce::String& getCheckingInstrumentId() const noexcept { return checkingInstrumentId; }

    // The slot's choice whose probe runs in the background; empty when none does.
    const juce::String& getCheckingSlotId (int slot) const { return slotChecks[(size_t) juce::jlimit (0, numSlots - 1, slot)].id; }

    // The name of a plug-in whose load check runs in the background: the instrument's
    // when `withInstrument` and it is being checked (or chosen over the loaded one and
    // about to be), else that of the first processing slot being checked; empty when
    // none is. What renders through the instrument and the slots waits for these checks.
    juce::String nameBeingChecked (bool withInstrument) const;

    // The target of the instrument's background probe; the slots are 0..7.
    static constexpr int instrumentProbe = -1;

    // A slot's choice with a saved state (empty for none); slots outside 0..7 are ignored.
    // The slot's picker shows the choice as being checked and the slot keeps what it
    // holds until the probe's verdict, which installs the plug-in (and opens its
    // editor) or empties the slot; another choice for the slot, clearAll or
    // the end of this object supersedes the check and drops its verdict.
    void setSlotPlugin (int slot, const juce::String& id, const juce::String& savedStateBase64);
    void setSlotBypassed (int slot, bool bypassed);

    // A new project: closes the editors, unloads the instrument, empties every slot.
    void clearAll();

    // The saved states for a project: the live instance's state while the selection is
    // loaded, else the state the selection was last given (a plug-in that is missing
    // here keeps its state through a save).
    juce::String captureInstrumentState() const;
    juce::String captureSlotState (int slot) const;

    const juce::String& getSelectedInstrumentId() const noexcept { return selectedInstrumentId; }
    const juce::String& getLoadedInstrumentId() const noexcept { return loadedInstrumentId; }
    void setSelectedInstrumentId (const juce::String& id) { selectedInstrumentId = id; }
    const juce::String& getSlotId (int slot) const { return slotIds[(size_t) juce::jlimit (0, numSlots - 1, slot)]; }
    const juce::String& getLoadedSlotId (int slot) const { return loadedSlotIds[(size_t) juce::jlimit (0, numSlots - 1, slot)]; }
    bool isSlotBypassed (int slot) const { return slotBypassed[(size_t) juce::jlimit (0, numSlots - 1, slot)]; }
    int getSlotLatency (int slot) const { return slotLatency[(size_t) juce::jlimit (0, numSlots - 1, slot)]; }

    static constexpr double fallbackSampleRate = 44100.0;
    static constexpr int fallbackBlockSize = 512;

private:
    void say (const juce::String& line) const;
    double sampleRate() const;
    int blockSize() const;
    void clearSlot (int slot);
    // The first part of a sync: the cases that need no probe are dealt with here; the
    // type to probe and load otherwise.
    std::optional<juce::PluginDescription> instrumentToLoad (bool force, const juce::String& savedStateBase64);
    // The last part: the probe's verdict applied; true when the instrument was loaded.
    // A refusal keeps the instrument the engine holds when `keepLoadedOnRefusal`.
    bool finishInstrumentLoad (const juce::PluginDescription& type, bool passed, bool keepLoadedOnRefusal);
    // Starts the background probe of the selection (`type`); `loaded` and
    // `keepLoadedOnRefusal` (a picker's choice) as for syncChosenInstrument.
    void checkInstrumentInBackground (const juce::PluginDescription& type, std::function<void()> loaded, bool keepLoadedOnRefusal);
    // A refused choice gives way to the instrument the engine holds, with its state
    // now; false when the engine holds none.
    bool keepLoadedInstrument();
    // Cancels the background probe in hand, if any; its verdict is dropped.
    void supersedeProbe();
    void supersedeSlotProbe (int slot);
    // A slot's verdict applied to its choice `type` with `state`.
    void finishSlotLoad (int slot, const juce::PluginDescription& type, const juce::String& state, bool passed);
    static juce::String stateOf (juce::AudioPluginInstance& instance);
    // The picker list of the kind: the one the services give, else built anew only when
    // the known list's version changed (or at every call without a version).
    std::shared_ptr<const PickerList> pickerList (bool instruments);

    struct CachedPickerList
    {
        std::optional<juce::uint64> version;
        std::shared_ptr<const PickerList> list;
    };

    const juce::KnownPluginList& known;
    HostedPluginHost* engine = nullptr;
    Services services;
    juce::AudioPluginFormatManager formats;

    juce::String selectedInstrumentId, loadedInstrumentId, instrumentState;
    std::array<juce::String, numSlots> slotIds, loadedSlotIds, slotStates;
    std::array<bool, numSlots> slotBypassed {};
    std::array<int, numSlots> slotLatency {};
    CachedPickerList instrumentList, effectList;

    // The background probe in hand: the selection it checks and its number, which a
    // verdict must still match; the life token lets a late verdict see this object gone.
    juce::String checkingInstrumentId;
    juce::uint64 probeNumber = 0;
    // The same for each processing slot.
    struct SlotCheck
    {
        juce::String id;
        juce::uint64 number = 0;
    };
    std::array<SlotCheck, numSlots> slotChecks;
    std::shared_ptr<int> lifetime = std::make_shared<int> (0);

    JUCE_DECLARE_NON_COPYABLE (CorvaneHostedPluginSelection)
};
