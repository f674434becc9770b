// libFuzzer target for the typed values of the Creator's settings: the Length and
// Threshold parsers, the integer reading of typed text and the device-rate text. The
// first byte is the current value handed to the parsers; the rest is the typed text,
// read as UTF-8 when it is valid and byte by byte otherwise. A parsed value must lie in
// its editor's range or be the current value. Needs juce_core.

#include "creator/CreatorSettingsText.h"
#include "model/StrictUtf8.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
void check (bool condition)
{
    if (! condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    namespace text = corvane::creator::settings_text;
    if (size == 0)
        return 0;

    const int current = (int) data[0] - 128;
    const auto typed = corvane::strict_utf8::decode (data + 1, size - 1);

    const int length = text::parseLength (typed, current);
    check (length == current || (length >= 0 && length <= 200));
    check (text::formatLength (length).isNotEmpty());

    const int threshold = text::parseThreshold (typed, current);
    check (threshold == current || (threshold >= -120 && threshold <= 0));
    check (text::formatThreshold (threshold).endsWith (" dB"));

    (void) text::readCInteger (typed);
    (void) text::isIntegerText (typed);

    if (size >= 1 + sizeof (double))
    {
        double rate = 0.0;
        std::memcpy (&rate, data + 1, sizeof (double));
        check (text::sampleRateText (rate).endsWith (" kHz"));
        (void) text::recordingLevelText (rate > -1.0e6 && rate < 1.0e6 ? rate : 0.0);
    }
    return 0;
}
