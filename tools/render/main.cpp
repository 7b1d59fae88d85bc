#include "RenderJob.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <csignal>
#include <iostream>
#include <unistd.h>

namespace
{
std::atomic<bool> interrupted { false };

extern "C" void onInterrupt (int) { interrupted.store (true); }

// Redraws one line on the terminal whenever the whole percentage changes.
class ProgressBar
{
public:
    explicit ProgressBar (bool shouldShow) : shown (shouldShow) {}

    void update (double fraction)
    {
        const auto percent = static_cast<int> (fraction * 100.0);
        if (! shown || percent == lastPercent)
            return;
        lastPercent = percent;
        const auto filled = percent * width / 100;
        std::cerr << "\r[" << std::string (static_cast<size_t> (filled), '#')
                  << std::string (static_cast<size_t> (width - filled), ' ') << "] " << percent << "%" << std::flush;
    }

    void finish()
    {
        if (shown && lastPercent >= 0)
            std::cerr << "\n";
    }

private:
    static constexpr int width = 40;
    bool shown;
    int lastPercent = -1;
};
} // namespace

int main (int argc, char* argv[])
{
    // The plug-in's parameter tree runs timers, which need JUCE's message machinery.
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    using namespace zozaruvi::render;

    const auto commandLine = parseCommandLine (juce::StringArray (argv + 1, argc - 1));
    if (commandLine.error.isNotEmpty())
    {
        std::cerr << "zozaruvi-render: " << commandLine.error << "\nTry 'zozaruvi-render --help'.\n";
        return 2;
    }
    if (commandLine.helpRequested)
    {
        std::cout << helpText();
        return 0;
    }
    if (commandLine.versionRequested)
    {
        std::cout << versionText();
        return 0;
    }
    if (commandLine.presetListRequested)
    {
        std::cout << presetListText();
        return 0;
    }

    std::signal (SIGINT, onInterrupt);
    std::signal (SIGTERM, onInterrupt);

    const auto& settings = commandLine.settings;
    ProgressBar bar (! settings.quiet && isatty (STDERR_FILENO) != 0);
    RenderJob job (settings);
    const auto result = job.run ([&bar] (double fraction) { bar.update (fraction); }, &interrupted);
    bar.finish();

    if (! settings.quiet)
        for (const auto& note : job.getNotes())
            std::cerr << "zozaruvi-render: note: " << note << "\n";

    if (result.failed())
    {
        std::cerr << "zozaruvi-render: " << result.getErrorMessage() << "\n";
        return 1;
    }

    if (settings.rendersDefaultLoop() && ! settings.quiet)
    {
        const auto& files = job.getWrittenFiles();
        std::cout << "Dry loop:       " << files[0].getFullPathName() << "\n"
                  << "Processed loop: " << files[1].getFullPathName() << "\n";
    }
    return 0;
}
