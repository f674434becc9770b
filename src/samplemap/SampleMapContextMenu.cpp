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

void complete (juce::Component* ownerOrNull, Holder& holder, juce::uint64 generation, int itemId,
               const std::function<void (int)>& onResult)
{
    if (ownerOrNull == nullptr)
        return;

    // A menu opened after this one has replaced it: that one stays until its own end.
    if (holder.menu != nullptr && holder.generation == generation)
    {
        holder.menu->setLookAndFeel (nullptr);
        holder.menu.reset();
    }
    if (onResult)
        onResult (itemId);
}

void showHeld (Holder& holder,
               std::unique_ptr<juce::PopupMenu> menu,
               WaveformContextMenuLookAndFeel& lookAndFeel,
               juce::Component& owner,
               juce::Point<int> screenPosition,
               std::function<void (int)> onResult)
{
    const float scale = corvane::ui::getOnScreenScale (owner);
    lookAndFeel.menuScale = scale;
    menu->setLookAndFeel (&lookAndFeel);

    if (holder.menu != nullptr)
        holder.menu->setLookAndFeel (nullptr);
    holder.menu = std::move (menu);
    const auto generation = ++holder.generation;

    juce::Component::SafePointer<juce::Component> safeOwner (&owner);
    auto* heldBy = &holder;
    holder.menu->showMenuAsync (makeOptions (screenPosition, scale),
                                [safeOwner, heldBy, generation, onResult = std::move (onResult)] (int result)
                                {
                                    // The holder belongs to the owner: it is touched only while the owner exists.
                                    if (auto* ownerNow = safeOwner.getComponent())
                                        complete (ownerNow, *heldBy, generation, result, onResult);
                                });
}

void show (Holder& holder,
           WaveformContextMenuLookAndFeel& lookAndFeel,
           juce::Component& owner,
           juce::Point<int> screenPosition,
           const corvane::samples_menu::State& state,
           std::function<void (int)> onResult,
           const corvane::samples_menu::Callbacks* available)
{
    auto menu = std::make_unique<juce::PopupMenu>();
    corvane::samples_menu::populateMenu (*menu, state, nullptr, available);
    showHeld (holder, std::move (menu), lookAndFeel, owner, screenPosition, std::move (onResult));
}
} // namespace sample_map_context_menu
