// The committed data files keep the promises the client relies on: the code
// font advances 32 pixels a glyph at 60 points, so a byte of map.txt covers
// one 32-pixel column; map.txt fits the 20 by 40 grid; every word can be typed;
// the pictures have the sizes the client draws them at.

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// DATA_DIR comes from the build as a string; the paths below add their own leading slash to it.
const std::string DataDir = DATA_DIR;

// A file that cannot be opened gives an empty string rather than an error, so the tests notice it
// through their line counts. Binary mode keeps carriage returns, which the byte checks below then
// reject.
std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Splits at every line feed, as the client does: a file that ends with one
// gives an empty last piece.
std::vector<std::string> SplitLines(const std::string& text) {
    // Starting with one empty piece keeps back() valid for empty text, so the result is never
    // empty. "a\nb\n" gives "a", "b" and "".
    std::vector<std::string> pieces(1);
    for (const char byte : text) {
        if (byte == '\n') {
            pieces.emplace_back();
        } else {
            pieces.back() += byte;
        }
    }
    return pieces;
}

class CodeFont : public ::testing::Test {
protected:
    static constexpr int CodePoints = 60;
    static constexpr int ColumnWidth = 32;
    static constexpr int Columns = 40;

    // A failed ASSERT here skips the test body, yet TearDown still runs, which is why the font may
    // be null there.
    void SetUp() override {
        ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
        font = TTF_OpenFont((DataDir + "/font/Share-TechMono.ttf").c_str(), CodePoints);
        ASSERT_NE(font, nullptr) << TTF_GetError();
    }

    void TearDown() override {
        if (font != nullptr) {
            // The font has to be closed while the library is still initialised, so this comes
            // before TTF_Quit.
            TTF_CloseFont(font);
        }
        TTF_Quit();
    }

    TTF_Font* font = nullptr;
};

TEST_F(CodeFont, EveryPrintableAsciiByteHasAGlyphThatAdvancesOneColumn) {
    // Misfits are gathered into one string so that a single run names every bad glyph instead of
    // stopping at the first.
    std::ostringstream wrong;
    for (Uint32 byte = 0x20; byte <= 0x7E; ++byte) {
        int minX = 0, maxX = 0, minY = 0, maxY = 0, advance = 0;
        const bool provided = TTF_GlyphIsProvided32(font, byte) != 0;
        const bool measured = TTF_GlyphMetrics32(font, byte, &minX, &maxX, &minY, &maxY, &advance) == 0;
        if (!provided || !measured || advance != ColumnWidth) {
            wrong << " '" << static_cast<char>(byte) << "'" << (provided ? "" : " missing") << " advances " << advance;
        }
    }
    EXPECT_EQ(wrong.str(), "") << "glyphs that do not advance " << ColumnWidth << " pixels at " << CodePoints
                               << " points";
}

TEST_F(CodeFont, FortyBytesOfCodeSpanTheMapWidth) {
    // Mixes narrow and wide glyphs, since spacing between neighbours, such as kerning, would not
    // show when glyphs are measured singly. The size check guards against a miscount around the
    // escaped quote.
    const std::string line = "W.i|m@{}[]()#$%&*+-/:;<=>?^_`~'\"!,0Agjyq";
    ASSERT_EQ(line.size(), static_cast<std::size_t>(Columns));
    int width = 0, height = 0;
    ASSERT_EQ(TTF_SizeUTF8(font, line.c_str(), &width, &height), 0) << TTF_GetError();
    // 40 columns of 32 pixels make 1280, the width that map.png is held to below.
    EXPECT_EQ(width, Columns * ColumnWidth);
}

