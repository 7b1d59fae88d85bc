// The editor as a Windows host shows it: opened through IPlugView in a top-level window of this
// program, under Wine and Xvfb, where Direct2D cannot present. The window's pixels, read back from
// the screen, must show what the Linux editor shows in the same state (docs/zozaruvi.png and
// docs/zozaruvi-off.png), also after the host changes a parameter, and the view must close through
// removed() and the window's destruction. The test command runs it with a time limit, so that a
// hang fails.

#include "Vst3Host.h"
#include "parameters/Layout.h"

#include <gtest/gtest.h>

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <png.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace hosttest;
using namespace Steinberg;
namespace layout = zozaruvi::layout;

// 8-bit RGB, rows top to bottom.
struct Picture
{
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;

    int at (int x, int y, int channel) const { return rgb[(size_t) ((y * width + x) * 3 + channel)]; }
};

Picture readPng (const std::string& path)
{
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file (&image, path.c_str()) == 0)
        return {};
    image.format = PNG_FORMAT_RGB;
    Picture picture { (int) image.width, (int) image.height, std::vector<std::uint8_t> (PNG_IMAGE_SIZE (image)) };
    if (png_image_finish_read (&image, nullptr, picture.rgb.data(), 0, nullptr) == 0)
        return {};
    return picture;
}

bool writePng (const Picture& picture, const std::string& path)
{
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    image.width = (png_uint_32) picture.width;
    image.height = (png_uint_32) picture.height;
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file (&image, path.c_str(), 0, picture.rgb.data(), 0, nullptr) != 0;
}

// Each pixel the mean of its factor x factor block: the Linux pictures are the window at scale 2,
// the skins at scale 4.
Picture shrunk (const Picture& picture, int factor)
{
    Picture result { picture.width / factor, picture.height / factor, {} };
    result.rgb.resize ((size_t) (result.width * result.height * 3));
    const auto count = factor * factor;
    for (int y = 0; y < result.height; ++y)
        for (int x = 0; x < result.width; ++x)
            for (int c = 0; c < 3; ++c)
            {
                auto sum = 0;
                for (int j = 0; j < factor; ++j)
                    for (int i = 0; i < factor; ++i)
                        sum += picture.at (factor * x + i, factor * y + j, c);
                result.rgb[(size_t) ((y * result.width + x) * 3 + c)] = (std::uint8_t) ((sum + count / 2) / count);
            }
    return result;
}

// Each pixel the mean of its 3 x 3 neighbourhood: where another font engine puts a glyph's edge a
// pixel's width apart, the two pictures differ on every edge pixel; softened, only a little.
Picture softened (const Picture& picture)
{
    auto result = picture;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            for (int c = 0; c < 3; ++c)
            {
                auto sum = 0, count = 0;
                for (int j = std::max (0, y - 1); j <= std::min (picture.height - 1, y + 1); ++j)
                    for (int i = std::max (0, x - 1); i <= std::min (picture.width - 1, x + 1); ++i)
                    {
                        sum += picture.at (i, j, c);
                        ++count;
                    }
                result.rgb[(size_t) ((y * picture.width + x) * 3 + c)] = (std::uint8_t) ((sum + count / 2) / count);
            }
    return result;
}

constexpr layout::Area wholeWindow { 0, 0, layout::windowWidth, layout::windowHeight };

// The mean absolute difference of the two pictures' channels over an area, out of 255.
double meanDifference (const Picture& a, const Picture& b, layout::Area area)
{
    double sum = 0.0;
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x)
            for (int c = 0; c < 3; ++c)
                sum += std::abs (a.at (x, y, c) - b.at (x, y, c));
    return sum / (area.width * area.height * 3);
}

