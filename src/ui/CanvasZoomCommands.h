#pragma once

// The View menu's zoom of one page's canvas, as the command table runs it. Each page
// that shows a canvas hands its canvas panel; a page without one hands nothing, and
// the zoom commands stay disabled while it is shown. Message thread only.
class CanvasZoomCommands
{
public:
    virtual ~CanvasZoomCommands() = default;

    // The visible notes by a number of semitones of width; negative values zoom in.
    virtual void zoomKeysBy (double semitones) = 0;
    // The visible velocities by a number of steps; negative values zoom in.
    virtual void zoomVelocitiesBy (int steps) = 0;
};
