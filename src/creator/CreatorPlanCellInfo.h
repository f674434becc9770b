#pragma once

#include <juce_core/juce_core.h>

// One cell of the Creator's capture plan as the header's file information shows it.
struct CreatorPlanCellInfo
{
    int rootKey = 60;
    int lowKey = 60;
    int highKey = 60;
    int lowVelocity = 1;
    int highVelocity = 127;
    // The name recorded by the cell's completed capture; empty without one.
    juce::String captureName;
};
