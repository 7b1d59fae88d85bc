// A headless host: the plug-in, VST3 and LV2, is loaded, instantiated, run, saved and restored
// with DISPLAY naming an X server that is not there, and with no DISPLAY at all (where the
// framework would fall back to ":0"). No window is opened, so nothing may connect to an X
// display: a host that never shows the window must not depend on, or die with, an X server.
//
// Every connect() of the process passes through this program first (it exports the symbol), so
// an attempt to reach an X server (displays 0 to 99), over its local socket or TCP port
// 6000 + display, is counted whoever makes it.

#include "Lv2Host.h"
#include "Vst3Host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>

namespace
{
std::mutex attemptsLock;
std::vector<std::string> attempts;

// The X server a socket address leads to, or nothing.
std::string xServerAt (const sockaddr* address, socklen_t length)
{
    if (address == nullptr)
        return {};

    if (address->sa_family == AF_UNIX && length > offsetof (sockaddr_un, sun_path))
    {
        const auto* unixAddress = reinterpret_cast<const sockaddr_un*> (address);
        const auto pathLength = static_cast<size_t> (length) - offsetof (sockaddr_un, sun_path);
        std::string path (unixAddress->sun_path, pathLength);
        path.erase (path.find_last_not_of ('\0') + 1);
        for (auto& c : path)
            if (c == '\0')
                c = '@'; // abstract socket names start with a zero byte
        return path.find (".X11-unix") != std::string::npos ? path : std::string();
    }

    auto port = 0;
    if (address->sa_family == AF_INET && length >= static_cast<socklen_t> (sizeof (sockaddr_in)))
        port = ntohs (reinterpret_cast<const sockaddr_in*> (address)->sin_port);
    else if (address->sa_family == AF_INET6 && length >= static_cast<socklen_t> (sizeof (sockaddr_in6)))
        port = ntohs (reinterpret_cast<const sockaddr_in6*> (address)->sin6_port);
    return port >= 6000 && port < 6100 ? "TCP port " + std::to_string (port) : std::string();
}

std::vector<std::string> xConnectionAttempts()
{
    const std::lock_guard<std::mutex> guard (attemptsLock);
    return attempts;
}
} // namespace

extern "C" int connect (int socket, const sockaddr* address, socklen_t length)
{
    using Connect = int (*) (int, const sockaddr*, socklen_t);
    static const auto next = reinterpret_cast<Connect> (dlsym (RTLD_NEXT, "connect"));

    if (const auto server = xServerAt (address, length); ! server.empty())
    {
        const std::lock_guard<std::mutex> guard (attemptsLock);
        attempts.push_back (server);
    }
    return next (socket, address, length);
}

namespace
{
enum class DisplaySetting
{
    unreachable,
    unset
};

// Before the module loads: each test runs in a process of its own.
void useDisplay (DisplaySetting display)
{
    if (display == DisplaySetting::unreachable)
        setenv ("DISPLAY", "127.0.0.1:73", 1); // TCP port 6073, where nothing listens
    else
        unsetenv ("DISPLAY");
}

// Lets the plug-in's message thread and timers run for a while, as between a host's calls.
void idleVst3() { hosttest::HostApplication::get().runLoop().pump (std::chrono::milliseconds (200)); }

void idleLv2() { std::this_thread::sleep_for (std::chrono::milliseconds (200)); }

void runVst3Session()
{
    using namespace hosttest;
    ASSERT_TRUE (Module::get().error().empty()) << Module::get().error();

    std::vector<char> state;
    {
        Instance plugin;
        ASSERT_TRUE (plugin.valid());
        ASSERT_TRUE (plugin.start (48000.0, 2, 512));
        AudioDriver driver (2, 512, 48000.0);
        driver.changes().add (plugin.idOf ("Depth"), 0, 0.3);
        for (auto block = 0; block < 200; ++block)
        {
            for (auto channel = 0; channel < 2; ++channel)
                for (auto i = 0; i < 512; ++i)
                    driver.input (channel)[i] = 0.1f * static_cast<float> ((block * 512 + i) % 97) / 97.0f;
            ASSERT_EQ (driver.process (plugin.audio(), 512), kResultOk);
        }
        state = plugin.saveState();
        ASSERT_FALSE (state.empty());
        idleVst3();
    }

    Instance restored;
    ASSERT_TRUE (restored.restoreState (state));
    EXPECT_NEAR (restored.edit().getParamNormalized (restored.idOf ("Depth")), 0.3, 1.0e-6);
    idleVst3();
}

void runLv2Session()
{
    using namespace lv2host;
    std::string state;
    {
        Instance plugin (48000.0, 512);
        std::array<std::vector<float>, 2> audio { std::vector<float> (512, 0.1f), std::vector<float> (512, 0.1f) };
        Messages depth;
        depth.set (parameterUri ("depth"), 30.0f);
        plugin.run (audio, depth);
        for (auto block = 0; block < 200; ++block)
            plugin.run (audio);
        state = plugin.saveState();
        ASSERT_FALSE (state.empty());
        idleLv2();
    }

    Instance restored (48000.0, 512);
    restored.restoreState (state);
    std::array<std::vector<float>, 2> audio { std::vector<float> (512), std::vector<float> (512) };
    Messages ask;
    ask.get (parameterUri ("depth"));
    restored.run (audio, ask);
    auto depth = -1.0f;
    for (const auto& set : restored.sets())
        if (set.property == parameterUri ("depth"))
            depth = set.value;
    EXPECT_FLOAT_EQ (depth, 30.0f);
    idleLv2();
}

struct Session
{
    const char* name;
    void (*run)();
    DisplaySetting display;
};

// How a session is named in the test's listing.
void PrintTo (const Session& session, std::ostream* os) { *os << session.name; }

class HeadlessHost : public ::testing::TestWithParam<Session>
{};
} // namespace

TEST_P (HeadlessHost, NeverConnectsToAnXDisplay)
{
    useDisplay (GetParam().display);
    GetParam().run();
    EXPECT_EQ (xConnectionAttempts(), std::vector<std::string> {});
}

INSTANTIATE_TEST_SUITE_P (
    Sessions, HeadlessHost,
    ::testing::Values (Session { "Vst3UnreachableDisplay", runVst3Session, DisplaySetting::unreachable },
                       Session { "Vst3NoDisplay", runVst3Session, DisplaySetting::unset },
                       Session { "Lv2UnreachableDisplay", runLv2Session, DisplaySetting::unreachable },
                       Session { "Lv2NoDisplay", runLv2Session, DisplaySetting::unset }),
    [] (const ::testing::TestParamInfo<Session>& session) { return std::string (session.param.name); });
