/*
 * Copies two Inventory settings out to the scene: the volume to a sound source and the vibration
 * state to a pair of indicators. Both components find the Inventory at start and poll it each
 * frame, so no change notice is needed.
 */
#include "settings/settings_widgets.hpp"

#include "inventory/inventory.hpp"
#include "platform/audio.hpp"
#include "platform/engine.hpp"

namespace cp {

void Volume::start() {
    inventory = Inventory::find(scene());
    audioSource = getComponent<AudioSource>();
    if (!inventory || !audioSource) {
        services().log().warning("Volume: needs an Inventory on \"GameController\" and a sound source");
        return;
    }
    audioSource->volume = inventory->volume;
}

void Volume::update() {
    // Writes only when the two differ, and does nothing if start found either one missing.
    if (inventory && audioSource && audioSource->volume != inventory->volume)
        audioSource->volume = inventory->volume;
}

void ToggleVibrate::start() {
    inventory = Inventory::find(scene());
    if (!inventory) services().log().warning("ToggleVibrate: no Inventory on \"GameController\"");
    if (vibrateDisable) vibrateDisable->setActive(false);
}

void ToggleVibrate::update() {
    if (!inventory) return;
    const bool on = inventory->enableVibrate == 1;
    const bool off = inventory->enableVibrate == 0;
    // A value other than 0 or 1 leaves both indicators as they are.
    if (!on && !off) return;
    if (vibrateDisable) vibrateDisable->setActive(off);
    if (vibrateEnable) vibrateEnable->setActive(on);
}

}  // namespace cp
