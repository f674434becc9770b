/*
 * Keeps the chosen instrument and the chosen plug-in of each processing slot, and brings the audio
 * engine into line with them. A choice is recorded as an id, looked up in the known list and
 * handed to a background probe; an instance is created and given to the engine only after a
 * passing verdict. Selected, checking and loaded ids are held apart, because the engine can still
 * run the old plug-in while the new one is being checked. Starting or superseding a check raises
 * its number, so a late verdict no longer matches and is dropped. The picker refreshes also drop
 * choices that the lists no longer offer, which the load paths rely on.
 */
#include "plugins/MainComponentHostedPlugins.h"

#include "audio/HostedPluginHost.h"
#include "audio/CorvaneHostedInstrumentPluginSupport.h"

#include <algorithm>
#include <iostream>

namespace
{
// Slots count from 0 in the code and from 1 in text: slot 0 gives "Creator processing slot 1".
juce::String slotPurpose (int slot)
{
    return "Creator processing slot " + juce::String (slot + 1);
}

// Must come before the cast to size_t: -1 would turn into a huge index into the slot arrays.
bool validSlot (int slot)
{
    return slot >= 0 && slot < CorvaneHostedPluginSelection::numSlots;
}
} // namespace

// Returns a copy, so the result stays valid when the known list changes during a probe. The
// instrument flag must match as well as the id: an effect's id looked up as an instrument finds
// nothing.
std::optional<juce::PluginDescription> CorvaneHostedPluginSelection::findType (const juce::KnownPluginList& knownList,
                                                                               const juce::String& id, bool instrument)
{
    for (const auto& type : knownList.getTypes())
        if (type.isInstrument == instrument && type.createIdentifierString() == id)
            return type;
    return std::nullopt;
}

CorvaneHostedPluginSelection::CorvaneHostedPluginSelection (const juce::KnownPluginList& knownPlugins, HostedPluginHost* audioEngine,
                                                            Services s)
    : known (knownPlugins), engine (audioEngine), services (std::move (s))
{
    formats.addFormat (new juce::VST3PluginFormat());

    // A creator passed in by the caller wins. After this line createInstance is set in either
    // case, which is why the load functions call it without a null check.
    if (services.createInstance == nullptr)
        services.createInstance = [this] (const juce::PluginDescription& description, double rate, int block, juce::String& error)
        { return formats.createPluginInstance (description, rate, block, error); };
}

// Destroying `lifetime` expires the weak pointers held by pending verdicts, which then return
// before they touch a member.
CorvaneHostedPluginSelection::~CorvaneHostedPluginSelection() = default;

void CorvaneHostedPluginSelection::say (const juce::String& line) const
{
    if (services.diagnostic != nullptr)
        services.diagnostic (line);
    else
        std::cerr << line << std::endl;
}

double CorvaneHostedPluginSelection::sampleRate() const
{
    const double rate = engine != nullptr ? engine->getLastKnownSampleRate() : 0.0;
    // An engine that has not yet reported a rate counts like no engine: 0.0 gives the fallback,
    // 44100.0 is passed on.
    return rate > 0.0 ? rate : fallbackSampleRate;
}

int CorvaneHostedPluginSelection::blockSize() const
{
    const int block = engine != nullptr ? engine->getLastKnownBlockSize() : 0;
    return block >= 1 ? block : fallbackBlockSize;
}

// Lists supplied by the service take precedence; the local cache serves when there is no such
// service or it returns null.
std::shared_ptr<const CorvaneHostedPluginSelection::PickerList> CorvaneHostedPluginSelection::pickerList (bool instruments)
{
    if (services.pickerLists != nullptr)
        if (const auto lists = services.pickerLists())
            return instruments ? lists->instruments : lists->effects;

    auto& cached = instruments ? instrumentList : effectList;
    const std::optional<juce::uint64> version = services.knownListVersion != nullptr
                                                    ? std::optional<juce::uint64> (services.knownListVersion())
                                                    : std::nullopt;
    // Without a version service a change of the known list can't be noticed, so the list is
    // rebuilt on each call. With one, a list cached at version 7 is reused until the service
    // reports another number. Rebuilding replaces the pointer, so holders of the old list keep it
    // unchanged.
    if (cached.list == nullptr || ! version.has_value() || cached.version != version)
    {
        cached.list = std::make_shared<const PickerList> (buildPickerList (known, instruments));
        cached.version = version;
    }
    return cached.list;
}

