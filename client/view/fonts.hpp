#pragma once
// The game's one font, data/font/Share-TechMono.ttf, at the sizes the screens
// keep open for the whole run.
//
// Threads: the client's main thread.

#include <memory>
#include <string_view>

typedef struct _TTF_Font TTF_Font;

namespace client {

inline constexpr std::string_view FontPath = "data/font/Share-TechMono.ttf";

struct FontCloser {
    void operator()(TTF_Font* font) const;
};
using FontPtr = std::unique_ptr<TTF_Font, FontCloser>;

// The font at `points`; the client aborts when it cannot be opened.
FontPtr OpenFontOrAbort(int points);

struct Fonts {
    // Opened in this order: 16, 70, 60, 24 points.
    static Fonts Open();

    FontPtr insertModeFont;  // 16 points: the insert-mode bar
    FontPtr endScreenFont;   // 70 points: the end texts
    FontPtr menuItemFont;    // 60 points: the menu items, and the code text
    FontPtr reportFont;      // 24 points: the match report, the keys, the progress
};

}  // namespace client
