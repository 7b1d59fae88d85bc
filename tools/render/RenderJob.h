#pragma once

#include "engine/TurntableEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace zozaruvi::render
{
// What one run of the renderer does, as read from its command line.
struct RenderSettings
{
    // Both empty: render the built-in loop into `loopFolder` instead.
    juce::File input, output;
    juce::File loopFolder = juce::File::getCurrentWorkingDirectory();

    // A factory preset's name; applied before the `--set` options, so they win.
    juce::String preset;

    // `--set ID=VALUE` in the order given; later ones win.
    std::vector<std::pair<juce::String, juce::String>> parameters;
    double bpm = 120.0;
    juce::File automation;
    int blockSize = 512;

    // Where the cycles start, when the command line chooses; otherwise the state's or preset's.
    std::optional<CycleStart> cycleStart;

    // How the replay stops, when the command line chooses; otherwise the state's or preset's.
    std::optional<Stops> stops;

    // The song position, in quarter notes, at which the transport starts playing.
    double startBeats = 0.0;

    // Tempo changes take effect at the next block start, as in a host that reports one tempo
    // per block; the song position still follows the tempo changes exactly.
    bool tempoAtBlockStarts = false;
    juce::File state, saveState, savePreset;
    bool quiet = false;

    bool rendersDefaultLoop() const { return input == juce::File(); }
};

struct CommandLine
{
    RenderSettings settings;
    bool helpRequested = false;
    bool versionRequested = false;
    bool presetListRequested = false;
    // A usage error: the arguments ask for something no run can do.
    juce::String error;
};

constexpr int maximumBlockSize = 65536;
inline const juce::String dryLoopFileName { "zozaruvi-loop-dry.wav" };
inline const juce::String processedLoopFileName { "zozaruvi-loop-processed.wav" };

// Reads the arguments after the program name; relative paths are taken from `workingFolder`.
CommandLine parseCommandLine (const juce::StringArray& arguments,
                              const juce::File& workingFolder = juce::File::getCurrentWorkingDirectory());

// The usage text, with every parameter and the values it accepts.
juce::String helpText();

// "zozaruvi-render VERSION", the plug-in's version.
juce::String versionText();

// The factory presets, one a line: name and description.
juce::String presetListText();

// The checks that need no file to be read: the parameter IDs and value texts, and the names of
// the output and of the saved state (a .wav output that is neither the input nor a folder).
// parseCommandLine reports their failures as usage errors; run() makes them first.
juce::Result checkSettings (const RenderSettings& settings);

// Runs audio through the plug-in's own processor as a host would: bus layout, saved state and
// parameters first, then prepareToPlay and one processBlock per block, with a playhead giving the
// tempo, the transport and the song position. Blocks are split at every automation instant, but
// for tempo changes when they take effect at block starts.
//
// Every file is written to a hidden temporary file beside its destination and renamed only when
// the whole run has succeeded, so a failed run leaves nothing behind and never touches the input;
// temporary files left by a killed run are removed by the next run into the same folder.
class RenderJob
{
public:
    using Progress = std::function<void (double fraction)>;

    explicit RenderJob (RenderSettings settingsToUse);

    // `cancel`, when given and set from another thread or a signal handler, stops the run.
    juce::Result run (const Progress& progress = {}, const std::atomic<bool>* cancel = nullptr);

    // Remarks that do not stop the run, such as values limited to a parameter's range.
    const juce::StringArray& getNotes() const { return notes; }

    // The files the last successful run wrote, the processed audio last.
    const juce::Array<juce::File>& getWrittenFiles() const { return writtenFiles; }

private:
    RenderSettings settings;
    juce::StringArray notes;
    juce::Array<juce::File> writtenFiles;
};
} // namespace zozaruvi::render