//==============================================================================
void CorvaneHostedPluginSelection::refreshInstrumentPicker()
{
    const auto list = pickerList (true);
    // Drops the selected id but leaves the saved state and the loaded id alone.
    // checkInstrumentInBackground detects a withdrawn choice by this change.
    if (! list->contains (selectedInstrumentId))
        selectedInstrumentId = {};

    const bool checking = checkingInstrumentId.isNotEmpty() && checkingInstrumentId == selectedInstrumentId;
    if (services.showInstrumentPicker != nullptr)
        services.showInstrumentPicker (list, selectedInstrumentId, checking);
}

void CorvaneHostedPluginSelection::refreshProcessingPickers()
{
    const auto list = pickerList (false);

    for (int slot = 0; slot < numSlots; ++slot)
    {
        const auto index = (size_t) slot;
        if (! list->contains (slotIds[index]))
        {
            // Goes before the id is cleared, so that a probe of the withdrawn plug-in can't
            // deliver its verdict into the emptied slot.
            supersedeSlotProbe (slot);
            slotIds[index] = {};
            slotStates[index] = {};
        }

        int latency = 0;
        // Latency is read anew from the plug-in in the rack, which during a check may still be the
        // previous one. An empty slot or a negative report gives 0.
        if (engine != nullptr)
            if (const auto plugin = engine->getProcessingRack().getSlot (slot).plugin)
                latency = juce::jmax (0, plugin->getLatencySamples());
        slotLatency[index] = latency;

        const auto& checking = slotChecks[index].id;
        if (services.showSlotPicker != nullptr)
            services.showSlotPicker (slot, list, slotIds[index], checking.isNotEmpty() && checking == slotIds[index],
                                     slotBypassed[index], latency);
    }
}

//==============================================================================
bool CorvaneHostedPluginSelection::chooseInstrument (const juce::String& id)
{
    // The result tells the caller whether anything changed. Nothing is loaded here: the engine
    // keeps its instrument until one of the sync methods runs.
    if (id == selectedInstrumentId)
        return false;

    selectedInstrumentId = id;
    // The state belongs to the previous plug-in and must not be applied to the new one.
    instrumentState = {};
    if (services.closeInstrumentEditor != nullptr)
        services.closeInstrumentEditor();
    return true;
}

void CorvaneHostedPluginSelection::supersedeProbe()
{
    if (checkingInstrumentId.isEmpty())
        return;
    // With probe 4 running, the counter goes to 5, and a verdict carrying 4 is ignored. Counter
    // and id change before the cancel call, so even a verdict delivered during that call finds its
    // check gone.
    ++probeNumber;
    checkingInstrumentId = {};
    if (services.cancelBackgroundProbe != nullptr)
        services.cancelBackgroundProbe (instrumentProbe);
}

void CorvaneHostedPluginSelection::supersedeSlotProbe (int slot)
{
    // Each slot has its own number and id, so superseding slot 0 leaves a check in slot 1 running.
    auto& check = slotChecks[(size_t) slot];
    if (check.id.isEmpty())
        return;
    ++check.number;
    check.id = {};
    if (services.cancelBackgroundProbe != nullptr)
        services.cancelBackgroundProbe (slot);
}

// Decides what must be probed. No value means there is nothing to probe: either the engine already
// holds the selection, or the instrument has been unloaded here.
std::optional<juce::PluginDescription> CorvaneHostedPluginSelection::instrumentToLoad (bool force,
                                                                                       const juce::String& savedStateBase64)
{
    // A saved state gets past this test even when the id is unchanged, because it has to be
    // applied to a fresh instance.
    if (! force && selectedInstrumentId == loadedInstrumentId && savedStateBase64.isEmpty())
        return std::nullopt;

    // The editor goes first, since the steps below may remove the instance it shows.
    if (services.closeInstrumentEditor != nullptr)
        services.closeInstrumentEditor();

    // An empty argument keeps the state already held, so a forced reload reuses it.
    if (savedStateBase64.isNotEmpty())
        instrumentState = savedStateBase64;

    const auto unload = [this]
    {
        if (engine != nullptr)
            engine->clearHostedInstrument();
        loadedInstrumentId = {};
    };

    if (selectedInstrumentId.isEmpty())
    {
        unload();
        return std::nullopt;
    }

    const auto type = findType (known, selectedInstrumentId, true);
    if (! type.has_value())
    {
        // The selected id and its state are kept here, so captureInstrumentState still returns the
        // saved state although nothing is loaded.
        unload();
        say ("Instrument plugin is no longer available: " + selectedInstrumentId);
        return std::nullopt;
    }

    // Without an engine nothing could host it: not even probed.
    if (engine == nullptr)
    {
        unload();
        say ("Failed to load instrument plugin \"" + type->name + "\": there is no audio engine to host it.");
        return std::nullopt;
    }
    return type;
}

