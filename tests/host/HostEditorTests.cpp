// The editor of the built bundle, opened and closed again and again inside a host window while
// the host's audio thread processes and automates every parameter, and the host's GUI thread
// moves parameters and saves and restores the state. Needs an X display (Xvfb in the test run).

#include "HostAbuse.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include <X11/Xlib.h>

namespace
{
using namespace hosttest;
using namespace Steinberg;

// The host's window frame: resizes on request and offers the host's run loop, as Linux hosts do.
class PlugFrame final : public IPlugFrame
{
public:
    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* newSize) override
    {
        ++resizeRequests;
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
        return HostApplication::get().runLoop().queryInterface (queriedIid, obj);
    }

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    int resizeRequests = 0;
};

// Plug-ins leave X error handling to the host, and Xlib's default handler ends the process; like
// Linux hosts, this one notes the error and carries on. (Without a window manager some of the
// atoms the framework sets on its windows do not exist.)
std::atomic<int> xErrors { 0 };

int noteXError (Display*, XErrorEvent*)
{
    ++xErrors;
    return 0;
}

class HostWindow
{
public:
    HostWindow() : display (XOpenDisplay (nullptr))
    {
        XSetErrorHandler (noteXError);
        if (display != nullptr)
        {
            window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 800, 500, 0, 0, 0);
            XMapWindow (display, window);
            XFlush (display);
        }
    }

    ~HostWindow()
    {
        if (display != nullptr)
        {
            XDestroyWindow (display, window);
            XCloseDisplay (display);
        }
    }

    HostWindow (const HostWindow&) = delete;
    HostWindow& operator= (const HostWindow&) = delete;

    Display* display = nullptr;
    Window window = 0;
};

TEST (HostEditor, OpensAndClosesRepeatedlyWhileAutomationRuns)
{
    HostWindow host;
    ASSERT_NE (host.display, nullptr) << "no X display; run under Xvfb";

    Instance plugin;
    ASSERT_TRUE (plugin.valid()) << Module::get().error();
    constexpr int blockSize = 256;
    ASSERT_TRUE (plugin.start (48000.0, 2, blockSize));
    const auto params = automatableParameters (plugin);

    // The host's audio thread: random automation of every parameter, tempo and transport changes.
    std::atomic<bool> running { true };
    std::atomic<long> blocks { 0 };
    OutputChecker audioOutput;
    std::thread audioThread ([&] {
        AudioDriver audio (2, blockSize, 48000.0);
        std::mt19937 rng (11);
        std::uniform_real_distribution<double> chance (0.0, 1.0);
        auto playing = true;
        while (running.load())
        {
            if (chance (rng) < 0.5)
            {
                const auto& p = params[std::uniform_int_distribution<size_t> (0, params.size() - 1) (rng)];
                audio.changes().add (p.id, 0, randomNormalised (p, rng));
            }
            if (chance (rng) < 0.02)
                playing = ! playing;
            audio.setTransport (std::uniform_real_distribution<double> (60.0, 200.0) (rng), playing);
            fillInput (audio, blockSize, Signal::noise, rng);
            if (audio.process (plugin.audio(), blockSize) != kResultOk)
                audioOutput.note ("process() failed");
            audioOutput.check (audio, blockSize, "audio thread block " + std::to_string (blocks.load()));
            ++blocks;
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    });

    // This thread is the host's GUI thread: it owns the run loop that serves the plug-in's events.
    auto& runLoop = HostApplication::get().runLoop();
    std::mt19937 rng (5);
    PlugFrame frame;
    for (int round = 0; round < 12; ++round)
    {
        SCOPED_TRACE ("editor round " + std::to_string (round));

        auto* rawView = plugin.edit().createView (Vst::ViewType::kEditor);
        ASSERT_NE (rawView, nullptr);
        const auto view = owned (rawView);
        EXPECT_EQ (view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID), kResultTrue);
        view->setFrame (&frame);
        ASSERT_EQ (view->attached (reinterpret_cast<void*> (host.window), kPlatformTypeX11EmbedWindowID), kResultOk);

        // The plug-in's events are served by this thread's run loop, not by a thread of its own.
        EXPECT_GT (runLoop.fileDescriptorHandlers(), 0u);

        ViewRect size {};
        ASSERT_EQ (view->getSize (&size), kResultOk);
        EXPECT_EQ (size.getWidth(), 800);
        EXPECT_EQ (size.getHeight(), 500);

        // GUI-thread automation and state handling while the editor is up and audio runs.
        for (int step = 0; step < 15; ++step)
        {
            const auto& p = params[std::uniform_int_distribution<size_t> (0, params.size() - 1) (rng)];
            plugin.edit().setParamNormalized (p.id, randomNormalised (p, rng));
            if (step == 7)
            {
                const auto state = plugin.saveState();
                ASSERT_TRUE (plugin.restoreState (state));
            }
            runLoop.pump (std::chrono::milliseconds (10));
        }

        EXPECT_EQ (view->removed(), kResultOk);
        view->setFrame (nullptr);
        runLoop.pump (std::chrono::milliseconds (5));
    }

    running = false;
    audioThread.join();
    runLoop.pump (std::chrono::milliseconds (20));

    RecordProperty ("XErrors", xErrors.load());
    EXPECT_GT (blocks.load(), 0);
    EXPECT_EQ (audioOutput.count(), 0u) << audioOutput.firstProblem();
}
} // namespace
