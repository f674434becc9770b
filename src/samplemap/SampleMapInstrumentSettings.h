#pragma once

#include "document/SampleMapDocument.h"
#include "model/SampleMapInstrumentEnvelopeSettings.h"
#include "samplemap/SampleMapUiSettings.h"

#include <juce_core/juce_core.h>

class SampleMapView;

// The Sample Map page's side of the instrument panel: the envelope, the volume, the
// velocity sensitivity and the drums mode of the map, as operations on its document.
// The page owns this and outlives it. Message thread only.
class SampleMapInstrumentSettings
{
public:
    SampleMapInstrumentSettings (SampleMapView& page, SampleMapDocument& document) noexcept;

    // Has the instrument panel report here and shows the map's values in it.
    void initialiseInstrumentPanel();
    void syncInstrumentPanel();
    void beginInstrumentEditGesture();
    void endInstrumentEditGesture();

    // Sets the map's envelope (clamped); records no undo step.
    void setInstrumentEnvelope (const SampleMapInstrumentEnvelopeSettings& envelope);

    // The instrument panel's reports; values are clamped and a value equal to the
    // stored one changes nothing.
    void setVelocitySensitivityDb (float db);
    void setInstrumentVolumeDb (int db);
    void setDrumsPercussionMode (bool enabled);
    void changeInstrumentEnvelope (const SampleMapInstrumentEnvelopeSettings& envelope);

    // The sensitivity the user last chose on the slider (or the stored one): what
    // "CorvaneUi" keeps. A map that brings its own (an opened project, a Creator run)
    // changes the map's value, never this one.
    float getUserVelocitySensitivityDb() const noexcept { return userVelocitySensitivityDb; }
    void setUserVelocitySensitivityDb (float db) noexcept { userVelocitySensitivityDb = db; }

private:
    SampleMapView& page;
    SampleMapDocument& document;

    // The sensitivity slider saves "CorvaneUi" once, when its gesture ends.
    bool uiSettingsSavePending = false;
    float userVelocitySensitivityDb = sample_map_ui_settings::defaultVelocitySensitivityDb;

    JUCE_DECLARE_NON_COPYABLE (SampleMapInstrumentSettings)
};