// Falls back to the instrument still in the engine after a new choice was refused. With A loaded
// and B refused, A becomes the selection again. False means there was nothing to fall back to, and
// then no member has changed.
bool CorvaneHostedPluginSelection::keepLoadedInstrument()
{
    if (engine == nullptr || loadedInstrumentId.isEmpty())
        return false;
    {
        // Held over both the fetch and the state read, as the pointer is used until stateOf
        // returns.
        const juce::ScopedLock scope (engine->getHostedInstrumentLock());
        const auto instance = engine->getHostedInstrument();
        if (instance == nullptr)
            return false;
        // chooseInstrument emptied the stored state when the refused plug-in was picked, so it is
        // taken again from the running instance.
        instrumentState = stateOf (*instance);
    }
    selectedInstrumentId = loadedInstrumentId;
    return true;
}

// Returns true only once the engine has been given the new instance. The engine pointer is used
// unchecked on that path: instrumentToLoad yields no type without an engine.
bool CorvaneHostedPluginSelection::finishInstrumentLoad (const juce::PluginDescription& type, bool passed, bool keepLoadedOnRefusal)
{
    const auto unload = [this]
    {
        if (engine != nullptr)
            engine->clearHostedInstrument();
        loadedInstrumentId = {};
    };

    if (! passed)
    {
        if (keepLoadedOnRefusal && keepLoadedInstrument())
        {
            refreshInstrumentPicker();
            return false;
        }
        unload();
        // A refusal forgets the choice and its state, whereas a failed creation further down keeps
        // both.
        selectedInstrumentId = {};
        instrumentState = {};
        refreshInstrumentPicker();
        return false;
    }

    juce::String error;
    auto instance = services.createInstance (type, sampleRate(), blockSize(), error);
    if (instance == nullptr)
    {
        unload();
        say ("Failed to load instrument plugin \"" + type.name + "\": " + error);
        return false;
    }

    // The engine applies the state, swaps the instance in and retires the old one once
    // the audio thread has let go of it (reset and released on this thread).
    engine->installHostedInstrument (std::move (instance), instrumentState, type.name);
    // The selected id is the one that was probed: the verdict handler compares the two before it
    // calls this method.
    loadedInstrumentId = selectedInstrumentId;
    say ("Loaded instrument plugin: " + type.name);
    return true;
}

void CorvaneHostedPluginSelection::syncInstrument (bool force, const juce::String& savedStateBase64)
{
    // The probe in hand already checks the selection and loads it when it passes.
    if (! force && savedStateBase64.isEmpty() && checkingInstrumentId.isNotEmpty()
        && checkingInstrumentId == selectedInstrumentId)
        return;

    supersedeProbe();
    const auto type = instrumentToLoad (force, savedStateBase64);
    if (! type.has_value())
        return;

    // A refusal on this path unloads the engine's instrument and clears the selection;
    // syncChosenInstrument instead goes back to the loaded one.
    checkInstrumentInBackground (*type, nullptr, false);
}

// `loaded` runs only after a successful installation. It is not called when the selection is
// already loaded, refused or superseded.
void CorvaneHostedPluginSelection::syncChosenInstrument (std::function<void()> loaded)
{
    supersedeProbe();
    const auto type = instrumentToLoad (false, {});
    if (! type.has_value())
        return;
    checkInstrumentInBackground (*type, std::move (loaded), true);
}

void CorvaneHostedPluginSelection::checkInstrumentInBackground (const juce::PluginDescription& type, std::function<void()> loaded,
                                                                bool keepLoadedOnRefusal)
{
    // Set before the start: a verdict may come at once (a blacklisted plug-in).
    checkingInstrumentId = selectedInstrumentId;
    const auto number = ++probeNumber;
    // May clear the selected id when the picker no longer offers it, hence the comparison that
    // follows.
    refreshInstrumentPicker();
    // A choice the picker no longer offers (blacklisted) is refused without a probe;
    // without a probe nothing is loaded.
    if (checkingInstrumentId != selectedInstrumentId || services.verifySafeToLoadInBackground == nullptr)
    {
        // Ends the check although no probe was started, so cancelBackgroundProbe can be called for
        // one that never ran.
        supersedeProbe();
        finishInstrumentLoad (type, false, keepLoadedOnRefusal);
        return;
    }

    services.verifySafeToLoadInBackground (
        instrumentProbe, type, "hosted instrument", instrumentState,
        [this, alive = std::weak_ptr<int> (lifetime), number, type, loaded = std::move (loaded), keepLoadedOnRefusal] (bool passed)
        {
            // The lifetime test must stay first, since the other conditions read members of this
            // object. The number rejects an older probe of the same id, which comparing ids alone
            // would let through.
            if (alive.expired() || number != probeNumber || checkingInstrumentId.isEmpty()
                || checkingInstrumentId != selectedInstrumentId)
                return;
            // Cleared before loading, so that the refreshes no longer show the plug-in as being
            // checked.
            checkingInstrumentId = {};
            const bool done = finishInstrumentLoad (type, passed, keepLoadedOnRefusal);
            refreshInstrumentPicker();
            if (done && loaded != nullptr)
                loaded();
        });
}