TEST(MapText, TwentyLinesOfAtMostFortyPrintableBytesEachEndingInALineFeed) {
    const std::string text = ReadFile(DataDir + "/map.txt");
    const std::vector<std::string> lines = SplitLines(text);
    // Twenty line feeds make 21 pieces, the last one empty. This must be an ASSERT because the
    // loop indexes the first twenty.
    ASSERT_EQ(lines.size(), 21u) << "20 lines, each ended by a line feed";
    EXPECT_EQ(lines.back(), "");
    for (std::size_t row = 0; row < 20; ++row) {
        const std::string& line = lines[row];
        EXPECT_LE(line.size(), 40u) << "line " << row + 1 << ": " << line;
        // Where char is signed, bytes from 0x80 up are negative and fail the lower bound (0xC3 is
        // -61); where it is unsigned they fail the upper one.
        const auto unprintable =
            std::find_if(line.begin(), line.end(), [](const char byte) { return byte < 0x20 || byte > 0x7E; });
        EXPECT_EQ(unprintable, line.end()) << "line " << row + 1 << " holds a byte that is not printable ASCII";
    }
}

TEST(WordList, AtLeastThreeHundredTypeableWordsEachEndingInALineFeed) {
    const std::string text = ReadFile(DataDir + "/words.txt");
    std::vector<std::string> words = SplitLines(text);
    ASSERT_FALSE(words.empty());
    // Stops the test here because pop_back would otherwise drop a real word unchecked.
    ASSERT_EQ(words.back(), "") << "the last line ends with a line feed";
    words.pop_back();
    EXPECT_GE(words.size(), 300u);
    for (std::size_t index = 0; index < words.size(); ++index) {
        const std::string& word = words[index];
        // The empty check is needed: find_first_not_of also returns npos for an empty string, so a
        // blank line would pass as a word.
        const bool typeable =
            !word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos;
        EXPECT_TRUE(typeable) << "line " << index + 1 << " \"" << word << "\" cannot be typed";
    }
}

using SurfacePtr = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

// The pointer is null when loading fails, so callers assert on it before use; unique_ptr does not
// call the deleter on null.
SurfacePtr LoadPicture(const std::string& name) {
    return {IMG_Load((DataDir + "/" + name).c_str()), SDL_FreeSurface};
}

TEST(Pictures, MapIsTheFullPage) {
    const SurfacePtr map = LoadPicture("map.png");
    ASSERT_NE(map, nullptr) << IMG_GetError();
    EXPECT_EQ(map->w, 1280);
    EXPECT_EQ(map->h, 1280);
}

TEST(Pictures, EachSpriteIsSixtyFourSquareWithSeeThroughSurroundings) {
    for (const std::string name : {"player1.png", "player2.png"}) {
        const SurfacePtr loaded = LoadPicture(name);
        ASSERT_NE(loaded, nullptr) << name << ": " << IMG_GetError();
        // Asked of the picture as loaded, because the RGBA32 copy made next has an alpha channel
        // whatever the file held.
        EXPECT_NE(loaded->format->Amask, 0u) << name << " has no alpha channel";

        // RGBA32 puts the bytes in memory as R, G, B, A on either endianness, so the alpha of
        // pixel x is byte 4 * x + 3 of its row.
        const SurfacePtr sprite(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGBA32, 0), SDL_FreeSurface);
        ASSERT_NE(sprite, nullptr) << SDL_GetError();
        ASSERT_EQ(sprite->w, 64) << name;
        ASSERT_EQ(sprite->h, 64) << name;
        int clear = 0, opaque = 0;
        for (int y = 0; y < sprite->h; ++y) {
            // Rows are stepped by pitch, the length of a row in bytes, which may include padding
            // beyond 4 * w.
            const auto* row = static_cast<const std::uint8_t*>(sprite->pixels) + y * sprite->pitch;
            for (int x = 0; x < sprite->w; ++x) {
                const std::uint8_t alpha = row[4 * x + 3];
                // Each comparison adds 0 or 1; partly transparent pixels count towards neither
                // total.
                clear += alpha == 0;
                opaque += alpha == 255;
            }
        }
        // More than 1024 of the 4096 pixels must be fully clear, and as many fully opaque.
        EXPECT_GT(clear, 64 * 64 / 4) << name << " hides too much of the map";
        EXPECT_GT(opaque, 64 * 64 / 4) << name << " is barely there";
    }
}

}  // namespace
