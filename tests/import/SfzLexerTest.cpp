#include "import/CorvaneSfzLexer.h"
#include "import/CorvaneSfzParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
namespace lexer = corvane::sfz_lexer;

// Each token as one line of text: a header as the text between its "<" and ">" (both
// included); an opcode as "name|the value's place in the text|the value as read".
class Recorder final : public lexer::TokenReceiver
{
public:
    explicit Recorder (const lexer::Text& textRead) : text (textRead) {}

    std::vector<juce::String> tokens;
    size_t stopAfter = 1000;

    bool header (const lexer::HeaderToken& token) override
    {
        tokens.push_back ("H" + slice (token.position, token.closePosition + 1) + " " + lexer::toString (token.name));
        return tokens.size() < stopAfter;
    }

    bool opcode (const lexer::OpcodeToken& token) override
    {
        tokens.push_back ("O" + slice (token.nameStart, token.nameEnd) + "|" + slice (token.valueStart, token.valueEnd) + "|"
                          + lexer::toString (token.value));
        return tokens.size() < stopAfter;
    }

private:
    const lexer::Text& text;

    juce::String slice (size_t begin, size_t end) const { return lexer::toString (text, begin, end); }
};

struct LexCase
{
    const char* text;
    std::vector<const char*> tokens;
};
} // namespace

TEST (SfzLexer, TokensStandWhereTheTextHasThem)
{
    const LexCase cases[] = {
        { "<region> sample=My Piano C4.wav lokey=60",
          { "H<region> region", "Osample|My Piano C4.wav|My Piano C4.wav", "Olokey|60|60" } },
        { "< Group >\r\n LoVel = 0 // hivel=9\r\nhivel=\"a b\"x",
          { "H< Group > Group", "OLoVel|0|0", "Ohivel|\"a b\"|a b" } },
        // A block comment inside a value reads as a space; one that goes on to the next
        // line ends the value at the end of its line.
        { "<region> sample=a/* x */b.wav", { "H<region> region", "Osample|a/* x */b.wav|a b.wav" } },
        { "sample=a/*c\nd*/b.wav <region>", { "Osample|a|a", "H<region> region" } },
        { "<control> default_path=x <region> lokey=", { "H<control> control", "Odefault_path|x|x", "H<region> region", "Olokey||" } },
        { "<region unclosed sample=a.wav\nlokey=1", { "Olokey|1|1" } },
        { "x=a<b y=\"q", { "Ox|a<b|a<b", "Oy|\"q|q" } },
        { "<region>\rsample=a\rlokey=1\r\n\nhikey=2", { "H<region> region", "Osample|a|a", "Olokey|1|1", "Ohikey|2|2" } },
        { "<r\xc3\xa9gion> \xc3\xa9=\xc3\xbc", { "H<r\xc3\xa9gion> r\xc3\xa9gion", "O\xc3\xa9|\xc3\xbc|\xc3\xbc" } },
        { "loneword = =2 <a> b =c", { "Oloneword|=2|=2", "H<a> a", "Ob|c|c" } },
        { "== word <a>", { "H<a> a" } },
        { "/* <region> sample=x */ // <group>", {} },
    };

    for (const auto& c : cases)
    {
        const auto source = juce::String::fromUTF8 (c.text);
        SCOPED_TRACE (source);
        const auto text = lexer::toText (source);

        std::vector<juce::String> expected;

        for (const auto* token : c.tokens)
            expected.push_back (juce::String::fromUTF8 (token));

        Recorder fromCodePoints (text);
        lexer::read (text, fromCodePoints);
        EXPECT_EQ (fromCodePoints.tokens, expected);

        // A juce::String read in place gives the same tokens at the same places.
        Recorder inPlace (text);
        lexer::read (source, inPlace);
        EXPECT_EQ (inPlace.tokens, expected);
    }
}

TEST (SfzLexer, TheReceiverStopsTheReadingAndAnOpenCommentIsReported)
{
    const auto text = lexer::toText ("<region> a=1 b=2\n<region> c=3 /* open");
    Recorder recorder (text);
    recorder.stopAfter = 2;
    EXPECT_TRUE (lexer::read (text, recorder).stopped);
    EXPECT_EQ (recorder.tokens, (std::vector<juce::String> { "H<region> region", "Oa|1|1" }));

    Recorder all (text);
    const auto end = lexer::read (text, all);
    EXPECT_FALSE (end.stopped);
    EXPECT_TRUE (end.endsInBlockComment);
    EXPECT_EQ (all.tokens.size(), 5u);
}

// The import's regions name the header they were written under, counted over every
// header of the text, so the re-export finds each region's text again.
TEST (SfzLexer, RegionsNameTheirOwnHeader)
{
    const auto document = corvane::sfz_parse::parseText ("<control> default_path=s/\n<global> sample=g.wav\n"
                                                         "<group> <region> lokey=1 <curve> <region> sample=a.wav\n"
                                                         "// <region> sample=c.wav\n<master>\n<region> key=3");
    ASSERT_EQ (document.regions.size(), 3u);
    EXPECT_EQ (document.regions[0].headerIndex, 3);
    EXPECT_EQ (document.regions[1].headerIndex, 5);
    EXPECT_EQ (document.regions[2].headerIndex, 7);
    EXPECT_EQ (document.regions[1].opcodes.at ("sample"), "a.wav");
    EXPECT_EQ (document.regions[2].opcodes.at ("sample"), "g.wav");
}