// The instrument comes before the slots, and a lower slot before a higher one. An empty result
// means no check is pending; a plug-in without a known name is given by its id.
juce::String CorvaneHostedPluginSelection::nameBeingChecked (bool withInstrument) const
{
    const auto nameOf = [this] (const juce::String& id, bool instrument)
    {
        const auto type = findType (known, id, instrument);
        return type.has_value() && type->name.isNotEmpty() ? type->name : id;
    };

    if (withInstrument)
    {
        if (checkingInstrumentId.isNotEmpty())
            return nameOf (checkingInstrumentId, true);
        // A choice whose check is still to start (its step is posted) while the engine
        // holds another instrument.
        if (selectedInstrumentId.isNotEmpty() && loadedInstrumentId.isNotEmpty() && selectedInstrumentId != loadedInstrumentId)
            return nameOf (selectedInstrumentId, true);
    }
    for (const auto& check : slotChecks)
        if (check.id.isNotEmpty())
            return nameOf (check.id, false);
    return {};
}

//==============================================================================
void CorvaneHostedPluginSelection::clearSlot (int slot)
{
    // A null plug-in empties the rack slot. The chosen id in slotIds is left to the caller,
    // because some failures keep the choice.
    if (engine != nullptr)
        engine->getProcessingRack().setSlotPlugin (slot, nullptr, {}, sampleRate(), blockSize());
    loadedSlotIds[(size_t) slot] = {};
}

void CorvaneHostedPluginSelection::setSlotPlugin (int slot, const juce::String& id, const juce::String& savedStateBase64)
{
    if (! validSlot (slot))
        return;

    const auto index = (size_t) slot;
    // Choosing the same plug-in again doesn't reload it, but a saved state does, as it needs a new
    // instance.
    if (id == slotIds[index] && savedStateBase64.isEmpty())
    {
        refreshProcessingPickers();
        return;
    }

    supersedeSlotProbe (slot);
    slotIds[index] = id;
    slotStates[index] = savedStateBase64;
    if (services.closeSlotEditor != nullptr)
        services.closeSlotEditor();

    if (id.isEmpty())
    {
        clearSlot (slot);
        refreshProcessingPickers();
        return;
    }

    const auto type = findType (known, id, false);
    if (! type.has_value())
    {
        clearSlot (slot);
        say ("Creator processing plugin is no longer available: " + id);
        refreshProcessingPickers();
        return;
    }

    if (engine == nullptr)
    {
        clearSlot (slot);
        say ("Failed to load Creator processing plugin \"" + type->name + "\": there is no audio engine to host it.");
        refreshProcessingPickers();
        return;
    }

    // Set before the start: a verdict may come at once (a blacklisted plug-in).
    auto& check = slotChecks[index];
    check.id = id;
    const auto number = ++check.number;
    // If the list no longer offers the id, this supersedes the check just set and empties
    // check.id, which the next test detects.
    refreshProcessingPickers();
    // A choice the picker no longer offers (blacklisted) is refused without a probe;
    // without a probe nothing is loaded.
    if (check.id != id || services.verifySafeToLoadInBackground == nullptr)
    {
        check.id = {};
        finishSlotLoad (slot, *type, savedStateBase64, false);
        return;
    }

    services.verifySafeToLoadInBackground (
        slot, *type, slotPurpose (slot), savedStateBase64,
        [this, alive = std::weak_ptr<int> (lifetime), slot, number, type = *type, state = savedStateBase64] (bool passed)
        {
            if (alive.expired())
                return;
            auto& current = slotChecks[(size_t) slot];
            // Rejects a verdict from an earlier probe of this slot, from a cancelled one, or for a
            // plug-in that is no longer the slot's choice.
            if (number != current.number || current.id.isEmpty() || current.id != slotIds[(size_t) slot])
                return;
            current.id = {};
            finishSlotLoad (slot, type, state, passed);
        });
}

