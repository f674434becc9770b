/*
 * Draws a level meter with a short peak hold and a steady fall in decibels. On each timer tick the
 * levels written by the owner go through stepSide(), which updates an envelope, a displayed value
 * and a hold count per side. paint() reads only the displayed values, and a repaint is requested
 * only when one of them has moved enough.
 */
#include "creator/CreatorInputPeakMeter.h"

#include <cmath>

namespace
{
// This is -100 dB, well below the meter's floor. It keeps the logarithm finite when the level is
// 0.
constexpr float silentLevel = 0.00001f;
constexpr float repaintThreshold = 0.0001f;

float levelToDb (float level)
{
    return 20.0f * std::log10 (juce::jmax (level, silentLevel));
}

// One side's ballistics for one tick.
void stepSide (bool active, float level, float& envelope, float& display, int& hold)
{
    // An inactive meter drops to zero at once, with no hold or fall.
    if (! active)
    {
        hold = 0;
        display = 0.0f;
        envelope = 0.0f;
        return;
    }

    const auto catchPeak = [&]
    {
        envelope = level;
        display = level;
        hold = CreatorInputPeakMeter::holdTicks;
    };

    // Equality counts as a peak, so a steady level keeps renewing its hold.
    if (level >= envelope)
    {
        catchPeak();
        return;
    }

    // After a peak of 1.0 followed by silence, two ticks still show 1.0 and the third shows about
    // 0.912, which is 0.8 dB lower.
    if (hold > 0)
    {
        --hold;
        display = envelope;
        return;
    }

    auto db = juce::jmax (levelToDb (envelope), CreatorInputPeakMeter::floorDb) - CreatorInputPeakMeter::fallDbPerTick;
    db = juce::jmax (db, CreatorInputPeakMeter::floorDb);
    // At the floor the envelope becomes exactly 0, so the bar disappears instead of resting at a
    // tiny level.
    envelope = db > CreatorInputPeakMeter::floorDb ? std::pow (10.0f, db / 20.0f) : 0.0f;
    display = juce::jmax (envelope, level);

    // The fall may have passed below the current level. An envelope of 0.5 falls to about 0.456,
    // so a level of 0.49 is caught as a new peak and held.
    if (level >= envelope)
        catchPeak();
}
} // namespace

CreatorInputPeakMeter::CreatorInputPeakMeter()
{
    setOpaque (false);
    startTimer (timerIntervalMs);
}

CreatorInputPeakMeter::~CreatorInputPeakMeter()
{
    stopTimer();
}

void CreatorInputPeakMeter::tick()
{
    const auto previousLeft = displayLeft;
    const auto previousRight = displayRight;

    // A side without a channel is fed 0, so its bar falls away normally when the channel count
    // drops.
    stepSide (active, channels >= 1 ? levelLeft : 0.0f, peakLeft, displayLeft, holdLeft);
    stepSide (active, channels >= 2 ? levelRight : 0.0f, peakRight, displayRight, holdRight);

    if (std::abs (displayLeft - previousLeft) > repaintThreshold || std::abs (displayRight - previousRight) > repaintThreshold)
        repaint();
}

float CreatorInputPeakMeter::barFraction (float level, bool isActive)
{
    if (! isActive)
        return 0.0f;

    // A level of 0.1 is -20 dB and fills 40/60 of the bar, about 0.67. Levels above 1.0 stay at a
    // full bar.
    return juce::jlimit (0.0f, 1.0f, (juce::jmax (levelToDb (level), floorDb) - floorDb) / -floorDb);
}

void CreatorInputPeakMeter::paint (juce::Graphics& g)
{
    const auto w = (float) juce::jmax (0, getWidth() - 1);
    const auto h = (float) juce::jmax (0, getHeight() - 1);

    // Frame.
    const juce::Rectangle<float> outer (0.5f, 0.5f, w, h);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3c3c3cu), 0.0f, outer.getY(),
                                             juce::Colour (0xff191919u), 0.0f, outer.getBottom(), false));
    g.fillRoundedRectangle (outer, 6.0f);
    g.setColour (juce::Colour (0xff050505u));
    g.drawRoundedRectangle (outer, 6.0f, 1.0f);
    g.setColour (juce::Colour (active ? 0xbf586a68u : 0x4c586a68u));
    g.drawRoundedRectangle ({ 1.5f, 1.5f, w - 2.0f, h - 2.0f }, 6.0f, 1.0f);

    // Bars.
    const float x = 4.5f, y = 4.5f;
    const float bw = juce::jmax (w - 8.0f, 0.0f);
    const float bh = juce::jmax (h - 8.0f, 0.0f);

    // The gradient spans the full bar width and not the filled length, so a given level keeps its
    // colour as the bar moves.
    juce::ColourGradient barGradient (juce::Colour (0xff38a85cu), x, 0.0f, juce::Colour (0xffce4a4au), x + bw, 0.0f, false);
    barGradient.addColour (0.72, juce::Colour (0xffe6c03eu));
    g.setGradientFill (barGradient);

    const auto drawBar = [&] (float level, float top, float height)
    {
        const auto length = barFraction (level, active) * bw;
        if (length > 0.0f)
            g.fillRoundedRectangle ({ x, top, length, height }, 4.0f);
    };

    if (channels < 2)
    {
        drawBar (displayLeft, y, bh);
    }
    else
    {
        // Two bars share the height with a 3 pixel gap: 23 pixels give two bars of 10.
        const float b = (bh - 3.0f) / 2.0f;
        drawBar (displayLeft, y, b);
        drawBar (displayRight, y + b + 3.0f, b);
    }

    // Scale: marks at -60, -24, -12, -6 and 0 dB.
    g.setFont (juce::Font (10.0f));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (active ? 0xb2 : 0x4c)));

    struct Mark
    {
        const char* text;
        float position;
        int shift;
    };
    // Positions follow the bar's scale, so -24 dB sits at 36/60 = 0.6. A shift of 14 centres the
    // 28 pixel text on its mark, while 6 and 17 move the end labels inwards.
    const Mark marks[] = { { "-60", 0.0f, 6 }, { "-24", 0.6f, 14 }, { "-12", 0.8f, 14 }, { "-6", 0.9f, 14 }, { "0", 1.0f, 17 } };

    for (const auto& mark : marks)
        g.drawText (mark.text, juce::roundToInt (x + mark.position * bw) - mark.shift, 0, 28, getHeight(),
                    juce::Justification::centred, false);
}
