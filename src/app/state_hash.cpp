/*
 * Feeds the board into a running hash in a fixed order, so adding, dropping or swapping a field
 * makes hashes recorded earlier stop matching.
 */
#include "app/state_hash.hpp"

#include <bit>
#include <cstdio>
#include <string_view>

#include "core/game_manager.hpp"
#include "core/scene_contract.hpp"
#include "inventory/inventory.hpp"
#include "platform/hash.hpp"
#include "platform/scene.hpp"

namespace cp {

std::uint64_t stateHash(const Scene& scene) {
    const auto* hub = contract::onHub<GameManagerScript>(scene);
    if (!hub) return 0;
    Fnv1a64 h;
    for (const GameObject* piece : hub->FindAllCoinsAndPrizesOnTheGround()) {
        // A piece awaiting removal is left out, so the hash does not depend on whether the removal
        // has been carried out yet.
        if (piece->pendingRemoval()) continue;
        h.text(piece->tag());
        const Vec3 p = piece->position();
        const Quat q = piece->rotation();
        for (float v : {p.x, p.y, p.z, q.x, q.y, q.z, q.w}) h.f32(v);
    }
    h.u32(static_cast<std::uint32_t>(hub->playerActualCoins));
    h.u32(static_cast<std::uint32_t>(hub->playerXP));
    const auto* inventory = contract::onHub<Inventory>(scene);
    h.f32(inventory ? inventory->bitcoins : 0.0f);
    return h.value();
}

std::string stateHashText(const Scene& scene) {
    // Sixteen digits and the terminator; small values are padded, so 0x2a ends in "2a" after
    // fourteen zeros.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(stateHash(scene)));
    return text;
}

}  // namespace cp
