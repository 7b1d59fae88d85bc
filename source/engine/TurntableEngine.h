#pragma once

#include "engine/Crossfade.h"
#include "engine/Divisions.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

namespace zozaruvi
{
// The drive into the engine's saturation, in dB, which the audio path's trim takes off again after
// the mix: the saturation is pushed harder without making the plug-in louder.
constexpr float saturationDriveDecibels = 3.0f;

// Where the cycles start: counted in samples from the moment the transport starts, or placed on
// the song's grid of `refresh` lengths by the host's musical position.
enum class CycleStart : int32_t
{
    playStart,
    songBars
};

// How a gesture's replay sounds where it stops and jumps. Hard: the replay at full level, saturated,
// with its steps at the jump and at the gesture's end. Natural: like a pickup, its level follows
// its speed, so a brake fades out into the standstill, and every seam is crossfaded.
enum class Stops : int32_t
{
    hard,
    natural
};

// The host's musical position at a block's first sample, in quarter notes from the song's start.
struct SongPosition
{
    double quarterNotes = 0.0;

    // The bar line at or before the position and the bar's length, when the host reports them.
    std::optional<double> barStart;
    double barLength = 4.0;
};

// The turntable effect: once per `refresh` cycle it records a `speed`-long gesture and replaces
// it with a replay that brakes, jumps back and spins up again.
//
// The parameter members are written by the processor from any thread while `process` runs on
// the audio thread, so each is a relaxed atomic of its own type, read afresh where it is used.
class TurntableEngine
{
public:
    TurntableEngine() = default;

    // Not on the audio thread: may size the capture buffer.
    void prepare (double newSampleRate, int newNumChannels);

    // Audio thread. `buffer` holds the conditioned input and is replaced by the wet signal.
    // Channels beyond the prepared count are left untouched.
    void process (juce::AudioBuffer<float>& buffer, float hostBpm, bool isPlaying);

    // The same, with the host's musical position at the block's first sample when it reports one.
    // It places the cycles when `cycleStart` is `songBars`; without it they count from play start.
    void process (juce::AudioBuffer<float>& buffer, float hostBpm, bool isPlaying,
                  const std::optional<SongPosition>& songPosition);

    // Starts a fresh cycle: new lengths, recording from the capture buffer's start, slice and jump
    // fades re-armed.
    void restartCycle();

    // The braking and spin-up curve at phase `x`, from the current `depth` and `shape`.
    float motionCurve (float x, bool inverted) const noexcept;

    // Linearly interpolated capture sample at `position`, wrapping at `length`.
    float readInterpolated (float position, int length, int channel) const noexcept;

    float sampleRate = 44100.0f;
    int32_t numChannels = 0;
    float bpm = 120.0f;

    std::atomic<bool> on { true };
    std::atomic<int32_t> speedIndex { 7 };
    std::atomic<int32_t> refreshIndex { 16 };
    std::atomic<float> depth { 100.0f };
    std::atomic<float> shape { 0.5f };
    std::atomic<float> offset { 0.0f };
    std::atomic<float> slice { 0.0f };
    std::atomic<float> input { 0.0f };
    std::atomic<float> mix { 100.0f };
    std::atomic<float> output { 0.0f };

    // Not a parameter: a setting saved with the plug-in's state.
    std::atomic<CycleStart> cycleStart { CycleStart::playStart };

    // Not a parameter either: taken up at each gesture's start.
    std::atomic<Stops> stops { Stops::hard };

    juce::AudioBuffer<float> captureBuffer;
    int32_t writePosition = 0;
    int32_t cycleLength = 0;
    int32_t cycleCounter = 0;
    int32_t waitCounter = 0;

    // Set by `prepare` and by every stopped block: the next playing sample starts the transport.
    bool transportStopped = true;

    std::array<Crossfade, 2> jumpFade {};
    std::array<Crossfade, 2> sliceToWetFade {};
    std::array<Crossfade, 2> sliceToDryFade {};
    std::array<Crossfade, 2> switchOnFade {};
    std::array<Crossfade, 2> switchOffFade {};

    std::array<float, divisions::count> divisionBeats = divisions::beats;

private:
    // What the cycle clock tells the sample loop about one sample.
    struct SampleTiming
    {
        bool inGesture = false;

        // Samples until the cycle ends and cuts a running gesture short, this one included.
        float samplesLeftInCycle = 0.0f;
    };

    // Cycles counted in samples from the moment the transport starts, each at the tempo of its
    // first sample.
    struct PlayStartClock
    {
        float hostBpm = 120.0f;

        SampleTiming step (TurntableEngine& engine, int index, float offsetShare) const noexcept;
    };

    // Cycles placed on the song's grid by the host's position at the block's first sample.
    struct SongBarsClock
    {
        double blockStart = 0.0;
        double beatsPerSample = 0.0;

        // A tempo that gives no valid length: the block passes through.
        bool idle = false;

        SampleTiming step (TurntableEngine& engine, int index, float offsetShare) const noexcept;
    };

    // The cycle that the song's grid gives at a position, in quarter notes.
    struct GridCycle
    {
        double start = 0.0;
        double end = 0.0;
    };

