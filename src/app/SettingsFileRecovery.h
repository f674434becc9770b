#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <string_view>

// What can be kept of a settings file that does not read as a whole (cut short, nested
// too deeply, a bad character, a DOCTYPE): the sections of its "CorvaneSettings" root
// that read whole on their own, in their order. A known list ("KNOWNPLUGINS", written
// there by an earlier version) keeps its complete entries even when the section
// itself is damaged. Nesting is never followed by recursion, so the depth of the
// damaged text does not matter. Linear in the text's length. Plain function, any thread.
namespace corvane::settings_file_recovery
{
struct Recovery
{
    // A "CorvaneSettings" root (version "1") holding the sections kept; never null.
    std::unique_ptr<juce::XmlElement> root;
    // The tags of the sections kept and of those lost, in the file's order; the known
    // list is counted apart below.
    juce::StringArray kept, lost;
    // The text ends inside a section or between two: whatever followed is unknown.
    bool cutShort = false;
    // The text holds the root's opening tag.
    bool foundRoot = false;
    // Whether a known list was found, and how many of its entries were kept whole and
    // how many began but could not be read.
    bool heldKnownList = false;
    int knownListEntries = 0;
    int knownListSkipped = 0;
};

// With `skippedTag`, a section of that tag (ignoring case) is passed over unread,
// neither kept nor lost: its text is only walked to find its end.
Recovery recoverSections (const juce::String& text, const juce::String& skippedTag = {});

// Where a section lies in the UTF-8 text of a settings file whose structure was
// checked whole (xml_depth_limit::checkStructure accepted it): the byte of its '<' and
// the byte just past its end.
struct SectionRange
{
    size_t begin = 0;
    size_t end = 0;
};

// The first section of the "CorvaneSettings" root whose tag is exactly `tag`, found by
// walking past the root's other sections without reading them; nothing when there is
// none. Linear in the text's length.
std::optional<SectionRange> findSection (std::string_view utf8, const juce::String& tag);

// One sentence or two for the user: the damaged file was kept as `copy` and a new one
// started with what `recovery` kept; what was lost is back to its defaults.
juce::String describe (const Recovery& recovery, const juce::File& copy);
} // namespace corvane::settings_file_recovery
