#pragma once

// What the process tests of the Samples menu's commands share: a project of one layer
// and one selected region, and the running program's menus (the Samples menu above
// all) chosen from its real menu bar.

#include "app/ApplicationProcess.h"
#include "app/CorvaneMainWindow.h"
#include "app/MainWindowOfProcess.h"
#include "app/MenuTestSupport.h"
#include "app/PrivateXServer.h"
#include "app/X11TestInput.h"
#include "app/X11TestWindows.h"
#include "project/CorvaneProjectDocument.h"
#include "app/CorvaneMenuBar.h"
#include "ui/CorvaneSamplesMenu.h"

#include <chrono>
#include <cmath>
#include <map>
#include <optional>
#include <vector>

namespace samples_menu_process
{
using namespace std::chrono_literals;

// What each of these tests starts from: a display of its own (with a connection held
// that answers close requests) and a scratch home with an empty "Samples" folder.
struct Scene
{
    explicit Scene (const char* scratchName)
        : scratch (scratchName), samples (scratch.root().getChildFile ("Samples")), samplesMade (samples.createDirectory().wasOk())
    {
    }

    // Why the scene is not ready, or empty when it is.
    juce::String problem() const
    {
        if (! server.running())
            return "Xvfb did not start";
        if (displayHold == nullptr)
            return "no connection to the private display";
        return samplesMade ? juce::String() : "the Samples folder could not be made";
    }

    app_process_test::PrivateXServer server;
    std::shared_ptr<void> displayHold = x11_test::holdDisplayWithCloseRequests();
    app_process_test::ScratchHome scratch;
    juce::File samples;
    bool samplesMade = false;
};

// Adds layer 1, "Layer 1", to the project and makes it the chosen layer.
inline void addChosenFirstLayer (CorvaneProjectDocument::Data& data)
{
    SampleMapLayerState layer;
    layer.id = 1;
    layer.name = "Layer 1";
    data.sampleMap.layers.add (layer);
    data.sampleMap.selectedLayerIds.add (1);
    data.sampleMap.selectedLayerId = 1;
}

// Saves `project` with one layer and one region, selected, playing `sample` over the
// keys lowNote..highNote with the given root.
inline bool saveOneRegionProject (const juce::File& project, const juce::File& sample, const juce::String& name,
                                  int lowNote, int highNote, int rootNote, juce::String& error)
{
    CorvaneProjectDocument::Data data;
    addChosenFirstLayer (data);
    SampleMapRegionProjectState region;
    region.filePath = sample.getFullPathName();
    region.name = name;
    region.layerId = 1;
    region.lowNote = lowNote;
    region.highNote = highNote;
    region.rootNote = rootNote;
    data.sampleMap.regions.add (region);
    data.sampleMap.selectedRegionIndices = { 0 };
    data.sampleMap.selectedRegionIndex = 0;
    return CorvaneProjectDocument::save (project, data, error);
}

// Where the menu bar's titles and the Samples menu's items lie, taken from the menus
// themselves before the program's own display is started.
struct MenuGeometry
{
    std::vector<juce::Point<float>> titleCentres;
    std::map<int, double> samplesItems;

    static MenuGeometry measure()
    {
        juce::Desktop::getInstance().getDisplays();
        juce::PopupMenu samplesMenu;
        corvane::samples_menu::populateMenu (samplesMenu, {}, nullptr);
        return { menu_test::titleCentres(), menu_test::itemCentres (samplesMenu) };
    }
};

// Clicks in the program's main window once it is idle, and chooses menu items: one
// click on the menu's title, one on the item once the menu has been open for half a
// second (a popup menu takes a click as a choice only after a quarter of a second).
class SamplesMenuDriver
{
public:
    SamplesMenuDriver (app_process_test::ApplicationProcess& program, const x11_test::WindowInfo& mainWindow,
                       MenuGeometry menuGeometry, std::chrono::milliseconds answerDeadline)
        : app (program), window (mainWindow), geometry (std::move (menuGeometry)), deadline (answerDeadline)
    {
    }

    juce::Point<int> titleOnScreen (int index) const
    {
        return app_process_test::MainWindowDesignSpace { window }.windowPoint (geometry.titleCentres[(size_t) index]);
    }

    bool clickWhenIdle (juce::Point<int> where, int settleMs) const
    {
        return app_process_test::waitUntilIdle (app, deadline) && x11_test::clickAt (where.x, where.y, settleMs);
    }

    // Opens the menu bar's menu `index` with one click on its title: the menu, a window
    // of its own, once it has drawn; none when it did not open.
    std::optional<x11_test::WindowInfo> openMenu (int index)
    {
        x11_test::raiseWindow (window.id);
        if (! clickWhenIdle (titleOnScreen (index), 150))
            return std::nullopt;
        std::optional<x11_test::WindowInfo> popup;
        app_process_test::waitForEffect (
            window.id, [&]
            {
                const auto others = app_process_test::otherWindows (app.getPid(), window.id);
                if (! others.empty())
                    popup = others.front();
                return popup.has_value(); },
            deadline);
        if (! popup)
            return std::nullopt;
        menuSeen = app_process_test::Clock::now();
        app_process_test::waitUntil ([&]
                                     { return x11_test::hasPainted ({ popup->x, popup->y, popup->width, popup->height }); },
                                     deadline);
        return popup;
    }

    // Clicks the item at its share of the open menu's height, once, when the menu has
    // been open for half a second.
    bool chooseItem (const x11_test::WindowInfo& popup, double share) const
    {
        app_process_test::waitUntil ([&]
                                     { return app_process_test::Clock::now() >= menuSeen + 500ms; },
                                     deadline);
        x11_test::raiseWindow (popup.id);
        return clickWhenIdle ({ popup.x + popup.width / 3, popup.y + (int) std::lround (share * popup.height) }, 300);
    }

    // Where the Samples menu's item lies, as a share of the menu's height.
    double samplesItemShare (int itemId) const { return geometry.samplesItems.at (itemId); }

    // Samples > the item.
    bool chooseSamplesItem (int itemId)
    {
        const auto popup = openMenu (corvane::menu_bar::samplesMenu);
        return popup && chooseItem (*popup, samplesItemShare (itemId));
    }

private:
    app_process_test::ApplicationProcess& app;
    x11_test::WindowInfo window;
    MenuGeometry geometry;
    std::chrono::milliseconds deadline;
    app_process_test::Clock::time_point menuSeen;
};
} // namespace samples_menu_process
