#include "samplemap/SampleMapContextMenu.h"

#include "ui/ComponentOnScreenScale.h"

namespace sample_map_context_menu
{
juce::PopupMenu::Options makeOptions (juce::Point<int> screenPosition, float scale)
{
    return juce::PopupMenu::Options()
        .withTargetScreenArea ({ screenPosition.x, screenPosition.y, 1, 1 })
        .withStandardItemHeight (juce::jmax (1, juce::roundToInt (24.0f * scale)));
}

void complete (juce::Component* ownerOrNull, std::unique_ptr<juce::PopupMenu>& holder, int itemId,
               const std::function<void (int)>& onResult)
{
    if (ownerOrNull == nullptr)
        return;

    if (holder != nullptr)
    {
        holder->setLookAndFeel (nullptr);
        holder.reset();
    }
    if (onResult)
        onResult (itemId);
}

void show (std::unique_ptr<juce::PopupMenu>& holder,
           WaveformContextMenuLookAndFeel& lookAndFeel,
           juce::Component& owner,
           juce::Point<int> screenPosition,
           const corvane::samples_menu::State& state,
           std::function<void (int)> onResult)
{
    auto menu = std::make_unique<juce::PopupMenu>();
    corvane::samples_menu::populateMenu (*menu, state, nullptr);

    const float scale = corvane::ui::getOnScreenScale (owner);
    lookAndFeel.menuScale = scale;
    menu->setLookAndFeel (&lookAndFeel);

    if (holder != nullptr)
        holder->setLookAndFeel (nullptr);
    holder = std::move (menu);

    juce::Component::SafePointer<juce::Component> safeOwner (&owner);
    auto* heldBy = &holder;
    holder->showMenuAsync (makeOptions (screenPosition, scale), [safeOwner, heldBy, onResult = std::move (onResult)] (int result)
    {
        // The holder belongs to the owner: it is touched only while the owner exists.
        if (auto* ownerNow = safeOwner.getComponent())
            complete (ownerNow, *heldBy, result, onResult);
    });
}
} // namespace sample_map_context_menu
