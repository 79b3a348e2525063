#pragma once
// One of the two avatars of a match, and what the local player can attack:
// the two-flash teleport, health, death and respawn. Drawing one is the
// view's (client/view/player_view).
//
// Threads: the client's main thread owns every player.

#include <cstdint>
#include <functional>
#include <memory>

#include "client/core/match/pixels.hpp"
#include "client/link/link.hpp"
#include "rules/match_ledger.hpp"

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

using rules::FullHealth;
// The health bar spans the sprite's width; its coloured part lies inside a
// one-pixel black frame, so at full health it is two pixels narrower.
inline constexpr std::int32_t HealthBarFrame = 1;
inline constexpr std::int32_t HealthBarFullWidth = CellSize - 2 * HealthBarFrame;
inline constexpr float TeleportCooldown = 500;  // ms before another teleport may start
inline constexpr float RespawnDelay = 1000;     // ms from death to respawn
inline constexpr float FlashAlpha = 255;
inline constexpr float FlashRate = 0.5F;        // pixels of growth, units of opacity, per ms

class Player final : public Target {
public:
    // A new player at full health, alive and drawn, standing at `start`,
    // where the local player also comes back after each death.
    Player(bool me, const client::Position& start);

    bool IsAlive() const override { return alive_; }
    ScreenPoint ScreenPosition(const Camera& camera) const override;
    void TakeDamage(std::int64_t amount, const LinkPtr& client) override;

    // Starts a teleport to (x, y) if one may start now; says whether it did.
    bool StartTeleport(float x, float y);
    // A step's teleport: only while no teleport runs and the step's key has
    // been let go since its last step (a held key steps once).
    bool StartStep(bool PlayerDirection::*key, float x, float y);
    void ReleaseStepKey(bool PlayerDirection::*key) { direction_.*key = false; }

    // Advances the flash, the cooldown and the local player's respawn by
    // `deltaTime` milliseconds of frame time. Says whether the local player
    // came back in it: reporting that is the match's.
    bool Update(float deltaTime);

    // Places the flash square for the view, once a frame after the update:
    // the next Update reads the size the square was last placed with.
    void updateTeleportRect(const Camera& camera);
    void PlaceFlash(const Camera& camera);
    // Every screen pixel that drawing the player may touch: its sprite and
    // health bar, and the flash square where it was last placed.
    Rect DrawnArea(const Camera& camera) const;

    bool Flashing() const { return teleporting_ || dying_; }

    // The death step and the respawn step: the local player applies them to
    // itself; match events apply them to the opponent's copy.
    void Die();
    void Respawn(const client::Position& at);
    // Ends every flash at once, for a copy placed without animation: a
    // running teleport lands on its target, a death flash is spent, the
    // cooldown is over, and the sprite shows while the player is alive.
    void Settle();

    // One more death of the opponent, scored by the local player.
    void CountKill() { ++kills_; }

    // Width of the health bar's coloured part, in pixels.
    std::int32_t HealthBarWidth() const;

    // What the view, the bot and the tests read.
    bool me() const { return me_; }
    const client::Position& StartPosition() const { return startPosition_; }
    const client::Position& Position() const { return position_; }
    const PlayerDirection& Direction() const { return direction_; }
    bool drawTexture() const { return drawTexture_; }
    std::int64_t health() const { return health_; }
    bool dying() const { return dying_; }
    float respawnTime() const { return respawnTime_; }
    std::uint64_t Kills() const { return kills_; }
    bool teleporting() const { return teleporting_; }
    float teleportCooldown() const { return teleportCooldown_; }
    const client::Position& TeleportPosition() const { return teleportPosition_; }
    // Where it stands once a jump under way has landed.
    const client::Position& Landed() const { return teleporting_ ? teleportPosition_ : position_; }
    float teleportAlpha() const { return teleportAlpha_; }
    const Rect& teleportRect() const { return teleportRect_; }
    float teleportRectW() const { return teleportRectW_; }
    float teleportRectH() const { return teleportRectH_; }

    // Called when the local player dies.
    std::function<void()> OnPlayerDie;

private:
    // The tests' scene-setting (tests/support/scene.hpp) puts a player where
    // play would take long to bring it.
    friend struct Scene;

    // Where updateTeleportRect places the square for this camera.
    Rect nextTeleportRect(const Camera& camera) const;
    void flashStep(float deltaTime);
    bool respawnStep(float deltaTime);

    bool me_ = false;
    client::Position startPosition_;
    client::Position position_;
    PlayerDirection direction_;
    bool drawTexture_ = true;
    bool alive_ = true;
    std::int64_t health_ = FullHealth;
    bool dying_ = false;
    float respawnTime_ = 0;
    std::uint64_t kills_ = 0;
    bool teleporting_ = false;
    float teleportCooldown_ = 0;
    client::Position teleportPosition_;
    float teleportAlpha_ = 0;
    Rect teleportRect_;
    float teleportRectW_ = 0;
    float teleportRectH_ = 0;
};

}  // namespace client