void CorvaneHostedPluginSelection::finishSlotLoad (int slot, const juce::PluginDescription& type, const juce::String& state,
                                                   bool passed)
{
    const auto index = (size_t) slot;
    if (! passed)
    {
        // A refusal clears the slot's id and state as well as the rack; a failed creation below
        // empties just the rack and leaves the choice to the refresh.
        clearSlot (slot);
        slotIds[index] = {};
        slotStates[index] = {};
        refreshProcessingPickers();
        return;
    }

    juce::String error;
    auto instance = services.createInstance (type, sampleRate(), blockSize(), error);
    if (instance == nullptr)
    {
        clearSlot (slot);
        say ("Failed to load Creator processing plugin \"" + type.name + "\": " + error);
        refreshProcessingPickers();
        return;
    }

    const auto id = slotIds[index];
    // The state is applied before the rack receives the instance, so processing doesn't begin with
    // the plug-in's default settings.
    applyPluginStateFromBase64 (*instance, state, slotPurpose (slot), services.diagnostic);
    engine->getProcessingRack().setSlotPlugin (slot, std::move (instance), id, sampleRate(), blockSize());
    // From here the loaded and chosen ids agree, and captureSlotState reads the live plug-in
    // instead of the stored text.
    loadedSlotIds[index] = id;
    juce::Logger::writeToLog ("Loaded Creator processing plugin in slot " + juce::String (slot + 1) + ": " + type.name);
    refreshProcessingPickers();

    if (services.openSlotEditor != nullptr)
        services.openSlotEditor (slot);
}

void CorvaneHostedPluginSelection::setSlotBypassed (int slot, bool bypassed)
{
    if (! validSlot (slot))
        return;
    // Remembered without an engine too, and tied to the slot rather than the plug-in:
    // setSlotPlugin leaves it as it is.
    slotBypassed[(size_t) slot] = bypassed;
    if (engine != nullptr)
        engine->getProcessingRack().setSlotBypassed (slot, bypassed);
}

void CorvaneHostedPluginSelection::clearAll()
{
    // Checks are ended first, so that no pending verdict can load a plug-in into what is being
    // cleared. The editors close next, before their instances are removed. The pickers are not
    // refreshed here.
    supersedeProbe();
    for (int slot = 0; slot < numSlots; ++slot)
        supersedeSlotProbe (slot);
    if (services.closeInstrumentEditor != nullptr)
        services.closeInstrumentEditor();
    if (services.closeSlotEditor != nullptr)
        services.closeSlotEditor();

    selectedInstrumentId = {};
    instrumentState = {};
    if (engine != nullptr)
        engine->clearHostedInstrument();
    loadedInstrumentId = {};

    for (int slot = 0; slot < numSlots; ++slot)
    {
        clearSlot (slot);
        setSlotBypassed (slot, false);
        slotIds[(size_t) slot] = {};
        slotStates[(size_t) slot] = {};
        slotLatency[(size_t) slot] = 0;
    }
}

//==============================================================================
juce::String CorvaneHostedPluginSelection::stateOf (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock block;
    instance.getStateInformation (block);
    // JUCE encodes an empty block as text with a size prefix, not as an empty string. Returning an
    // empty string keeps the isEmpty tests on saved states meaningful.
    return block.isEmpty() ? juce::String() : block.toBase64Encoding();
}

juce::String CorvaneHostedPluginSelection::captureInstrumentState() const
{
    if (selectedInstrumentId.isEmpty())
        return {};

    // While the selection is being checked the engine may still hold an instance with
    // another state (a project reopened over its own instrument): the given one counts.
    if (engine != nullptr && loadedInstrumentId == selectedInstrumentId && checkingInstrumentId.isEmpty())
    {
        const juce::ScopedLock scope (engine->getHostedInstrumentLock());
        if (const auto instance = engine->getHostedInstrument())
            return stateOf (*instance);
    }
    // Also reached when the plug-in is unavailable or could not be created, so its saved state
    // isn't lost on the next save.
    return instrumentState;
}

juce::String CorvaneHostedPluginSelection::captureSlotState (int slot) const
{
    if (! validSlot (slot) || slotIds[(size_t) slot].isEmpty())
        return {};

    // The live plug-in is asked only if it is the slot's choice and no check is pending; otherwise
    // the state given with the choice is returned.
    if (engine != nullptr && loadedSlotIds[(size_t) slot] == slotIds[(size_t) slot] && slotChecks[(size_t) slot].id.isEmpty())
        if (const auto plugin = engine->getProcessingRack().getSlot (slot).plugin)
            return stateOf (*plugin);

    return slotStates[(size_t) slot];
}
