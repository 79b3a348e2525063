/*
 * Gathers the spots first, because Under already takes them, then draws the marks and players
 * between Under and Over, which gets those same spots.
 */
#include "client/view/play_field.hpp"

#include "client/view/map_with_code.hpp"
#include "client/view/player_view.hpp"

namespace client {

void DrawPlayField(SDL_Renderer* renderer, PageView& page, const Camera& camera, const bool showCode,
                   const PlayerOnPage& back, const PlayerOnPage& front, const PageMark& under,
                   const PageMark& over) {
    Spots spots;
    if (showCode) {
        // The spot comes from Area, the drawing from Draw: a mark without an Area gets no spot of
        // its own.
        if (under.Area) spots.Add(*under.Area);
        if (over.Area) spots.Add(*over.Area);
        spots.Add(back.Who.DrawnArea(camera));
        spots.Add(front.Who.DrawnArea(camera));
    }
    page.Under(renderer, camera, showCode, spots);
    if (under.Draw) under.Draw();
    DrawPlayer(renderer, back.Who, back.Sprite, camera);
    DrawPlayer(renderer, front.Who, front.Sprite, camera);
    if (over.Draw) over.Draw();
    page.Over(renderer, camera, showCode, spots);
}

}  // namespace client
