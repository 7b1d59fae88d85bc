#include "Automation.h"
#include "ParameterText.h"
#include "RenderJob.h"

#include "parameters/Parameters.h"
#include "processor/Presets.h"

#include <initializer_list>
#include <optional>
#include <utility>

namespace zozaruvi::render
{
namespace
{
// The second words of the plug-in's value texts ("-3 dB", "50 %", "1/8 T", "2 BARS"), which the
// shell splits off when a user types `--set input=-3 dB` unquoted.
bool isSecondWordOfAValue (const juce::String& argument)
{
    return juce::StringArray { "dB", "%", "T", "D", "BAR", "BARS" }.contains (argument, true);
}

// One pass over the arguments, each option read by a step of its own. A step that meets an error
// records it and returns false, which ends the pass.
class ArgumentReader
{
public:
    ArgumentReader (const juce::StringArray& argumentList, const juce::File& folder)
        : arguments (argumentList), workingFolder (folder)
    {}

    CommandLine read()
    {
        for (index = 0; index < arguments.size(); ++index)
            if (! readArgument())
                return result;

        if (result.helpRequested || result.versionRequested || result.presetListRequested)
            return result;

        if (! placeFiles())
            return result;

        if (const auto checked = checkSettings (settings()); checked.failed())
            result.error = checked.getErrorMessage();
        return result;
    }

private:
    RenderSettings& settings() { return result.settings; }

    bool readArgument()
    {
        splitInlineValue();

        if (option == "--help" || option == "-h")
            result.helpRequested = true;
        else if (option == "--version")
            result.versionRequested = true;
        else if (option == "--list-presets")
            result.presetListRequested = true;
        else if (option == "--preset")
            return readPreset();
        else if (option == "--quiet" || option == "-q")
            settings().quiet = true;
        else if (option == "--set")
            return readSet();
        else if (option == "--bpm")
            return readTempo();
        else if (option == "--block")
            return readBlockSize();
        else if (option == "--cycles")
            return readChoice (settings().cycleStart, "a cycle start",
                               { { "play-start", CycleStart::playStart }, { "song-bars", CycleStart::songBars } });
        else if (option == "--stops")
            return readChoice (settings().stops, "a kind of stops",
                               { { "hard", Stops::hard }, { "natural", Stops::natural } });
        else if (option == "--start")
            return readStart();
        else if (option == "--tempo-at-block-starts")
            settings().tempoAtBlockStarts = true;
        else if (option == "--automation" || option == "--state" || option == "--save-state"
                 || option == "--save-preset" || option == "--out-dir")
            return readFile();
        else if (option.startsWith ("-") && option != "-")
            return fail ("unknown option " + option.quoted());
        else
            files.add (arguments[index]);

        return true;
    }

    // "--option=value" carries its value; otherwise the next argument is the value.
    void splitInlineValue()
    {
        option = arguments[index];
        value = {};
        hasInlineValue = option.startsWith ("--") && option.containsChar ('=');
        if (hasInlineValue)
        {
            value = option.fromFirstOccurrenceOf ("=", false, false);
            option = option.upToFirstOccurrenceOf ("=", false, false);
        }
    }

    bool takeValue()
    {
        if (hasInlineValue)
            return true;
        if (index + 1 >= arguments.size())
            return fail (option + " needs a value");
        value = arguments[++index];
        return true;
    }

    bool fail (const juce::String& message)
    {
        result.error = message;
        return false;
    }

    bool readPreset()
    {
        if (! takeValue())
            return false;
        const auto* preset = presets::findPreset (value);
        if (preset == nullptr)
            return fail ("--preset " + value.quoted()
                         + " is not a factory preset; 'zozaruvi-render --list-presets' names them");
        settings().preset = preset->name;
        return true;
    }

    bool readSet()
    {
        if (! takeValue())
            return false;
        if (! value.containsChar ('='))
            return fail ("--set needs ID=VALUE, as in --set speed=1/8");
        auto text = value.fromFirstOccurrenceOf ("=", false, false);
        if (index + 1 < arguments.size() && isSecondWordOfAValue (arguments[index + 1]))
            text << " " << arguments[++index];
        settings().parameters.emplace_back (value.upToFirstOccurrenceOf ("=", false, false).trim(), text);
        return true;
    }

    bool readTempo()
    {
        if (! takeValue())
            return false;
        const auto bpm = readBpm (value);
        if (! bpm.has_value())
            return fail ("--bpm " + value.quoted() + " is not a tempo; it accepts a number from "
                         + juce::String (minimumBpm) + " to " + juce::String (maximumBpm));
        settings().bpm = *bpm;
        return true;
    }

    bool readBlockSize()
    {
        if (! takeValue())
            return false;
        const auto size = value.trim().getLargeIntValue();
        if (! value.trim().containsOnly ("0123456789") || size < 1 || size > maximumBlockSize)
            return fail ("--block " + value.quoted() + " is not a block size; it accepts a whole number from 1 to "
                         + juce::String (maximumBlockSize));
        settings().blockSize = static_cast<int> (size);
        return true;
    }

    // One of a setting's values, by its text on the command line.
    template <typename Value>
    bool readChoice (std::optional<Value>& target, const char* what,
                     std::initializer_list<std::pair<const char*, Value>> choices)
    {
        if (! takeValue())
            return false;
        juce::StringArray texts;
        for (const auto& [text, choice] : choices)
        {
            if (value == text)
            {
                target = choice;
                return true;
            }
            texts.add (text);
        }
        return fail (option + " " + value.quoted() + " is not " + what + "; it accepts "
                     + texts.joinIntoString (" or "));
    }

