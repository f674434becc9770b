/*
 * Lets a test build a MainComponent from parts it can steer and inspect. FakeParts::make creates
 * the fakes around one log, remembers raw pointers to them and passes ownership on in a
 * MainComponentParts, from which the main component is constructed. Calls from the main component
 * then leave their arguments in public fields and their lines in the log, which linesStartingWith
 * and indexOf search; in the other direction, a test sets fields such as handlesKeys or
 * importResult and the fakes answer with them. The log is held by shared_ptr and can still be read
 * after the parts are destroyed, whereas the raw pointers are good only while their parts live.
 * RealSampleMapPageTest reuses the same parts around a real page, and FakeUnsavedPrompt keeps a
 * question open until the test answers it.
 */
#pragma once

// Recording stand-ins for the pages and the audio engine of the main component:
// each keeps the state the main component left it in, and every call is appended, as
// one line, to a log shared by all three, so tests can check what was done (and,
// where it matters, what came before what).

#include "app/CorvaneMenuCommands.h"
#include "model/SampleMapRegionList.h"
#include "app/CorvaneMidiDeviceSettings.h"
#include "app/MainComponent.h"
#include "app/SettingsFakeAudioDevices.h"
#include "audio/RealtimeCapture.h"
#include "app/SettingsTestFolder.h"
#include "app/UnsavedProjectQuestion.h"
#include "creator/CreatorSourceOptions.h"
#include "samplemap/SampleMapView.h"
#include "ui/DialogTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace main_component_test
{
// While it lives the machine offers these MIDI outputs (name, identifier) and the MIDI
// settings enable the given identifiers; then both go back to the machine's own.
struct ScopedMidiOutputs
{
    // Each output is a (name, identifier) pair: the device list gets both, the MIDI settings
    // lookup gets just the identifiers, in the same order. Building both from one argument keeps
    // the two lookups in agreement.
    ScopedMidiOutputs (std::vector<std::pair<juce::String, juce::String>> outputs, const juce::StringArray& enabled)
    {
        juce::Array<juce::MidiDeviceInfo> devices;
        juce::StringArray identifiers;
        for (const auto& [name, identifier] : outputs)
        {
            devices.add ({ name, identifier });
            identifiers.add (identifier);
        }
        // The lookups outlive this constructor, so they capture the lists by copy; a reference
        // capture would dangle as soon as the constructor returned.
        corvane::creator_source_options::setAvailableMidiOutputsLookup ([devices]
                                                                        { return devices; });
        corvane::midi_device_settings::setAvailableOutputsLookup ([identifiers]
                                                                  { return identifiers; });
        // A failed save marks the test as failed but does not stop it, so later failures in the
        // same test may follow from this one.
        EXPECT_TRUE (corvane::midi_device_settings::saveSelectedMidiOutputIdentifiers (enabled));
    }
    // Puts an empty function in place of each lookup. The identifiers saved by the constructor are
    // not touched here.
    ~ScopedMidiOutputs()
    {
        corvane::creator_source_options::setAvailableMidiOutputsLookup ({});
        corvane::midi_device_settings::setAvailableOutputsLookup ({});
    }
    ScopedMidiOutputs (const ScopedMidiOutputs&) = delete;
    ScopedMidiOutputs& operator= (const ScopedMidiOutputs&) = delete;
};

using CallLog = std::vector<std::string>;

inline std::string onOff (bool value)
{
    return value ? "on" : "off";
}

// Whether the menu command is enabled for the main component now.
inline bool commandEnabled (const MainComponent* main, int commandId)
{
    // The info starts with no flags set, so a command counts as enabled unless getCommandInfo sets
    // isDisabled on it.
    juce::ApplicationCommandInfo info (commandId);
    corvane::menu_commands::getCommandInfo (commandId, info, main);
    return (info.flags & juce::ApplicationCommandInfo::isDisabled) == 0;
}

// Returns the matching lines in log order. rfind with position 0 can match only at the start of
// the line, so "creator.note" finds "creator.noteOn 60 100" and "creator.noteOff 60" but not a
// line that has the text further in. An empty prefix matches every line.
inline std::vector<std::string> linesStartingWith (const CallLog& log, const std::string& prefix)
{
    std::vector<std::string> lines;
    for (const auto& line : log)
        if (line.rfind (prefix, 0) == 0)
            lines.push_back (line);
    return lines;
}

// Finds the first line equal to the whole text, not just a prefix, or gives -1 if there is none.
// Since -1 is smaller than any real index, a test that compares two positions must also check that
// the earlier line is there at all.
inline int indexOf (const CallLog& log, const std::string& line)
{
    for (size_t i = 0; i < log.size(); ++i)
        if (log[i] == line)
            return (int) i;
    return -1;
}

// Stands in for the engine while owning a real AudioDeviceManager and a real peak meter, which it
// hands out by reference; those references end with the engine. Return values come from fields the
// test may set at any time before the call.
class FakeAudioEngine final : public AudioEngineInterface
{
public:
    explicit FakeAudioEngine (std::shared_ptr<CallLog> logToUse) : log (std::move (logToUse)) {}
    // Logged from the destructor so that tests can place the engine's end relative to other calls,
    // such as "engine.shutdown" or the destruction of a page. The log itself survives because
    // others share it.
    ~FakeAudioEngine() override { log->push_back ("engine.destroyed"); }

    juce::AudioDeviceManager& getDeviceManager() override { return deviceManager; }

    void setOwnerCallbacks (OwnerCallbacks newCallbacks) override
    {
        callbacks = std::move (newCallbacks);
        log->push_back ("engine.setOwnerCallbacks");
    }

    void clearOwnerCallbacks() override
    {
        // Drops the stored functions along with whatever they captured, so a test that calls
        // through callbacks afterwards finds them empty.
        callbacks = {};
        log->push_back ("engine.clearOwnerCallbacks");
    }

    // The rate changes before the line is logged. With rateOnceStarted at 44100 the known rate
    // goes from 48000 to 44100 here; left at 0 it stays as it was.
    void startAudio() override
    {
        ++startCount;
        // The device's own rate is known once it runs.
        if (rateOnceStarted > 0.0)
            lastKnownSampleRate = rateOnceStarted;
        log->push_back ("engine.startAudio");
    }

    void shutdown() override
    {
        ++shutdownCount;
        log->push_back ("engine.shutdown");
    }

    // The release is counted and logged even when the test has set an error to return, so the
    // count shows attempts, not successes.
    juce::String releaseAudioInput() override
    {
        ++inputReleases;
        log->push_back ("engine.releaseAudioInput");
        return releaseError;
    }

    juce::String ensureAudioInputReady() override
    {
        ++inputOpens;
        log->push_back ("engine.ensureAudioInputReady");
        return ensureError;
    }

    void setHostedInstrumentLive (bool live) override
    {
        hostedInstrumentLive = live;
        log->push_back ("engine.hostedInstrumentLive " + onOff (live));
    }

    void setCreatorInputMonitoring (const CreatorInputMonitoring& monitoring) override
    {
        creatorInput = monitoring;
        log->push_back ("engine.creatorInput " + onOff (monitoring.active));
    }

    double getLastKnownSampleRate() const override { return lastKnownSampleRate; }

    void setPreviewGain (float linearGain) override
    {
        previewGain = linearGain;
        log->push_back ("engine.previewGain");
    }

    CorvaneCreatorInputPeakMeter& getCreatorInputPeakMeter() override { return peakMeter; }

    // Just the identifier goes into the log; the message goes into sentMidi. Both grow by one
    // entry per call, so the third "engine.sendMidiOutput" line belongs to sentMidi[2].
    juce::String sendMidiOutputMessage (const juce::String& outputIdentifier, const juce::MidiMessage& message) override
    {
        log->push_back ("engine.sendMidiOutput " + outputIdentifier.toStdString());
        sentMidi.add (message);
        return {};
    }

    // The test keeps write access through captureState while the caller gets a const view of the
    // same object, so changes made by the test show through a pointer fetched earlier. Until the
    // test sets it, the result is null.
    std::shared_ptr<const realtime_capture::State> getPublishedRealtimeCaptureState() const override { return captureState; }

    // Counted, not logged: every page switch closes the echo output.
    void closeMidiOutput() override { ++midiOutputCloses; }

    std::shared_ptr<CallLog> log;
    juce::AudioDeviceManager deviceManager;

    // Gives the device manager one scripted device ("Scripted Device") with these input
    // channel names, opened with all of them (the setup's default input channels).
    void openScriptedDevice (const juce::StringArray& inputNames)
    {
        settings_test::FakeDeviceSpec spec;
        spec.inputChannelNames = inputNames;
        // The type has to be added before initialise: the manager creates the platform's own
        // device types only while its list is empty, so this keeps the machine's real hardware out
        // of the test.
        deviceManager.addAudioDeviceType (std::make_unique<settings_test::ScriptedAudioDeviceType> (
            "Scripted", juce::StringArray { "Scripted Device" }, juce::StringArray { "Scripted Device" }, false, spec));
        // Asks for as many inputs as there are names, plus two outputs, with no saved state. Two
        // names thus request 2 in and 2 out.
        deviceManager.initialise (inputNames.size(), 2, nullptr, false);
    }
    OwnerCallbacks callbacks;
    CreatorInputMonitoring creatorInput;
    CorvaneCreatorInputPeakMeter peakMeter;
    juce::String releaseError;
    double lastKnownSampleRate = 48000.0;
    double rateOnceStarted = 0.0; // when set, the rate startAudio makes known
    // A negative start value that tells "no gain set yet" apart from a gain of 0.
    float previewGain = -1.0f;
    bool hostedInstrumentLive = false;
    int startCount = 0;
    int shutdownCount = 0;
    int inputReleases = 0;
    int inputOpens = 0;
    juce::String ensureError;
    juce::Array<juce::MidiMessage> sentMidi;
    std::shared_ptr<realtime_capture::State> captureState;
    int midiOutputCloses = 0;
};

// The page is itself the component it returns from getComponent. The device manager and engine it
// is given are kept as plain pointers, neither owned nor used by the page, so tests can check that
// they were set and later cleared.
class FakeSampleMapPage final : public juce::Component,
                                public SampleMapPageInterface
{
public:
    explicit FakeSampleMapPage (std::shared_ptr<CallLog> logToUse) : log (std::move (logToUse)) {}
    ~FakeSampleMapPage() override { log->push_back ("sampleMap.destroyed"); }

    juce::Component& getComponent() override { return *this; }

    void setPreviewSamplerDeviceManager (juce::AudioDeviceManager* manager) override
    {
        samplerDeviceManager = manager;
        log->push_back (std::string ("sampleMap.previewSampler ") + (manager != nullptr ? "attached" : "detached"));
    }

    void setAudioEngine (AudioEngineInterface* newEngine) override
    {
        engine = newEngine;
        log->push_back (std::string ("sampleMap.audioEngine ") + (newEngine != nullptr ? "set" : "cleared"));
    }

    int getInstrumentVolumeDb() const override { return instrumentVolumeDb; }

    // The key is logged whether or not the page claims it; handlesKeys decides the answer, which
    // lets a test follow both the handled and the unhandled path.
    bool handleKeyPressed (const juce::KeyPress& key) override
    {
        log->push_back ("sampleMap.key " + key.getTextDescription().toStdString());
        return handlesKeys;
    }

    const SampleMapRegionList& getRegions() const override { return regions; }
    juce::Array<int> getSelectedRegionIndices() const override { return selected; }
    EditorSample getEditorSample() const override { return editorSample; }

    // Remembers whether there was a section, not the pointer, because the XML element belongs to
    // the caller and may be gone when the test looks.
    void applyUiSettingsSection (const juce::XmlElement* section) override
    {
        ++uiSettingsApplied;
        uiSettingsHadSection = section != nullptr;
        log->push_back (std::string ("sampleMap.uiSettings ") + (section != nullptr ? "section" : "none"));
    }

    void promptLoadSamples() override { log->push_back ("sampleMap.promptLoadSamples"); }

    // All files of one call share one line, by name without folder: a.wav and b.wav give
    // "sampleMap.importAudioFiles a.wav b.wav". An empty list gives the bare prefix, so the call
    // can still be seen.
    void importAudioFiles (const juce::Array<juce::File>& files) override
    {
        std::string line = "sampleMap.importAudioFiles";
        for (const auto& file : files)
            line += " " + file.getFileName().toStdString();
        log->push_back (line);
    }

    void saveSelectedSamples() override { log->push_back ("sampleMap.saveSelectedSamples"); }
    void promptSaveSelectedSamplesAs() override { log->push_back ("sampleMap.promptSaveSelectedSamplesAs"); }

    std::shared_ptr<CallLog> log;
    juce::AudioDeviceManager* samplerDeviceManager = nullptr;
    AudioEngineInterface* engine = nullptr;
    int instrumentVolumeDb = 0;
    int uiSettingsApplied = 0;
    bool uiSettingsHadSection = false;
    bool handlesKeys = false;
    SampleMapRegionList regions;
    juce::Array<int> selected;
    EditorSample editorSample;
};

// Arguments that matter for order go into the log, while frequent or bulky ones, such as meter
// levels and live preview samples, are kept in fields with a counter. The counters tell repeated
// calls with equal values apart, which the stored values alone cannot.
class FakeCreatorPage final : public juce::Component,
                              public CreatorPageInterface
{
public:
    explicit FakeCreatorPage (std::shared_ptr<CallLog> logToUse) : log (std::move (logToUse)) {}
    ~FakeCreatorPage() override { log->push_back ("creator.destroyed"); }

    juce::Component& getComponent() override { return *this; }

    bool keyPressed (const juce::KeyPress& key) override
    {
        log->push_back ("creator.key " + key.getTextDescription().toStdString());
        return handlesKeys;
    }

    bool keyStateChanged (bool isKeyDown) override
    {
        log->push_back ("creator.keyState " + onOff (isKeyDown));
        return handlesKeys;
    }

    int getNumPlanCells() const override { return cells.size(); }
    // juce::Array returns a default-made element for an index out of range, so a bad index such as
    // the -1 in primaryCell gives an empty cell instead of a crash.
    PlanCell getPlanCell (int index) const override { return cells[index]; }
    int getPrimarySelectedPlanCell() const override { return primaryCell; }
    juce::Array<int> getSelectedPlanCells() const override { return selectedCells; }

    // The notify flag is kept only as a suffix of the line: mode 2 gives "creator.sourceMode 2
    // notify" with it and "creator.sourceMode 2" without. An exact search with indexOf must
    // therefore include it.
    void setSourceMode (int mode, bool notify) override
    {
        sourceMode = mode;
        log->push_back ("creator.sourceMode " + std::to_string (mode) + (notify ? " notify" : ""));
    }

    void setRenderChannelChoice (int itemId) override
    {
        renderChannelChoice = itemId;
        log->push_back ("creator.renderChannels " + std::to_string (itemId));
    }

    void setDeviceSampleRate (double rate) override
    {
        deviceSampleRate = rate;
        // The cast drops any fraction to keep the line short and predictable: 44100.0 is logged as
        // "44100". The field above holds the exact rate.
        log->push_back ("creator.deviceSampleRate " + std::to_string ((int) rate));
    }

    // Leaves no line in the log; a test reads the level back from the field, and sees the label
    // refresh that may follow through updateVolumeValueLabel.
    void setRecordingLevelDb (double decibels) override { recordingLevelDb = decibels; }
    double getRecordingLevelDb() const override { return recordingLevelDb; }
    void updateVolumeValueLabel() override
    {
        ++volumeLabelUpdates;
        log->push_back ("creator.volumeLabel");
    }

    void setRecordingControlsEnabled (bool enabled) override
    {
        recordingControlsEnabled = enabled;
        log->push_back ("creator.recordingControls " + onOff (enabled));
    }

    void setInputPeakLevels (int channels, float first, float second) override
    {
        meterChannels = channels;
        meterFirst = first;
        meterSecond = second;
        ++meterUpdates;
    }

    void handleHostedInstrumentMidiNoteOn (int note, int velocity) override
    {
        log->push_back ("creator.noteOn " + std::to_string (note) + " " + std::to_string (velocity));
    }

    void handleHostedInstrumentMidiNoteOff (int note) override
    {
        log->push_back ("creator.noteOff " + std::to_string (note));
    }

    void showInstrumentPicker (const std::shared_ptr<const PluginPickerList>& list, const juce::String&, bool) override
    {
        instrumentChoices = list;
        ++instrumentChoiceUpdates;
        log->push_back ("creator.instrumentChoices");
    }

    void showProcessingSlotPicker (int slot, const std::shared_ptr<const PluginPickerList>& list, const juce::String&, bool, bool,
                                   int) override
    {
        effectChoices = list;
        // Counting slot 0 alone makes one pass over all slots count as one update, though each
        // slot still adds its own "creator.processingChoices" line. A pass over three slots raises
        // the counter by 1 and the log by 3.
        if (slot == 0)
            ++effectChoiceUpdates;
        log->push_back ("creator.processingChoices");
    }

    void refreshSourceOptions (juce::AudioDeviceManager&) override { log->push_back ("creator.refreshSourceOptions"); }

    // Copies both arguments, so they can be compared after the caller's own have changed. The
    // counter below belongs to this method; refreshSourceOptions leaves only a log line.
    void showSourceChoices (const corvane::creator_source_options::Choices& choices,
                            const corvane::creator_source_options::Selection& selection) override
    {
        ++sourceOptionRefreshes;
        shownSourceChoices = choices;
        shownSourceSelection = selection;
        log->push_back ("creator.showSourceChoices");
    }

    bool isCaptureRunning() const override { return captureRunning; }
    void showLiveCapturePreview (const std::vector<std::vector<float>>& channels, int rate) override
    {
        // A full copy of the samples, so the test sees what was shown at the time of the call even
        // if the capture buffers go on changing.
        livePreviewChannels = channels;
        livePreviewRate = rate;
        ++livePreviewLoads;
    }
    // Empties the samples but leaves livePreviewRate at the last value shown, so an empty channel
    // list, not a rate of 0, marks a cleared preview.
    void clearLiveCapturePreview() override
    {
        livePreviewChannels.clear();
        ++livePreviewClears;
    }

    // JUCE calls this when the component's size changes, so the count shows whether the main
    // component laid the page out again.
    void resized() override { ++layoutCount; }

    std::shared_ptr<CallLog> log;
    bool handlesKeys = false;
    juce::Array<PlanCell> cells;
    int primaryCell = -1;
    juce::Array<int> selectedCells;
    corvane::creator_source_options::Choices shownSourceChoices;
    corvane::creator_source_options::Selection shownSourceSelection;
    bool captureRunning = false;
    std::vector<std::vector<float>> livePreviewChannels;
    int livePreviewRate = 0, livePreviewLoads = 0, livePreviewClears = 0;
    // Starts outside the values a test would normally pass, as do the meter fields below, so that
    // an untouched field can be told from one that was set.
    int sourceMode = -1;
    int renderChannelChoice = 0;
    double deviceSampleRate = 0.0;
    double recordingLevelDb = -100.0;
    bool recordingControlsEnabled = true;
    int meterChannels = -1;
    float meterFirst = -1.0f, meterSecond = -1.0f;
    int meterUpdates = 0;
    int layoutCount = 0;
    int volumeLabelUpdates = 0;
    int instrumentChoiceUpdates = 0;
    int effectChoiceUpdates = 0;
    int sourceOptionRefreshes = 0;
    // The menus the pickers were last given (the slots' last one for the effects).
    std::shared_ptr<const PluginPickerList> instrumentChoices, effectChoices;
};

// A main component built on the three fakes, with recording project and import
// operations. The parts stay reachable through the raw pointers.
struct FakeParts
{
    // Exists before make runs, and a test can hold its own copy to read the destruction lines
    // after everything else is gone.
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    FakeCreatorPage* creator = nullptr;
    FakeSampleMapPage* sampleMap = nullptr;
    FakeAudioEngine* engine = nullptr;
    bool importResult = true;
    int snapshots = 0;

    // The result owns the fakes. Some of the actions capture this object by address, so it must
    // stay in place and outlive the main component built from them. A second call points creator,
    // sampleMap and engine at the new fakes while the log carries on.
    MainComponentParts make()
    {
        MainComponentParts parts;
        auto creatorPage = std::make_unique<FakeCreatorPage> (log);
        auto sampleMapPage = std::make_unique<FakeSampleMapPage> (log);
        auto audioEngine = std::make_unique<FakeAudioEngine> (log);
        // The raw pointers must be taken before the moves below, which leave the local unique_ptrs
        // null.
        creator = creatorPage.get();
        sampleMap = sampleMapPage.get();
        engine = audioEngine.get();
        parts.creatorPage = std::move (creatorPage);
        parts.sampleMapPage = std::move (sampleMapPage);
        parts.audioEngine = std::move (audioEngine);

        // Captures the shared log, not this object, so actions that only record do not depend on
        // the FakeParts staying alive.
        auto record = [l = log] (const std::string& line)
        { l->push_back (line); };
        parts.projectActions.loadProject = [record]
        { record ("project.load"); };
        parts.projectActions.saveProject = [record]
        { record ("project.save"); };
        parts.projectActions.saveProjectAs = [record]
        { record ("project.saveAs"); };
        // Reports success for any file without opening it, so the caller goes on as after a good
        // load.
        parts.projectActions.openProjectFile = [record] (const juce::File& file)
        {
            record ("project.open " + file.getFileName().toStdString());
            return true;
        };
        parts.projectActions.updateSavedProjectSnapshot = [record, this]
        {
            ++snapshots;
            record ("project.snapshot");
        };

        // Makes one import action per kind, differing only in the logged word: importer ("sfz")
        // run on piano.sfz logs "import.sfz piano.sfz". The kind is kept as a bare pointer, which
        // is fine for the string literals passed below but would dangle for a temporary string.
        const auto importer = [record, this] (const char* kind)
        {
            return [record, this, kind] (const juce::File& file, InstrumentImportActions::Done done)
            {
                // Logged before done runs, so whatever the completion causes comes later in the
                // log than the import itself.
                record (std::string ("import.") + kind + " " + file.getFileName().toStdString());
                if (done)
                    done (importResult);
            };
        };
        parts.importActions.importSfz = importer ("sfz");
        parts.importActions.importSf2 = importer ("sf2");
        parts.importActions.importPerrowNative = importer ("msamp");
        return parts;
    }
};

// A main component on a real Sample Map page (the other parts fake), settings in a
// temporary folder. A test's SetUp calls makeMain with what connects the page's
// commands to the parts before the main component takes them.
class RealSampleMapPageTest : public testing::Test
{
protected:
    // Must run before a test touches page or main, which are null until then. The callback
    // receives the parts while they are still open to change; once they are moved into the main
    // component it is too late.
    void makeMain (const std::function<void (MainComponentParts&, SampleMapView&)>& installCommands)
    {
        auto made = parts.make();
        auto realPage = std::make_unique<SampleMapView>();
        page = realPage.get();
        // Replacing the page destroys the fake one made by make, which logs "sampleMap.destroyed"
        // before the main component exists. Tests here must go through page, since parts.sampleMap
        // no longer points to a living object.
        made.sampleMapPage = std::move (realPage);
        installCommands (made, *page);
        main = std::make_unique<MainComponent> (std::move (made));
    }

    void TearDown() override
    {
        // The main component goes first, so messages it posts while being destroyed are also
        // drained below, with the settings folder and parts still in place. From here on page is
        // no longer valid.
        main.reset();
        EXPECT_TRUE (dialog_test::drainPostedMessages());
    }

    // The qualified name is needed because this member hides the free function of the same name
    // inside the class.
    bool commandEnabled (int id) { return main_component_test::commandEnabled (main.get(), id); }

    // The page's commands and its canvas zoom, as the application connects them.
    static void connectPageCommands (MainComponentParts& made, SampleMapView& p)
    {
        // Both pointers refer to objects reached through the page and are not owned, so the page
        // must outlive any use of the commands. Moving the unique_ptr that owns the page does not
        // change these addresses.
        made.commands.sampleMap = &p.getMenuCommands();
        made.commands.sampleMapCanvas = &p.getCanvasPanel();
    }

    // Members are destroyed in reverse order, so even without the reset in TearDown the main
    // component would go before the parts its actions refer to, and before the settings folder.
    corvane::test::SettingsTestFolder settings;
    FakeParts parts;
    SampleMapView* page = nullptr;
    std::unique_ptr<MainComponent> main;
};

// The unsaved-project question, answered by the test: it records how often it was
// shown and brought to the front, and holds the pending answer.
class FakeUnsavedPrompt final : public main_component_actions::UnsavedProjectPrompt
{
public:
    using Answer = main_component_actions::UnsavedProjectPrompt::Answer;

    bool show (std::function<void (Answer)> onAnswer) override
    {
        // A second show while a question is pending replaces the earlier callback without calling
        // it, and still raises the shown count.
        pending = std::move (onAnswer);
        ++shown;
        return true;
    }
    bool isOpen() const override { return pending != nullptr; }
    // Discards the question unanswered: the callback is dropped, not run, and a later answer fails
    // the test.
    void close() override { pending = nullptr; }
    void toFront() override { ++broughtToFront; }

    void answer (Answer a)
    {
        // Pending is emptied before the callback runs, so isOpen is already false inside it. The
        // callback may then show a new question, which stays pending afterwards, or close this one
        // without destroying the function that is running.
        auto callback = std::exchange (pending, nullptr);
        // Answering with no question open fails the test and returns here, instead of calling an
        // empty std::function, which would throw.
        ASSERT_NE (callback, nullptr);
        callback (a);
    }

    int shown = 0;
    int broughtToFront = 0;
    std::function<void (Answer)> pending;
};
} // namespace main_component_test
