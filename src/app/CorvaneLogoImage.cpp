/*
 * Draws a word mark into a transparent image and cuts images down to their visible part. Loading
 * looks in JUCE's shared image cache first and draws only on a miss, so callers normally share one
 * set of pixels.
 */
#include "app/CorvaneLogoImage.h"

namespace corvane::logo_image
{
namespace
{
// The image cache's key for the logo.
constexpr juce::int64 cacheHashCode = 0x436f7276616e654cLL;

juce::Image draw()
{
    juce::Image image (juce::Image::ARGB, 1192, 177, true);
    juce::Graphics g (image);

    const juce::Rectangle<float> mark (40.0f, 28.0f, 1112.0f, 121.0f);
    g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 118.0f, juce::Font::bold)
                   .withExtraKerningFactor (0.12f));
    g.setColour (juce::Colour (0xffc88c46u));
    g.drawFittedText ("CORVANE", mark.toNearestInt(), juce::Justification::centredRight, 1, 1.0f);
    return image;
}
} // namespace

juce::Image load()
{
    // The cache may drop an image that nothing else holds, so a later call can miss and draw
    // again.
    auto image = juce::ImageCache::getFromHashCode (cacheHashCode);
    if (! image.isValid())
    {
        image = draw();
        juce::ImageCache::addImageToCache (image, cacheHashCode);
    }
    return image;
}

juce::Image cropToVisiblePixels (const juce::Image& image)
{
    if (! image.isValid())
        return image;

    // The edges start inverted, so the first visible pixel sets all four, and right stays -1 if
    // there is none.
    int left = image.getWidth(), top = image.getHeight(), right = -1, bottom = -1;
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            if (pixels.getPixelColour (x, y).getAlpha() > 0)
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
                top = juce::jmin (top, y);
                bottom = juce::jmax (bottom, y);
            }
        }
    }

    if (right < 0)
        return image;

    // Right and bottom are inclusive, hence the + 1: columns 40 to 1151 are 1112 wide.
    const juce::Rectangle<int> visible (left, top, right - left + 1, bottom - top + 1);
    if (visible == image.getBounds())
        return image;

    // A clipped image still refers to the original's pixels; the copy has its own.
    return image.getClippedImage (visible).createCopy();
}
} // namespace corvane::logo_image
