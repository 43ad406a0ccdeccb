// The text textures and the reflection shader on a real OpenGL context (a
// window of the desktop backend under a virtual X server): what the driver
// holds after BuildTextTextures, what DrawTime and DrawSectionTitle put on
// the screen, and the shader text compiled and linked by the driver's GLSL
// compiler.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/shader.h"
#include "gfx/text.h"
#include "platform/gl.h"
#include "platform/platform.h"

namespace {

// The test window needs only the default handling.
LRESULT TestWindowProc(WindowHandle window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    return DefaultWindowProcedure(window, message, wParam, lParam);
}

// The lit rectangle of a screen read back, and its brightest value.
struct ScreenInk {
    int left = 500, right = -1, top = 500, bottom = -1; // inclusive
    int brightest = 0;                                  // 0..255
};

// Finds the lit pixels of a 500 x 500 screen.
ScreenInk FindScreenInk(const std::vector<uint8_t>& screen) {
    ScreenInk ink;
    for (int y = 0; y < 500; ++y) {
        for (int x = 0; x < 500; ++x) {
            int value = screen[y * 500 + x];
            if (!value) continue;
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            ink.top = std::min(ink.top, y);
            ink.bottom = std::max(ink.bottom, y);
            ink.brightest = std::max(ink.brightest, value);
        }
    }
    return ink;
}

// One window with a current context for all cases.
class TextOnScreen : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(RegisterWindowClass("musicdisc", TestWindowProc, 0x1337));
        window = CreateMainWindow("musicdisc", "text test", 0, 0, 500, 500);
        ASSERT_NE(window, nullptr);
        ShowMainWindow(window, SW_SHOWNORMAL);
        context = CreateGLContext(window);
        ASSERT_NE(context, nullptr);
        ASSERT_TRUE(MakeGLContextCurrent(window, context));
        BuildTextTextures();
    }
    static void TearDownTestSuite() {
        MakeGLContextCurrent(nullptr, nullptr);
        if (context) DeleteGLContext(context);
        if (window) DestroyMainWindow(window);
    }
    void SetUp() override {
        if (!context) GTEST_SKIP() << "no GL context";
    }

    // Level 0 of a luminance texture as bytes.
    static std::vector<uint8_t> ReadTexture(uint32_t name, int* width, int* height) {
        glBindTexture(GL_TEXTURE_2D, name);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, height);
        std::vector<uint8_t> texels((size_t)*width * *height);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, texels.data());
        return texels;
    }

    // Clears the screen and sets the overlay projection and the text state
    // the frame composition uses: additive blending of textured grey.
    static void BeginOverlay() {
        glViewport(0, 0, 500, 500);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, 500, 500, 0, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glEnable(GL_TEXTURE_2D);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        glColor3ub(192, 192, 192);
    }

    // The red channel of the screen, top row first, in overlay coordinates.
    static std::vector<uint8_t> ReadScreen() {
        std::vector<uint8_t> rgba(500 * 500 * 4);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, 500, 500, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        std::vector<uint8_t> red(500 * 500);
        for (int y = 0; y < 500; ++y)
            for (int x = 0; x < 500; ++x) red[y * 500 + x] = rgba[((499 - y) * 500 + x) * 4];
        return red;
    }

    static WindowHandle window;
    static PlatformGLContext* context;
};
WindowHandle TextOnScreen::window = nullptr;
PlatformGLContext* TextOnScreen::context = nullptr;