// The standard deviation of the grey level over an area: near 0 for a blank or uniform picture.
double spread (const Picture& picture, layout::Area area)
{
    double sum = 0.0, squares = 0.0;
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x)
        {
            const auto grey = (picture.at (x, y, 0) + picture.at (x, y, 1) + picture.at (x, y, 2)) / 3.0;
            sum += grey;
            squares += grey * grey;
        }
    const auto count = (double) (area.width * area.height);
    return std::sqrt (std::max (0.0, squares / count - (sum / count) * (sum / count)));
}

// The host's frame: resizes on request, as Windows hosts do.
class PlugFrame final : public IPlugFrame
{
public:
    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* newSize) override
    {
        return view != nullptr && newSize != nullptr ? view->onSize (newSize) : kInvalidArgument;
    }

    tresult PLUGIN_API queryInterface (const TUID queriedIid, void** obj) override
    {
        if (std::memcmp (queriedIid, IPlugFrame_iid, sizeof (TUID)) == 0
            || std::memcmp (queriedIid, FUnknown_iid, sizeof (TUID)) == 0)
        {
            *obj = static_cast<IPlugFrame*> (this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

// A host's top-level window, whose client area the editor's window fills. Its own background is
// a colour the skin does not have, so a plug-in window that draws nothing shows up as such.
class HostWindow
{
public:
    HostWindow()
    {
        const auto instance = GetModuleHandleW (nullptr);
        WNDCLASSEXW windowClass {};
        windowClass.cbSize = sizeof (windowClass);
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = instance;
        windowClass.hCursor = LoadCursorW (nullptr, MAKEINTRESOURCEW (32512));
        windowClass.hbrBackground = background;
        windowClass.lpszClassName = className;
        RegisterClassExW (&windowClass);

        const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
        RECT frame { 0, 0, layout::windowWidth, layout::windowHeight };
        AdjustWindowRectEx (&frame, style, FALSE, 0);
        window = CreateWindowExW (0, windowClass.lpszClassName, L"Zozaruvi", style, 40, 40, frame.right - frame.left,
                                  frame.bottom - frame.top, nullptr, nullptr, instance, nullptr);
        if (window != nullptr)
        {
            ShowWindow (window, SW_SHOWNORMAL);
            UpdateWindow (window);
        }
    }

    ~HostWindow()
    {
        if (window != nullptr)
            DestroyWindow (window);
        UnregisterClassW (className, GetModuleHandleW (nullptr));
        DeleteObject (background);
    }

    HostWindow (const HostWindow&) = delete;
    HostWindow& operator= (const HostWindow&) = delete;

    // The window's client area as the screen shows it.
    Picture picture() const
    {
        POINT origin {};
        ClientToScreen (window, &origin);
        RECT client {};
        GetClientRect (window, &client);
        const auto width = (int) client.right, height = (int) client.bottom;

        BITMAPINFO info {};
        info.bmiHeader.biSize = sizeof (info.bmiHeader);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;

        const auto screen = GetDC (nullptr);
        const auto memory = CreateCompatibleDC (screen);
        void* bits = nullptr;
        const auto bitmap = CreateDIBSection (screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        Picture result;
        if (bitmap != nullptr)
        {
            const auto previous = SelectObject (memory, bitmap);
            if (BitBlt (memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY) != FALSE)
            {
                GdiFlush();
                result = { width, height, std::vector<std::uint8_t> ((size_t) (width * height * 3)) };
                const auto* bgrx = static_cast<const std::uint8_t*> (bits);
                for (size_t i = 0; i < (size_t) (width * height); ++i)
                    for (size_t c = 0; c < 3; ++c)
                        result.rgb[i * 3 + c] = bgrx[i * 4 + 2 - c];
            }
            SelectObject (memory, previous);
            DeleteObject (bitmap);
        }
        DeleteDC (memory);
        ReleaseDC (nullptr, screen);
        return result;
    }

    HWND window = nullptr;

private:
    static constexpr const wchar_t* className = L"ZozaruviTestHostWindow";
    HBRUSH background = CreateSolidBrush (RGB (255, 0, 255));
};

// Serves this thread's messages, which drive the plug-in's window as a host's GUI thread does.
void pumpMessages (std::chrono::milliseconds duration)
{
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end)
    {
        MSG message;
        while (PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE) != FALSE)
        {
            TranslateMessage (&message);
            DispatchMessageW (&message);
        }
        Sleep (5);
    }
}

std::string picturePath()
{
    const auto* path = std::getenv ("ZOZARUVI_WINDOWS_EDITOR_PICTURE");
    return path != nullptr ? path : "";
}

struct Region
{
    const char* name;
    layout::Area area;
    bool drawnOverTheSkin;
};

// What must be there: the badge (part of the skin), and each control's knob pointer and value
// label, which the editor draws over the skin, as the layout table places them.
std::vector<Region> controlRegions()
{
    std::vector<Region> regions { { "on switch", layout::onButton, false } };
    const std::pair<const char*, const layout::Control*> controls[] {
        { "speed", &layout::speed }, { "refresh", &layout::refresh }, { "depth", &layout::depth },
        { "shape", &layout::shape }, { "offset", &layout::offset },   { "slice", &layout::slice },
        { "input", &layout::input }, { "mix", &layout::mix },         { "output", &layout::output },
    };
    for (const auto& [name, control] : controls)
    {
        regions.push_back ({ name, control->knob, true });
        regions.push_back ({ name, control->label, true });
    }
    return regions;
}

// A Linux picture, shrunk to the window's size, and the bare skin the editor draws its knobs and
// labels over in that state.
struct Expected
{
    Picture editor, skin;

    static Expected of (const std::string& editorPath, const std::string& skinPath)
    {
        const auto editor = readPng (editorPath);
        const auto skin = readPng (skinPath);
        if (editor.width != 2 * layout::windowWidth || skin.width != 4 * layout::windowWidth)
            return {};
        return { softened (shrunk (editor, 2)), softened (shrunk (skin, 4)) };
    }
};

// The differences allowed, out of 255 per channel, between softened pictures. Measured under Wine
// 10: 0.4 over the window, at most 4.8 over a control (the small value labels, whose glyphs the
// Windows build draws from DirectWrite's outlines at scale 1, the Linux one from FreeType's at
// scale 2). A blank window is about 100 off; the other skin's badge 78.
constexpr double wholeWindowTolerance = 2.0;
constexpr double controlTolerance = 8.0;

// Over each knob and label the window must also be nearer to the Linux editor than to the bare
// skin, by this factor at least (at most 0.34 measured; a missing pointer or label gives about 1).
constexpr double nearerThanTheSkin = 0.5;

// What the window's picture shows unlike the Linux editor's, one line each; none when it shows the same.
std::vector<std::string> unlike (const Picture& window, const Expected& expected)
{
    if (window.width != layout::windowWidth || window.height != layout::windowHeight)
        return { "a client area of " + std::to_string (window.width) + " x " + std::to_string (window.height) };

    std::vector<std::string> found;
    const auto note = [&found] (const std::string& what, double value, const char* limit, double limitValue) {
        char line[200];
        std::snprintf (line, sizeof (line), "%s: %.2f, %s %.2f", what.c_str(), value, limit, limitValue);
        found.emplace_back (line);
    };

    const auto shown = softened (window);
    if (const auto flatness = spread (shown, wholeWindow), expectedSpread = spread (expected.editor, wholeWindow);
        flatness < 0.5 * expectedSpread)
    {
        note ("a blank or uniform window, grey level spread", flatness, "below", 0.5 * expectedSpread);
        return found;
    }
    if (const auto whole = meanDifference (shown, expected.editor, wholeWindow); whole > wholeWindowTolerance)
        note ("the whole window differs", whole, "above", wholeWindowTolerance);

    for (const auto& region : controlRegions())
    {
        const auto where =
            std::string (region.name) + " at " + std::to_string (region.area.x) + ", " + std::to_string (region.area.y);
        const auto fromEditor = meanDifference (shown, expected.editor, region.area);
        if (fromEditor > controlTolerance)
            note (where + " differs", fromEditor, "above", controlTolerance);
        const auto fromSkin = meanDifference (shown, expected.skin, region.area);
        if (region.drawnOverTheSkin && fromEditor > nearerThanTheSkin * fromSkin)
            note (where + " is as near to the bare skin, its difference from the editor", fromEditor,
                  "above half its difference from the skin,", nearerThanTheSkin * fromSkin);
    }
    return found;
}

// The window's picture once it shows the expected one: its messages are served until it does, and
// a window that never does is read one last time.
Picture pictureOnceShown (const HostWindow& host, const Expected& expected)
{
    Picture shown;
    for (int round = 0; round < 40; ++round)
    {
        pumpMessages (std::chrono::milliseconds (250));
        shown = host.picture();
        if (unlike (shown, expected).empty())
            break;
    }
    return shown;
}

void expectLikeLinux (const Picture& window, const Expected& expected, const char* state)
{
    for (const auto& line : unlike (window, expected))
        ADD_FAILURE() << line;
    if (window.width == layout::windowWidth && window.height == layout::windowHeight)
        std::printf ("[ picture  ] %s: mean difference from the Linux editor's %.2f over the window\n", state,
                     meanDifference (softened (window), expected.editor, wholeWindow));
}
} // namespace

TEST (EditorWindow, DrawsAsTheLinuxEditorFollowsTheHostAndClosesThroughRemoved)
{
    const auto on = Expected::of (ZOZARUVI_LINUX_EDITOR_PICTURE, ZOZARUVI_SKIN_ON);
    const auto off = Expected::of (ZOZARUVI_LINUX_EDITOR_OFF_PICTURE, ZOZARUVI_SKIN_OFF);
    ASSERT_FALSE (on.editor.rgb.empty()) << ZOZARUVI_LINUX_EDITOR_PICTURE << ", " << ZOZARUVI_SKIN_ON;
    ASSERT_FALSE (off.editor.rgb.empty()) << ZOZARUVI_LINUX_EDITOR_OFF_PICTURE << ", " << ZOZARUVI_SKIN_OFF;

    HostWindow host;
    ASSERT_NE (host.window, nullptr);

    Instance plugin;
    ASSERT_TRUE (plugin.valid()) << Module::get().error();
    auto* rawView = plugin.edit().createView (Vst::ViewType::kEditor);
    ASSERT_NE (rawView, nullptr);
    auto view = owned (rawView);
    ASSERT_EQ (view->isPlatformTypeSupported (kPlatformTypeHWND), kResultTrue);
    PlugFrame frame;
    view->setFrame (&frame);
    ASSERT_EQ (view->attached (host.window, kPlatformTypeHWND), kResultOk);

    ViewRect size {};
    ASSERT_EQ (view->getSize (&size), kResultOk);
    EXPECT_EQ (size.getWidth(), layout::windowWidth);
    EXPECT_EQ (size.getHeight(), layout::windowHeight);

    {
        SCOPED_TRACE ("the default state, as the window first shows it");
        const auto shown = pictureOnceShown (host, on);
        if (! picturePath().empty())
        {
            EXPECT_TRUE (writePng (shown, picturePath())) << picturePath();
        }
        expectLikeLinux (shown, on, "on");
    }
    {
        SCOPED_TRACE ("switched off by the host: the window repaints");
        ASSERT_EQ (plugin.edit().setParamNormalized (plugin.idOf ("On"), 0.0), kResultOk);
        expectLikeLinux (pictureOnceShown (host, off), off, "switched off");
    }

    // Closing as hosts do: the view first, then the window it was in. Both must return.
    EXPECT_EQ (view->removed(), kResultOk);
    view->setFrame (nullptr);
    view = nullptr;
    pumpMessages (std::chrono::milliseconds (100));
    EXPECT_NE (DestroyWindow (host.window), FALSE);
    host.window = nullptr;
}