    // Where the engine is on the song's grid. The host's position at each block's start places
    // every block; what the engine counted on from the block before only tells a jump (a seek, a
    // loop, playback started elsewhere) from the small disagreements of rounding and of a tempo
    // change within the block before.
    struct SongGrid
    {
        bool running = false;
        double lastBlockStart = 0.0;
        double lastBlockSamples = 0.0;
        double lastBeatsPerSample = 0.0;

        // The bar the host reported with the block, and whether its meter is anything but 4/4.
        double barStart = 0.0;
        double barLength = 4.0;
        bool followsBars = false;

        // The last bar line reported where it could be, and its bar's length (0 before any).
        double trustedBarStart = 0.0;
        double trustedBarLength = 0.0;

        GridCycle cycle;
        // The cycle's gesture has yet to start: false once started, and for a cycle that the
        // transport entered after its gesture start, whose audio the engine never recorded.
        bool gestureDue = false;
        bool gestureRunning = false;
    };

    struct Lengths
    {
        int32_t gesture = 0;
        int32_t cycle = 0;
    };

    // How `depth` and `shape` bend the motion: the blend of the braking and spin-up curves
    // between quadratic (0) and quintic (1), the blend of the straight line (0) into the curve
    // (1), and the share of a quarter gesture by which the braking replay lags at the middle.
    struct MotionBlend
    {
        float brakingShape = 0.0f;
        float spinUpShape = 0.0f;
        float curveShare = 0.0f;
        float brakingLag = 0.0f;
    };

    // What every sample reads of the parameters, read once so that all channels of the sample
    // agree (a gesture sample reads `depth`, `shape` and `slice` in the same way).
    struct SampleParameters
    {
        bool isOn = true;
        float offsetShare = 0.0f;
    };

    // The replay of natural stops. Its read positions move by speeds taken from the motion curve
    // rather than being placed by it, so a move of `depth` or `shape` bends the motion without
    // moving the read position. Its level follows its speed, and it fades in from the track,
    // across the jump and back to the track.
    struct NaturalReplay
    {
        double brakingPosition = 0.0;
        double spinUpPosition = 0.0;
        float brakingSpeed = 1.0f;

        // Levels that follow the speeds, within a slew that keeps a sudden change of speed (a move
        // of `shape`) from stepping the level.
        float brakingLevel = 1.0f;
        float spinUpLevel = 0.0f;

        // Share of the spin-up in the jump crossfade, and of the replay against the track.
        float jumpShare = 0.0f;
        float wetShare = 0.0f;
    };

    // Takes out the step that a natural gesture cut short without warning leaves (a jump of the
    // host's position, a change of the cycle start): the difference from the last value before the
    // cut, ramped out over a fade.
    struct Declick
    {
        std::array<float, 2> lastValue {};
        std::array<float, 2> offset {};
        std::array<float, 2> step {};
        int32_t remaining = 0;
    };

    static MotionBlend motionBlend (float depthPercent, float shapePercent) noexcept;

    Lengths currentLengths() const noexcept;
    void reset (int32_t gestureLength);
    void latchTempo (float hostBpm) noexcept;
    void stopTransport();
    int32_t fadeSamples() const noexcept;

    template <typename Clock>
    void runSamples (const Clock& clock, float* const* io, int numSamples, int channels) noexcept;

    void startCycleIfDue (float hostBpm);
    SampleParameters sampleParameters() const noexcept;
    bool isWaitingForGesture (float offsetShare) const noexcept;
    bool isGestureRunning() const noexcept;
    bool sliceTowardsDry (float middle) const noexcept;
    struct GestureStep;
    GestureStep gestureStep (int channels) const noexcept;
    void gestureSample (float* const* io, int index, int channels, bool isOn, float samplesLeftInCycle) noexcept;
    void hardSample (float* const* io, int index, int channels, bool isOn) noexcept;
    void naturalSample (float* const* io, int index, int channels, bool isOn, float samplesLeftInCycle) noexcept;
    void passedThroughSample (float* const* io, int index, int channels, bool isOn) noexcept;
    float declicked (size_t parity, float value, bool arming) noexcept;
    void countDeclick (bool arming) noexcept;
    float switchFade (size_t parity, float value, bool isOn) noexcept;
    void rearmOppositeSwitchFade (bool isOn) noexcept;
    void armGestureFades() noexcept;

    SongBarsClock songBarsClock (float hostBpm, const std::optional<SongPosition>& songPosition);
    bool isJump (double blockStart, double beatsPerSample) const noexcept;
    double barLineAt (double reported, double position, double barLength) noexcept;
    GridCycle gridCycleAt (double position) const noexcept;
    void enterGridCycle (double position, double beatsPerSample, float offsetShare) noexcept;
    double gridGestureStart (float offsetShare) const noexcept;
    double countedBlockStart (double beatsPerSample) const noexcept;
    void startGridGesture();
    float divisionBeatsOf (const std::atomic<int32_t>& index) const noexcept;

    // The cycle clock of the last block: a change of the setting starts the other one afresh.
    CycleStart lastCycleStart = CycleStart::playStart;

    // The replay of the running gesture, taken from `stops` at its first sample.
    Stops gestureStops = Stops::hard;
    NaturalReplay natural;
    Declick declick;

    SongGrid songGrid;
};
} // namespace zozaruvi
