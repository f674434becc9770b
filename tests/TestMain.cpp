#include "TestXErrorHandler.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <cstring>
#include <memory>

// Holds JUCE's GUI initialiser for the whole run so tests can create components
// and pump the message loop with MessageManager::runDispatchLoopUntil.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    if (testing::GTEST_FLAG (list_tests))
        return RUN_ALL_TESTS();

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    installTestXErrorHandler();
    return RUN_ALL_TESTS();
}
