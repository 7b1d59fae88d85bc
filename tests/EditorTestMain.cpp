#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// Typing into a value label needs a window that holds keyboard focus, so the editor tests run on
// a display. Without one they start a private Xvfb; -displayfd lets the server pick a free display
// number itself, so test processes running in parallel never collide.
pid_t startPrivateDisplay()
{
    const auto* display = std::getenv ("DISPLAY");

    if (display != nullptr && *display != '\0')
        return 0;

    int pipeEnds[2];

    if (pipe (pipeEnds) != 0)
        return 0;

    const auto pid = fork();

    if (pid == 0)
    {
        close (pipeEnds[0]);
        prctl (PR_SET_PDEATHSIG, SIGTERM); // never outlive a test process that crashed
        const auto quiet = open ("/dev/null", O_WRONLY);
        dup2 (quiet, STDOUT_FILENO);
        dup2 (quiet, STDERR_FILENO);
        const auto fd = std::to_string (pipeEnds[1]);
        execlp ("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset", "-screen", "0", "1024x768x24",
                static_cast<char*> (nullptr));
        _exit (127);
    }

    close (pipeEnds[1]);

    // The server writes the number and the newline separately, and fails if the pipe has closed
    // in between; the read end stays open for the life of the tests.
    char number[16] {};
    ssize_t length = 0;

    while (pid > 0 && length < (ssize_t) sizeof (number) - 1 && std::strchr (number, '\n') == nullptr)
    {
        const auto got = read (pipeEnds[0], number + length, sizeof (number) - 1 - (size_t) length);

        if (got <= 0)
            break;

        length += got;
    }

    if (length <= 0)
    {
        close (pipeEnds[0]);

        if (pid > 0)
        {
            kill (pid, SIGTERM);
            waitpid (pid, nullptr, 0);
        }

        return 0;
    }

    number[std::strcspn (number, "\n")] = '\0';
    setenv ("DISPLAY", (std::string (":") + number).c_str(), 1);
    return pid;
}

// A bare display has no window manager, so some of the window properties the framework sets name
// atoms that do not exist yet. Hosts install an error handler that ignores such errors; so do we,
// instead of Xlib's default, which ends the process.
int ignoreXError (Display*, XErrorEvent*) { return 0; }
} // namespace

namespace zozaruvi::test
{
void focusWindowIfMapped (void* nativeWindow)
{
    static Display* display = nullptr;

    if (display == nullptr)
        display = XOpenDisplay (nullptr);

    const auto window = (Window) reinterpret_cast<uintptr_t> (nativeWindow);
    XWindowAttributes attributes {};

    if (display != nullptr && XGetWindowAttributes (display, window, &attributes) != 0
        && attributes.map_state == IsViewable)
    {
        XSetInputFocus (display, window, RevertToParent, CurrentTime);
        XSync (display, False);
    }
}

juce::Rectangle<int> sizeLimitsForWindowManager (void* nativeWindow, bool maximum)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return {};

    XSizeHints hints {};
    long supplied = 0;
    juce::Rectangle<int> limits;

    if (XGetWMNormalHints (display, (Window) reinterpret_cast<uintptr_t> (nativeWindow), &hints, &supplied) != 0)
    {
        if (maximum && (hints.flags & PMaxSize) != 0)
            limits.setSize (hints.max_width, hints.max_height);

        if (! maximum && (hints.flags & PMinSize) != 0)
            limits.setSize (hints.min_width, hints.min_height);
    }

    XCloseDisplay (display);
    return limits;
}
} // namespace zozaruvi::test

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    const auto display = ::testing::GTEST_FLAG (list_tests) ? 0 : startPrivateDisplay();
    XSetErrorHandler (ignoreXError);
    int result = 0;

    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    if (display > 0)
    {
        kill (display, SIGTERM);
        waitpid (display, nullptr, 0);
    }

    return result;
}
