#pragma once
// One of the two avatars of a match, and what the local player can attack:
// the two-flash teleport, health, death and respawn. Drawing one is the
// view's (client/view/player_view).
//
// Threads: the client's main thread owns every player.

#include <cstdint>
#include <functional>
#include <memory>

#include "client/core/pixels.hpp"
#include "client/link/link.hpp"

namespace client {

// Something the local player can attack. The opponent's player is the only one.
class Target {
public:
    virtual bool IsAlive() const = 0;
    // The screen pixel of the top-left corner of the target's 64×64 sprite.
    virtual ScreenPoint ScreenPosition(const Camera& camera) const = 0;
    virtual void TakeDamage(std::int64_t amount, const LinkPtr& client) = 0;

protected:
    ~Target() = default;
};

// The step keys held down, one latch a direction.
struct PlayerDirection {
    bool Up = false;
    bool Down = false;
    bool Left = false;
    bool Right = false;
};

inline constexpr std::int64_t FullHealth = 100;
// The health bar spans the sprite's width; its coloured part lies inside a
// one-pixel black frame, so at full health it is two pixels narrower.
inline constexpr std::int32_t HealthBarFrame = 1;
inline constexpr std::int32_t HealthBarFullWidth = CellSize - 2 * HealthBarFrame;
inline constexpr float TeleportCooldown = 500;  // ms before another teleport may start
inline constexpr float RespawnDelay = 1000;     // ms from death to respawn
inline constexpr float FlashAlpha = 255;
inline constexpr float FlashRate = 0.5F;        // pixels of growth, units of opacity, per ms

// "send respawn: %v\n"
inline constexpr std::string_view SendRespawnFormat = "send respawn: {}\n";

class Player final : public Target {
public:
    // A new player at full health, alive and drawn; the creator sets its
    // positions and, for the local player, OnPlayerDie.
    explicit Player(bool me);

    bool IsAlive() const override { return alive; }
    ScreenPoint ScreenPosition(const Camera& camera) const override;
    void TakeDamage(std::int64_t amount, const LinkPtr& client) override;

    // Starts a teleport to (x, y) if one may start now; says whether it did.
    bool StartTeleport(float x, float y);

    // Advances the flash, the cooldown and the local player's respawn by
    // `deltaTime` milliseconds of frame time.
    void Update(float deltaTime);

    // Places the flash square for the view, once a frame after the update:
    // the next Update reads the size the square was last placed with.
    void updateTeleportRect(const Camera& camera);
    void PlaceFlash(const Camera& camera);
    // Every screen pixel that drawing the player may touch: its sprite and
    // health bar, and the flash square where it was last placed.
    Rect DrawnArea(const Camera& camera) const;

    bool Flashing() const { return teleporting || dying; }

    // The death step and the respawn step: the local player applies them to
    // itself; match events apply them to the opponent's copy.
    void Die();
    void Respawn(const client::Position& at);

    // Width of the health bar's coloured part, in pixels.
    std::int32_t HealthBarWidth() const;

    LinkPtr client;  // where the local player's respawn is reported
    bool me = false;
    client::Position StartPosition;
    client::Position Position;
    PlayerDirection Direction;
    bool drawTexture = true;
    bool alive = true;
    std::int64_t health = FullHealth;
    bool dying = false;
    float respawnTime = 0;
    std::uint64_t Kills = 0;
    bool teleporting = false;
    float teleportCooldown = 0;
    client::Position TeleportPosition;
    float teleportAlpha = 0;
    Rect teleportRect;
    float teleportRectW = 0;
    float teleportRectH = 0;
    std::function<void()> OnPlayerDie;

private:
    // Where updateTeleportRect places the square for this camera.
    Rect nextTeleportRect(const Camera& camera) const;
    void flashStep(float deltaTime);
    void respawnStep(float deltaTime);
};

}  // namespace client