    // "--start 6", "--start 6 beats", "--start 1.5 bars": the unit may come as a word of its own.
    bool readStart()
    {
        if (! takeValue())
            return false;
        auto text = value;
        if (index + 1 < arguments.size()
            && juce::StringArray { "beats", "bar", "bars" }.contains (arguments[index + 1], true))
            text << " " << arguments[++index];
        const auto beats = readSongPosition (text);
        if (! beats.has_value())
            return fail ("--start " + text.quoted()
                         + " is not a song position; it accepts beats (quarter notes) from the song's start, 0 to "
                         + juce::String (maximumSongBeats) + ", or a number of bars followed by \"bars\"");
        settings().startBeats = *beats;
        return true;
    }

    bool readFile()
    {
        if (! takeValue())
            return false;
        const auto file = workingFolder.getChildFile (value);
        if (option == "--automation")
            settings().automation = file;
        else if (option == "--state")
            settings().state = file;
        else if (option == "--save-state")
            settings().saveState = file;
        else if (option == "--save-preset")
            settings().savePreset = file;
        else
        {
            settings().loopFolder = file;
            loopFolderGiven = true;
        }
        return true;
    }

    // Two files are INPUT and OUTPUT; none means the built-in loop.
    bool placeFiles()
    {
        if (files.size() == 2 && loopFolderGiven)
        {
            // The settings are still checked below; an error of theirs is the one reported.
            result.error = "--out-dir is for the built-in loop; a file is written where OUTPUT names it";
        }
        else if (files.size() == 2)
        {
            settings().input = workingFolder.getChildFile (files[0]);
            settings().output = workingFolder.getChildFile (files[1]);
        }
        else if (! files.isEmpty())
        {
            return fail ("expected INPUT and OUTPUT files (or neither, for the built-in loop), got "
                         + files.joinIntoString (" "));
        }
        return true;
    }

    const juce::StringArray& arguments;
    const juce::File& workingFolder;
    CommandLine result;
    juce::StringArray files;
    bool loopFolderGiven = false;
    int index = 0;
    juce::String option, value;
    bool hasInlineValue = false;
};
} // namespace

CommandLine parseCommandLine (const juce::StringArray& arguments, const juce::File& workingFolder)
{
    return ArgumentReader (arguments, workingFolder).read();
}

juce::String versionText() { return "zozaruvi-render " JucePlugin_VersionString "\n"; }

juce::String helpText()
{
    juce::String text;
    text << "Usage: zozaruvi-render [options] INPUT OUTPUT.wav\n"
            "       zozaruvi-render [options]\n"
            "\n"
            "Runs a WAV or AIFF file (mono or stereo, known by its contents) through the Zozaruvi\n"
            "effect and writes a 32-bit float WAV at the input's sample rate. Without files it\n"
            "renders a built-in four-bar loop and writes "
         << dryLoopFileName << " and " << processedLoopFileName
         << ".\n"
            "\n"
            "Options:\n"
            "  --set ID=VALUE      set a parameter, with the plug-in's own value texts\n"
            "  --bpm X             host tempo (default 120); the transport plays from the start\n"
            "  --automation FILE   lines of 'SECONDS ID VALUE', 'SECONDS bpm X', 'SECONDS playing 0|1',\n"
            "                      'SECONDS position BEATS' (a jump of the song position)\n"
            "  --block N           block size in samples (default 512)\n"
            "  --cycles WHERE      where cycles start: play-start (the default, counted from the first\n"
            "                      sample) or song-bars (on the song's grid of refresh lengths); the\n"
            "                      factory presets and a saved state choose too, this option wins\n"
            "  --stops KIND        how the replay stops: hard (the default, at full level) or natural\n"
            "                      (its level follows its speed, every seam crossfaded); the factory\n"
            "                      presets and a saved state choose too, this option wins\n"
            "  --start POSITION    the song position where playback starts, in beats (quarter notes)\n"
            "                      or as 'N bars' of 4/4 (default 0)\n"
            "  --tempo-at-block-starts  report a tempo change from the next block start on, as hosts\n"
            "                      with fixed blocks do (the song position still follows it exactly)\n"
            "  --preset NAME       start from a factory preset (--set options still apply)\n"
            "  --list-presets      name the factory presets\n"
            "  --state FILE        load a saved plug-in state or a .vstpreset file first\n"
            "  --save-state FILE   write the final plug-in state\n"
            "  --save-preset FILE  write the final settings as a VST3 preset file (.vstpreset)\n"
            "  --out-dir DIR       folder for the built-in loop's two files (default: here)\n"
            "  --quiet             no progress bar or remarks\n"
            "  --help              this text\n"
            "  --version           the version\n"
            "\n"
            "Exit status: 0 done, 1 the run failed, 2 a usage error.\n"
            "\n"
            "Parameters:\n";

    // The table gives the parameters and their order; the texts are the plug-in's own.
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    for (const auto* row : parameterTable)
        if (auto* parameter = findParameter (*processor, row->id))
            text << "  " << juce::String (row->id).paddedRight (' ', 9) << acceptedValues (*parameter) << "; default "
                 << parameter->getText (parameter->getDefaultValue(), 0).quoted() << "\n";
    return text;
}

juce::String presetListText()
{
    juce::String text;
    for (const auto& preset : presets::factoryPresets())
        text << juce::String (preset.name).paddedRight (' ', 20) << preset.description << "\n";
    return text;
}
} // namespace zozaruvi::render