TEST_F(TextOnScreen, TitleAtlasTexture) {
    ASSERT_NE(SectionTitleTexture, 0u);
    ASSERT_NE(SectionTitleTexture, 0xFFFFFFFFu);
    int width = 0, height = 0;
    std::vector<uint8_t> atlas = ReadTexture(SectionTitleTexture, &width, &height);
    ASSERT_EQ(width, 512);
    ASSERT_EQ(height, 512);
    for (int band = 0; band < 12; ++band) {
        int highest = 0;
        for (int y = 20 * band; y < 20 * band + 20; ++y)
            for (int x = 0; x < 445; ++x) highest = std::max<int>(highest, atlas[y * 512 + x]);
        EXPECT_EQ(highest, 255) << "band " << band;
    }
    for (int y = 0; y < 512; ++y) {
        for (int x = 0; x < 512; ++x) {
            if (y < 240 && x < 445) continue;
            ASSERT_EQ(atlas[y * 512 + x], 0) << x << "," << y;
        }
    }
    // A full mipmap chain, sampled nearest and clamped.
    GLint smallest = 0, value = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 9, GL_TEXTURE_WIDTH, &smallest);
    EXPECT_EQ(smallest, 1);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
    EXPECT_EQ(value, GL_NEAREST_MIPMAP_NEAREST);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &value);
    EXPECT_EQ(value, GL_CLAMP_TO_EDGE);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &value);
    EXPECT_EQ(value, GL_CLAMP_TO_EDGE);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(TextOnScreen, DigitFontTexture) {
    int width = 0, height = 0;
    std::vector<uint8_t> font = ReadTexture(DigitFontTexture, &width, &height);
    ASSERT_EQ(width, 64);
    ASSERT_EQ(height, 8);
    EXPECT_EQ(std::memcmp(font.data(), DigitFontImage, 512), 0);
}

// 00:00.00 centred on column 48: columns 28 to 68, rows 442 to 449.
TEST_F(TextOnScreen, DrawTimeOnScreen) {
    BeginOverlay();
    DrawTime(0, 48);
    std::vector<uint8_t> screen = ReadScreen();
    ScreenInk ink = FindScreenInk(screen);
    EXPECT_EQ(ink.left, 28);
    EXPECT_EQ(ink.right, 68);
    EXPECT_EQ(ink.top, 442);
    EXPECT_EQ(ink.bottom, 448); // the font's bottom row is blank
    EXPECT_EQ(ink.brightest, 192);
    // The first zero's left column is bits 1..5 (62): rows 443..447.
    for (int y = 442; y < 450; ++y) EXPECT_EQ(screen[y * 500 + 28] != 0, y >= 443 && y <= 447) << y;
    // Nothing beyond the limit, 999:59:59.
    BeginOverlay();
    DrawTime(-360000000, 233);
    screen = ReadScreen();
    for (uint8_t v : screen) ASSERT_EQ(v, 0);
    // A time with hours fits the remaining field (columns 201 to 262): 206..259.
    BeginOverlay();
    DrawTime(-600000, 233);
    ink = FindScreenInk(ReadScreen());
    EXPECT_EQ(ink.left, 206);
    EXPECT_EQ(ink.right, 259);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(TextOnScreen, DrawSectionTitleOnScreen) {
    for (int section : {0, 11}) {
        BeginOverlay();
        DrawSectionTitle(section);
        ScreenInk ink = FindScreenInk(ReadScreen());
        EXPECT_GE(ink.left, 6) << section;
        EXPECT_LE(ink.left, 8) << section;
        EXPECT_GE(ink.top, 7) << section;
        EXPECT_LE(ink.bottom, 26) << section;
        EXPECT_GT(ink.bottom, ink.top + 8) << section;
    }
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// >> The reflection shader on the driver's compiler

TEST_F(TextOnScreen, ReflectionProgramBuilds) {
    ASSERT_EQ(LoadShaderEntryPoints(), nullptr) << "the context offers OpenGL 2.0";
    uint32_t program = BuildReflectionProgram();
    ASSERT_NE(program, 0u);
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ((uint32_t)current, program) << "left bound";
    EXPECT_GE(ShaderEntryPoints.glGetUniformLocation(program, "reflex"), 0);
    ShaderEntryPoints.glUseProgram(0);
    // A text that does not compile gives no program.
    EXPECT_EQ(BuildShaderProgram("#vert\nvoid main(){gl_Position=undefined;}\n#frag\nvoid "
                                 "main(){gl_FragColor=vec4(1.0);}"),
              0u);
    // Nor does one whose stages do not link (the fragment stage reads a
    // varying the vertex stage never declares).
    EXPECT_EQ(BuildShaderProgram("#vert\nvoid main(){gl_Position=ftransform();}\n#frag\nvarying "
                                 "float v;void main(){gl_FragColor=vec4(v);}"),
              0u);
    EXPECT_NE(BuildShaderProgram("varying float v;\n#vert\nvoid main(){v=1.0;gl_Position="
                                 "ftransform();}\n#pix\nvoid main(){gl_FragColor=vec4(v);}"),
              0u);
    ShaderEntryPoints.glUseProgram(0);
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

} // namespace
