#include "plugins/CorvanePluginLoadProbe.h"

#include "audio/CorvaneHostedInstrumentPluginSupport.h"
#include "plugins/PluginChildProcess.h"
#include "plugins/PluginScanExchangeFiles.h"
#include "model/XmlDepthLimit.h"
#include "model/files/RegularFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace
{
constexpr double probeSampleRate = 44100.0;
constexpr int probeBlockSize = 512;
// A saved state is a plug-in's own chunk; anything larger than this is not one.
constexpr juce::int64 maximumStateFileBytes = 256 * 1024 * 1024;
// A description is one element of a few hundred bytes.
constexpr juce::int64 maximumDescriptionFileBytes = 1024 * 1024;

// A new empty file in `folder` that is this probe's alone, or none. Probes run side by
// side (an instrument and several effect slots at once, or two instances of the
// program), so the name is claimed by creating the file exclusively: a name merely
// free when looked at could be taken, written over and deleted by another probe
// before this one's child reads it.
juce::File claimProbeFile (const juce::File& folder, const char* stem, const char* extension)
{
    static std::atomic<unsigned> counter { 0 };
    for (int attempt = 0; attempt < 1000; ++attempt)
    {
        const auto file = folder.getChildFile (juce::String (stem) + "-" + juce::String ((int) ::getpid()) + "-"
                                               + juce::String (counter.fetch_add (1)) + extension);
        const int descriptor = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (descriptor >= 0)
        {
            ::close (descriptor);
            return file;
        }
        if (errno != EEXIST)
            break;
    }
    return {};
}

// Deletes the probe's files when it goes, whatever the outcome.
struct ProbeFiles
{
    juce::File description, state;

    ~ProbeFiles()
    {
        if (description != juce::File())
            description.deleteFile();
        if (state != juce::File())
            state.deleteFile();
    }
};
} // namespace

int CorvanePluginLoadProbe::runProbeChild (const juce::File& descriptionFile, const juce::File& stateFile)
{
    // Both files are read as every other reader reads a file it is handed: a regular
    // file only (a FIFO or a device would block or never end), bounded in size, and
    // the description's elements no deeper than the common limit.
    const auto xml = corvane::xml_depth_limit::readFile (descriptionFile,
                                                         corvane::xml_depth_limit::defaultMaximumDepth,
                                                         maximumDescriptionFileBytes);
    juce::PluginDescription description;
    if (xml.element == nullptr || ! description.loadFromXml (*xml.element))
        return statusUnreadableDescription;

    juce::String stateText;
    if (stateFile != juce::File())
    {
        juce::MemoryBlock bytes;
        if (corvane::readRegularFile (stateFile, maximumStateFileBytes, bytes) != corvane::BoundedReadOutcome::ok)
            return statusUnreadableDescription;
        stateText = corvane::xml_depth_limit::textFromBytes (bytes.getData(), bytes.getSize()).trim();
    }

    juce::AudioPluginFormatManager formats;
    formats.addFormat (new juce::VST3PluginFormat());

    juce::String error;
    auto instance = formats.createPluginInstance (description, probeSampleRate, probeBlockSize, error);

    if (instance == nullptr)
    {
        if (error.isNotEmpty())
        {
            std::fprintf (stderr, "[PluginLoadProbe] %s\n", error.toRawUTF8());
            std::fflush (stderr);
        }
        return statusNotInstantiated;
    }

    // What the application does next with the instance, so that a state or a
    // preparation that brings the plug-in down does so here.
    CorvaneHostedInstrumentPluginSupport::applyPluginStateFromBase64 (
        *instance, stateText, "load probe \"" + description.name + "\"",
        [] (const juce::String& line)
        {
            std::fprintf (stderr, "[PluginLoadProbe] %s\n", line.toRawUTF8());
            std::fflush (stderr);
        });
    CorvaneHostedInstrumentPluginSupport::prepareForPlayback (*instance, probeSampleRate, probeBlockSize);
    instance->releaseResources();
    instance.reset();
    return statusLoaded;
}

juce::File CorvanePluginLoadProbe::getProbeFolder (const juce::File& privateBase)
{
    return privateBase.getChildFile (folderName);
}

CorvanePluginLoadProbe::Outcome CorvanePluginLoadProbe::runProbe (const juce::PluginDescription& description,
                                                                  const juce::String& savedStateBase64,
                                                                  const Options& options)
{
    using corvane::plugin_process::PluginChildProcess;

    const auto fail = [] (const char* reason)
    { return Outcome { false, reason }; };

    const auto& executable = options.executable;
    if (executable.getFullPathName().isEmpty() || ! executable.existsAsFile())
        return fail (noExecutableReason);

    const auto xml = description.createXml();
    if (xml == nullptr)
        return fail (noXmlReason);

    const auto base = options.privateBase != juce::File() ? options.privateBase
                                                          : main_component_plugin_scan::getDefaultPrivateBase();
    const auto folder = getProbeFolder (base);
    for (const auto& each : { base, folder })
        if (main_component_plugin_scan::preparePrivateFolder (each).isNotEmpty())
            return fail (noFolderReason);

    ProbeFiles files;
    files.description = claimProbeFile (folder, "plugin-description", ".xml");
    if (files.description == juce::File() || ! files.description.replaceWithText (xml->toString()))
        return fail (noFolderReason);

    juce::StringArray commandLine { executable.getFullPathName(), probeSwitch, descriptionSwitch,
                                    files.description.getFullPathName() };

    if (savedStateBase64.isNotEmpty())
    {
        files.state = claimProbeFile (folder, "plugin-state", ".txt");
        if (files.state == juce::File() || ! files.state.replaceWithText (savedStateBase64))
            return fail (noFolderReason);
        commandLine.addArray (juce::StringArray { stateSwitch, files.state.getFullPathName() });
    }

    PluginChildProcess child;
    if (! child.start (commandLine, options.keptVariables))
        return fail (child.getExit().kind == corvane::plugin_process::ChildExit::Kind::guardLost ? guardLostReason
                                                                                                 : notStartedReason);

    const auto started = juce::Time::getMillisecondCounter();
    for (;;)
    {
        if (child.waitForExit (pollStepMs))
        {
            if (child.getExit().kind == corvane::plugin_process::ChildExit::Kind::guardLost)
                return fail (guardLostReason);
            return child.getExit().succeeded() ? Outcome { true, {} } : fail (failedReason);
        }

        if (options.cancel != nullptr && options.cancel->load())
        {
            child.kill();
            return fail (cancelledReason);
        }

        if ((int) (juce::Time::getMillisecondCounter() - started) > options.timeLimitMs)
        {
            // The guard ends the plug-in's processes (SIGTERM to the guard, SIGKILL when it
            // has not ended within PluginChildProcess::guardGraceMs; a stopped guard is
            // dealt with at once), then it is reaped.
            child.kill();
            return fail (timedOutReason);
        }
    }
}
