#include "engine/TurntableEngine.h"

#include <cmath>

namespace zozaruvi
{
namespace
{
// The drive into the saturation; the audio path takes the same decibels off again after the mix.
const float saturationGain = std::pow (10.0f, saturationDriveDecibels / 20.0f);

// Parameter members in percent become shares of 1.
constexpr float percent = 100.0f;

// Tempo is in beats per minute; lengths are in seconds of audio.
constexpr float secondsPerMinute = 60.0f;

// Tempo changes smaller than 0.01 BPM are ignored: tempos are compared in hundredths.
constexpr float tempoStepsPerBeat = 100.0f;

// The largest magnitude a float can have and still fit an int32 when truncated.
constexpr float int32Limit = 2147483648.0f;

// The jump crossfade starts this long before the middle, half its 10 ms, so it is centred there.
constexpr float jumpLeadSeconds = 0.005f;

// Phase of the braking replay's held position: the last phase of the first half, where the curve
// has not yet wrapped to the second half's start.
constexpr float lastBrakingPhase = 0.4999f;

// The held position's lag factor, fixed rather than `shape`'s, so that the second half holds about
// a third of the way into the gesture whatever `depth` and `shape` are.
constexpr float heldLagFactor = 0.7f;

// The braking lag at the middle, as a factor of a half gesture: 0.4 at `shape` 0 rising by 0.3 to
// 0.7 at `shape` 100.
constexpr float brakingLagAtShapeZero = 0.4f;
constexpr float brakingLagRange = 0.3f;

// How much of the curve is blended into the straight line: half at `depth` 0, all at `depth` 100,
// so that even `depth` 0 brakes and spins up a little.
constexpr float curveShareAtDepthZero = 0.5f;
constexpr float curveShareRange = 0.5f;

// A `slice` this close to 0 slices nothing at the start: the gesture's end takes the dry fade.
constexpr float sliceDeadZone = 0.005f;

// Each half of the gesture spans phases of this width; the curve runs from 0 to this value in it.
constexpr float halfPhase = 0.5f;

// Natural stops: below this share of normal speed the replay is silent, as a record turning that
// slowly gives nothing a listener hears.
constexpr float silentSpeed = 0.05f;

// Natural stops: the shortest time in which a replay's level may swing from silence to full.
constexpr float levelSlewSeconds = 0.002f;

// On the song's grid: a disagreement between the position the host reports at a block's start and
// the one counted on from the block before counts as a jump once it exceeds what a tempo change
// within that block explains by more than this, which is far above the rounding of any host's
// position and far below any seek or loop a user makes.
constexpr double jumpToleranceSeconds = 0.001;

// A grid position counts as reached this fraction of a sample early, so that a host's rounding
// of a position that falls exactly on a sample never moves a start to the next one.
constexpr double reachedEarlyBySamples = 0.001;

// A transport that lands this many samples after a gesture's start still plays that gesture, from
// there: the host's rounding of a loop or playback start on the grid.
constexpr double lateGestureSamples = 2.0;

// Quarter notes in a bar of 4/4, the bar that the division table counts.
constexpr double beatsPerCommonBar = 4.0;

// Longest gesture or cycle accepted, in seconds of audio. Anything longer (a tempo near zero),
// shorter than one sample, infinite or NaN is no valid length: the engine then stays idle
// instead of allocating without bound or truncating a value an int cannot hold.
constexpr float maxLengthSeconds = 600.0f;
constexpr float maxLengthSamples = 1.0e9f;
constexpr float maxSampleRate = 1.0e7f;

// The capture buffer's capacity is reserved for a "2 BARS" gesture at 60 BPM, so that speed,
// refresh and tempo changes at 60 BPM and above resize it without touching the heap.
constexpr float reservedTempo = 60.0f;
constexpr float reservedBeats = 8.0f;

int32_t lengthInSamples (float tempo, float beats, float sampleRate) noexcept
{
    const auto samples = secondsPerMinute / tempo * beats * sampleRate;
    const auto bound = std::fmin (maxLengthSeconds * sampleRate, maxLengthSamples);
    return samples >= 1.0f && samples < bound ? static_cast<int32_t> (samples) : 0;
}

// Parameter members come from the processor already in range; the limit keeps read positions
// inside the capture buffer whatever is written into them (NaN becomes `low`).
float limited (float value, float low, float high) noexcept
{
    return value >= low ? (value <= high ? value : high) : low;
}

int32_t clampedDivisionIndex (int32_t index) noexcept { return juce::jlimit (0, divisions::count - 1, index); }

// The motion curve at phase `x` (taken within its half of the gesture): `curveShape` blends
// quadratic into quintic, `curveShare` blends the straight line into that curve.
float risingCurve (float x, float curveShape, float curveShare) noexcept
{
    // 2x² and 16x⁵, scaled so that each reaches the half phase at the half's end, as the line does.
    const auto quadratic = x * x * 4.0f * halfPhase;
    const auto quintic = x * x * x * x * x * 32.0f * halfPhase;
    return curveShare * (quadratic * (1.0f - curveShape) + quintic * curveShape) + (1.0f - curveShare) * x;
}

float curve (float x, float curveShape, float curveShare) noexcept
{
    return risingCurve (x >= halfPhase ? x - halfPhase : x, curveShape, curveShare);
}

// How far the curve rises from phase `x` to `x` plus one sample's phase, within one half.
float curveStep (float x, float sampleShare, float curveShape, float curveShare) noexcept
{
    return risingCurve (std::fmin (x + sampleShare, halfPhase), curveShape, curveShare)
           - risingCurve (x, curveShape, curveShare);
}

// The level of a natural replay at `speed` times normal: silent up to `silentSpeed`, then rising
// as 1 - (1 - u)² to full level at normal speed and above. Half speed is 2.8 dB down, a quarter
// 8.5 dB: a straight proportion would drop half speed by 6 dB, which sounds like a fade rather
// than a slowing record.
float pickupLevel (float speed) noexcept
{
    const auto u = limited ((std::fabs (speed) - silentSpeed) / (1.0f - silentSpeed), 0.0f, 1.0f);
    return u * (2.0f - u);
}

// The two neighbours and the fraction of one interpolated read, shared by all channels.
struct ReadPoint
{
    int32_t lower = 0;
    int32_t upper = 0;
    float fraction = 0.0f;
};

ReadPoint readPoint (float position, int32_t length) noexcept
{
    const auto wrap = static_cast<float> (length);
    if (position >= wrap)
        position -= wrap;

    // Read positions are never negative, so truncation is the floor, one up the ceiling.
    auto lower = static_cast<int32_t> (position);
    auto upper = static_cast<float> (lower) < position ? lower + 1 : lower;
    if (lower >= length)
        lower -= length;
    if (upper >= length)
        upper -= length;

    return { lower, upper, position - static_cast<float> (lower) };
}

float read (const float* samples, ReadPoint point) noexcept
{
    const auto lower = samples[point.lower];
    return lower + (samples[point.upper] - lower) * point.fraction;
}

bool fitsInt (float value) noexcept { return std::fabs (value) < int32Limit; }
} // namespace

void TurntableEngine::prepare (double newSampleRate, int newNumChannels)
{
    // A rate that is not a positive, plausible number is taken as 0: no valid length and
    // instant fades, so the engine only passes its input through.
    const auto rate = static_cast<float> (newSampleRate);
    sampleRate = rate > 0.0f && rate <= maxSampleRate ? rate : 0.0f;
    numChannels = juce::jmax (0, newNumChannels);

    for (auto* fades : { &jumpFade, &sliceToWetFade, &sliceToDryFade, &switchOnFade, &switchOffFade })
        for (auto& fade : *fades)
            fade.sampleRate = sampleRate;

    const auto reserved = lengthInSamples (reservedTempo, reservedBeats, sampleRate);
    if (numChannels > 0 && reserved > 0)
    {
        captureBuffer.setSize (numChannels, reserved);
        captureBuffer.clear();
    }

    stopTransport();

    if (sampleRate > 0.0f)
    {
        for (auto& fade : switchOnFade)
            fade.arm();
        for (auto& fade : switchOffFade)
            fade.arm();
    }
}

float TurntableEngine::divisionBeatsOf (const std::atomic<int32_t>& index) const noexcept
{
    return divisionBeats[(size_t) clampedDivisionIndex (index.load (std::memory_order_relaxed))];
}

TurntableEngine::Lengths TurntableEngine::currentLengths() const noexcept
{
    const auto gesture = lengthInSamples (bpm, divisionBeatsOf (speedIndex), sampleRate);
    const auto cycle = lengthInSamples (bpm, divisionBeatsOf (refreshIndex), sampleRate);

    // Either length unusable: no gesture at all, and a fresh cycle is tried at every sample.
    if (gesture == 0 || cycle == 0)
        return {};

    return { gesture, cycle };
}

void TurntableEngine::reset (int32_t gestureLength)
{
    // The capture buffer is not cleared: within a cycle every sample is written before it is read
    // (the braking replay trails the write position, the held and spin-up replays stay below the
    // middle, the last sample is never read), so what earlier cycles left in it is never heard,
    // and a cycle start costs the same for every gesture length. Resizing within the reserved
    // capacity avoids the heap; the buffer is marked as written first, since the framework
    // zero-fills a resized buffer that it holds as clear. An empty buffer means no active sample.
    if (numChannels > 0
        && (captureBuffer.getNumChannels() != numChannels || captureBuffer.getNumSamples() != gestureLength))
    {
        captureBuffer.setNotClear();
        captureBuffer.setSize (numChannels, gestureLength, false, false, true);
    }

    writePosition = 0;
}

void TurntableEngine::restartCycle()
{
    const auto lengths = currentLengths();
    reset (lengths.gesture);
    cycleLength = lengths.cycle;
    cycleCounter = 0;
    waitCounter = 0;
    armGestureFades();
}

void TurntableEngine::armGestureFades() noexcept
{
    for (auto* fades : { &jumpFade, &sliceToWetFade, &sliceToDryFade })
        for (auto& fade : *fades)
            fade.arm();
}

// The next playing sample starts a fresh cycle, on either clock. What a natural gesture had faded
// in is dropped: the host's audio breaks off here anyway.
void TurntableEngine::stopTransport()
{
    restartCycle();
    transportStopped = true;
    songGrid.running = false;
    natural.wetShare = 0.0f;
    declick.remaining = 0;
}

int32_t TurntableEngine::fadeSamples() const noexcept
{
    return static_cast<int32_t> (jumpFade[0].durationSeconds * sampleRate);
}

void TurntableEngine::latchTempo (float hostBpm) noexcept
{
    const auto hostSteps = hostBpm * tempoStepsPerBeat;
    const auto latchedSteps = bpm * tempoStepsPerBeat;

    // A tempo too large for the comparison, or NaN, is latched as it is: it gives no valid length.
    if (! fitsInt (hostSteps) || ! fitsInt (latchedSteps)
        || static_cast<int32_t> (hostSteps) != static_cast<int32_t> (latchedSteps))
        bpm = hostBpm;
}

TurntableEngine::MotionBlend TurntableEngine::motionBlend (float depthPercent, float shapePercent) noexcept
{
    const auto shapeAmount = limited (shapePercent, 0.0f, percent) / percent;
    MotionBlend blend;
    blend.spinUpShape = shapeAmount;
    blend.brakingShape = 1.0f - shapeAmount;
    blend.curveShare = (limited (depthPercent, 0.0f, percent) / percent) * curveShareRange + curveShareAtDepthZero;
    blend.brakingLag = shapeAmount * brakingLagRange + brakingLagAtShapeZero;
    return blend;
}

float TurntableEngine::motionCurve (float x, bool inverted) const noexcept
{
    const auto blend = motionBlend (depth.load (std::memory_order_relaxed), shape.load (std::memory_order_relaxed));
    return curve (x, inverted ? blend.brakingShape : blend.spinUpShape, blend.curveShare);
}

float TurntableEngine::readInterpolated (float position, int length, int channel) const noexcept
{
    return read (captureBuffer.getReadPointer (channel), readPoint (position, length));
}

void TurntableEngine::process (juce::AudioBuffer<float>& buffer, float hostBpm, bool isPlaying)
{
    process (buffer, hostBpm, isPlaying, std::nullopt);
}

void TurntableEngine::process (juce::AudioBuffer<float>& buffer, float hostBpm, bool isPlaying,
                               const std::optional<SongPosition>& songPosition)
{
    if (! isPlaying)
    {
        stopTransport();
        return;
    }

    const auto numSamples = buffer.getNumSamples();
    if (numSamples == 0)
        return;

    // Extra channels have no capture or fade state of their own; they pass untouched.
    const auto channels = juce::jmin (buffer.getNumChannels(), numChannels);
    auto* const* io = buffer.getArrayOfWritePointers();

    // A change of the setting while playing starts afresh on the other clock, as a transport
    // start would.
    const auto clockKind = cycleStart.load (std::memory_order_relaxed);
    if (clockKind != lastCycleStart)
    {
        transportStopped = true;
        songGrid.running = false;
        lastCycleStart = clockKind;
    }

    if (clockKind == CycleStart::songBars)
    {
        const auto clock = songBarsClock (hostBpm, songPosition);
        runSamples (clock, io, numSamples, channels);
        if (! clock.idle)
        {
            songGrid.running = true;
            songGrid.lastBlockStart = clock.blockStart;
            songGrid.lastBlockSamples = static_cast<double> (numSamples);
            songGrid.lastBeatsPerSample = clock.beatsPerSample;
        }
        return;
    }

    runSamples (PlayStartClock { hostBpm }, io, numSamples, channels);
}

// The one sample loop: the clock says whether a sample belongs to the gesture, the gesture's
// replay says how it sounds, and every sample passes the on/off switch.
template <typename Clock>
void TurntableEngine::runSamples (const Clock& clock, float* const* io, int numSamples, int channels) noexcept
{
    for (auto i = 0; i < numSamples; ++i)
    {
        const auto parameters = sampleParameters();
        const auto timing = clock.step (*this, i, parameters.offsetShare);

        if (timing.inGesture)
            gestureSample (io, i, channels, parameters.isOn, timing.samplesLeftInCycle);
        else
            passedThroughSample (io, i, channels, parameters.isOn);

        if (channels > 0)
            rearmOppositeSwitchFade (parameters.isOn);
    }
}

forcedinline TurntableEngine::SampleTiming TurntableEngine::PlayStartClock::step (TurntableEngine& engine, int,
                                                                                  float offsetShare) const noexcept
{
    engine.startCycleIfDue (hostBpm);

    SampleTiming timing;
    timing.samplesLeftInCycle = static_cast<float> (engine.cycleLength - engine.cycleCounter);
    if (engine.isWaitingForGesture (offsetShare))
        ++engine.waitCounter;
    else
        timing.inGesture = engine.isGestureRunning();

    ++engine.cycleCounter;
    return timing;
}

forcedinline void TurntableEngine::startCycleIfDue (float hostBpm)
{
    // The host's tempo is latched before a cycle is timed, so that every cycle runs at the tempo
    // of its first sample, the first one after the transport starts included. Within a cycle the
    // latched tempo only waits for the next cycle start.
    latchTempo (hostBpm);

    if (transportStopped)
    {
        transportStopped = false;
        restartCycle();
    }
    else if (cycleCounter >= cycleLength)
    {
        restartCycle();
    }
}

forcedinline TurntableEngine::SampleParameters TurntableEngine::sampleParameters() const noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;
    SampleParameters parameters;
    parameters.isOn = on.load (relaxed);
    parameters.offsetShare = limited (offset.load (relaxed), 0.0f, percent) / percent;
    return parameters;
}

// The gesture starts once the samples waited reach `offset`'s share of the cycle.
forcedinline bool TurntableEngine::isWaitingForGesture (float offsetShare) const noexcept
{
    return static_cast<float> (cycleLength - 1) * offsetShare > static_cast<float> (waitCounter);
}

// The gesture ends one sample before the capture buffer does: its last sample is never written.
forcedinline bool TurntableEngine::isGestureRunning() const noexcept
{
    return writePosition < captureBuffer.getNumSamples() - 1;
}

// Whether `slice` lets the track through at the write position: a positive slice cuts from the
// gesture's start, anything else from its end.
forcedinline bool TurntableEngine::sliceTowardsDry (float middle) const noexcept
{
    const auto sliceAmount = limited (slice.load (std::memory_order_relaxed), -percent, percent);
    const auto positionInGesture = static_cast<float> (writePosition);
    const auto keptHalf =
        static_cast<float> (static_cast<int32_t> ((1.0f - std::fabs (sliceAmount) / percent) * middle));
    return sliceAmount > sliceDeadZone ? positionInGesture < middle - keptHalf
                                       : ! (positionInGesture < keptHalf + middle);
}

// What one gesture sample of hard stops reads, the same for every channel: where the braking and
// spin-up replays read, whether the jump from the one to the other has begun, and which way the
// slice fades.
struct TurntableEngine::GestureStep
{
    bool firstHalf = false;
    bool jumping = false;
    ReadPoint braking;
    ReadPoint spinUp;
    bool towardsDry = false;
};

forcedinline TurntableEngine::GestureStep TurntableEngine::gestureStep (int channels) const noexcept
{
    const auto gestureLength = captureBuffer.getNumSamples();
    const auto positionInGesture = static_cast<float> (writePosition);
    const auto length = static_cast<float> (gestureLength);
    const auto middle = length * halfPhase;
    const auto phase = positionInGesture / length;
    constexpr auto relaxed = std::memory_order_relaxed;
    const auto motion = motionBlend (depth.load (relaxed), shape.load (relaxed));

    GestureStep step;
    step.firstHalf = phase < halfPhase;
    step.jumping = writePosition >= static_cast<int32_t> (middle - sampleRate * jumpLeadSeconds);

    // The braking replay trails the write position; from the middle on it holds one position.
    // Once a channel's jump crossfade has finished, the braking replay is no longer heard.
    const auto brakingHeard = ! step.jumping || ! jumpFade[0].finished || (channels > 1 && ! jumpFade[1].finished);
    if (brakingHeard && step.firstHalf)
    {
        const auto lag = curve (phase, motion.brakingShape, motion.curveShare) * middle * motion.brakingLag;
        step.braking = readPoint (positionInGesture - lag, gestureLength);
    }
    else if (brakingHeard)
    {
        const auto heldLag = curve (lastBrakingPhase, motion.brakingShape, motion.curveShare) * middle * heldLagFactor;
        step.braking = readPoint (length * lastBrakingPhase - heldLag, gestureLength);
    }

    // The spin-up replay sits on the first captured sample until the middle.
    if (! step.firstHalf)
        step.spinUp = readPoint (curve (phase, motion.spinUpShape, motion.curveShare) * middle, gestureLength);

    step.towardsDry = sliceTowardsDry (middle);
    return step;
}

// A gesture's first sample takes up the replay that `stops` names; the gesture keeps it to its end.
forcedinline void TurntableEngine::gestureSample (float* const* io, int index, int channels, bool isOn,
                                                  float samplesLeftInCycle) noexcept
{
    if (writePosition == 0)
    {
        gestureStops = stops.load (std::memory_order_relaxed);
        natural.brakingPosition = 0.0;
        natural.spinUpPosition = 0.0;
        natural.brakingSpeed = 1.0f;
        natural.brakingLevel = 1.0f;
        natural.spinUpLevel = 0.0f;
        natural.jumpShare = 0.0f;
    }

    if (gestureStops == Stops::natural)
        naturalSample (io, index, channels, isOn, samplesLeftInCycle);
    else
        hardSample (io, index, channels, isOn);
}

// Records the input at the write position and replaces it with the replay, sliced and switched.
forcedinline void TurntableEngine::hardSample (float* const* io, int index, int channels, bool isOn) noexcept
{
    const auto step = gestureStep (channels);

    for (auto j = 0; j < channels; ++j)
    {
        const auto parity = static_cast<size_t> (j & 1);
        auto* captured = captureBuffer.getWritePointer (j);
        const auto dry = io[j][index];
        captured[writePosition] = dry;

        const auto spinUp = [&] { return step.firstHalf ? captured[0] : read (captured, step.spinUp); };
        auto& jump = jumpFade[parity];
        float replayed;
        if (! step.jumping)
            replayed = read (captured, step.braking);
        else if (jump.finished)
            replayed = spinUp();
        else
            replayed = jump.next (read (captured, step.braking), spinUp());

        const auto wet = std::tanh (saturationGain * replayed);
        const auto sliced =
            step.towardsDry ? sliceToDryFade[parity].next (wet, dry) : sliceToWetFade[parity].next (dry, wet);

        io[j][index] = switchFade (parity, sliced, isOn);
    }

    ++writePosition;
}

// Natural stops: the braking replay runs at the speed the curve's slope gives and keeps its last
// speed past the middle; the spin-up starts there from the gesture's first sample; a fade from
// the one to the other starts at the middle, so a brake to a standstill jumps in silence. The
// replay is mixed into the track by a share that fades in at the start and out where the slice
// or the gesture's end or the cycle's end hands back to the track. No saturation: at normal speed
// the replay is the track itself.
forcedinline void TurntableEngine::naturalSample (float* const* io, int index, int channels, bool isOn,
                                                  float samplesLeftInCycle) noexcept
{
    const auto gestureLength = captureBuffer.getNumSamples();
    const auto length = static_cast<float> (gestureLength);
    const auto middle = length * halfPhase;
    const auto positionInGesture = static_cast<float> (writePosition);
    const auto phase = positionInGesture / length;
    const auto sampleShare = 1.0f / length;
    constexpr auto relaxed = std::memory_order_relaxed;
    const auto motion = motionBlend (depth.load (relaxed), shape.load (relaxed));
    const auto fade = fadeSamples();
    const auto fadeStep = fade > 0 ? 1.0f / static_cast<float> (fade) : 1.0f;

    // A gesture that starts while the last one still sounded was cut short without warning.
    const auto arming = writePosition == 0 && natural.wetShare > 0.0f;
    if (arming)
        natural.wetShare = 0.0f;

    const auto firstHalf = phase < halfPhase;
    auto spinUpSpeed = 0.0f;
    if (firstHalf)
        natural.brakingSpeed =
            1.0f - curveStep (phase, sampleShare, motion.brakingShape, motion.curveShare) * middle * motion.brakingLag;
    else
        spinUpSpeed = curveStep (phase - halfPhase, sampleShare, motion.spinUpShape, motion.curveShare) * middle;

    const auto braking = readPoint (
        static_cast<float> (juce::jlimit (0.0, static_cast<double> (positionInGesture), natural.brakingPosition)),
        gestureLength);
    const auto spinUp = readPoint (static_cast<float> (natural.spinUpPosition), gestureLength);
    const auto slew = 1.0f / juce::jmax (1.0f, levelSlewSeconds * sampleRate);
    const auto follow = [slew] (float& level, float speed) {
        level += limited (pickupLevel (speed) - level, -slew, slew);
        return level;
    };
    const auto brakingLevel = (1.0f - natural.jumpShare) * follow (natural.brakingLevel, natural.brakingSpeed);
    const auto spinUpLevel = firstHalf ? 0.0f : natural.jumpShare * follow (natural.spinUpLevel, spinUpSpeed);
    const auto wetShare = natural.wetShare;

    for (auto j = 0; j < channels; ++j)
    {
        const auto parity = static_cast<size_t> (j & 1);
        auto* captured = captureBuffer.getWritePointer (j);
        const auto dry = io[j][index];
        captured[writePosition] = dry;

        const auto replayed = brakingLevel * read (captured, braking)
                              + (spinUpLevel > 0.0f ? spinUpLevel * read (captured, spinUp) : 0.0f);
        const auto value = declicked (parity, dry + wetShare * (replayed - dry), arming);
        declick.lastValue[parity] = value;
        io[j][index] = switchFade (parity, value, isOn);
    }

    countDeclick (arming);

    natural.brakingPosition += static_cast<double> (natural.brakingSpeed);
    if (! firstHalf)
    {
        natural.spinUpPosition += static_cast<double> (spinUpSpeed);
        natural.jumpShare = std::fmin (1.0f, natural.jumpShare + fadeStep);
    }

    // The share fades out over the last fade before the gesture's end, or before the cycle's end
    // when that cuts the gesture short, so that it is 0 where the track takes over.
    const auto fadeLength = static_cast<float> (fade);
    const auto handingBack =
        sliceTowardsDry (middle) || positionInGesture + fadeLength >= length - 1.0f || samplesLeftInCycle <= fadeLength;
    natural.wetShare = handingBack ? std::fmax (0.0f, wetShare - fadeStep) : std::fmin (1.0f, wetShare + fadeStep);

    ++writePosition;
}

// Waiting, or the rest of the cycle after the gesture: the input goes through the switch alone.
forcedinline void TurntableEngine::passedThroughSample (float* const* io, int index, int channels, bool isOn) noexcept
{
    // A natural gesture that still sounded was cut short without warning.
    const auto arming = natural.wetShare > 0.0f;
    natural.wetShare = 0.0f;
    for (auto j = 0; j < channels; ++j)
    {
        const auto parity = static_cast<size_t> (j & 1);
        io[j][index] = switchFade (parity, declicked (parity, io[j][index], arming), isOn);
    }
    countDeclick (arming);
}

// A new ramp lasts a fade; a running one counts down once per sample, whatever the sample is.
forcedinline void TurntableEngine::countDeclick (bool arming) noexcept
{
    if (arming)
        declick.remaining = fadeSamples();
    else if (declick.remaining > 0)
        --declick.remaining;
}

// While armed or running, the value is moved by what is left of the step at the cut.
forcedinline float TurntableEngine::declicked (size_t parity, float value, bool arming) noexcept
{
    if (arming)
    {
        declick.offset[parity] = declick.lastValue[parity] - value;
        const auto fade = fadeSamples();
        declick.step[parity] = fade > 0 ? declick.offset[parity] / static_cast<float> (fade) : declick.offset[parity];
    }
    else if (declick.remaining <= 0)
    {
        return value;
    }

    // The input is conditioned to [-1, 1]; so is what the step's ramp adds to it.
    const auto moved = limited (value + declick.offset[parity], -1.0f, 1.0f);
    declick.offset[parity] -= declick.step[parity];
    return moved;
}

forcedinline float TurntableEngine::switchFade (size_t parity, float value, bool isOn) noexcept
{
    return isOn ? switchOnFade[parity].next (0.0f, value) : switchOffFade[parity].next (value, 0.0f);
}

// Each sample of the switch re-arms the opposite fade, so a new switch fades from its start.
forcedinline void TurntableEngine::rearmOppositeSwitchFade (bool isOn) noexcept
{
    for (auto& fade : isOn ? switchOffFade : switchOnFade)
        fade.arm();
}

// Places the block on the song's grid: from the host's position at its first sample, or without
// one counted on from the block before.
TurntableEngine::SongBarsClock TurntableEngine::songBarsClock (float hostBpm,
                                                               const std::optional<SongPosition>& songPosition)
{
    SongBarsClock clock;

    // A tempo that gives no valid length passes the block through, and the grid is found afresh.
    clock.beatsPerSample = static_cast<double> (hostBpm) / secondsPerMinute / static_cast<double> (sampleRate);
    if (lengthInSamples (hostBpm, 1.0f, sampleRate) == 0 || ! std::isfinite (clock.beatsPerSample))
    {
        songGrid.running = false;
        clock.idle = true;
        return clock;
    }

    clock.blockStart = songGrid.running ? countedBlockStart (songGrid.lastBeatsPerSample) : 0.0;
    songGrid.followsBars = false;
    if (songPosition.has_value() && std::isfinite (songPosition->quarterNotes))
    {
        clock.blockStart = songPosition->quarterNotes;
        const auto barLength = songPosition->barLength;
        if (songPosition->barStart.has_value() && std::isfinite (*songPosition->barStart) && std::isfinite (barLength)
            && barLength > 0.0)
        {
            songGrid.barStart = barLineAt (*songPosition->barStart, clock.blockStart, barLength);
            songGrid.barLength = barLength;
            songGrid.followsBars = std::abs (barLength - beatsPerCommonBar) > 1.0e-9;
        }
    }

    // The gesture's length comes from the tempo in force where it starts.
    bpm = hostBpm;

    if (! songGrid.running || isJump (clock.blockStart, clock.beatsPerSample))
        enterGridCycle (clock.blockStart, clock.beatsPerSample, sampleParameters().offsetShare);

    return clock;
}

forcedinline TurntableEngine::SampleTiming TurntableEngine::SongBarsClock::step (TurntableEngine& engine, int index,
                                                                                 float offsetShare) const noexcept
{
    if (idle)
        return {};

    auto& grid = engine.songGrid;
    const auto position = blockStart + static_cast<double> (index) * beatsPerSample;
    const auto reached = position + reachedEarlyBySamples * beatsPerSample;
    if (reached >= grid.cycle.end)
        engine.enterGridCycle (position, beatsPerSample, offsetShare);

    if (grid.gestureDue && reached >= engine.gridGestureStart (offsetShare))
        engine.startGridGesture();

    SampleTiming timing;
    timing.inGesture = grid.gestureRunning && engine.isGestureRunning();
    timing.samplesLeftInCycle = static_cast<float> (
        std::fmin ((grid.cycle.end - reached) / beatsPerSample + 1.0, static_cast<double> (maxLengthSamples)));
    return timing;
}

// The host's bar line when it can be the bar that `position` is in. A bar line after the
// position, or a bar or more before it, cannot (Ardour 7.3's VST3 host reports the bar's number
// times four quarter notes, whatever the meter): the bar line is then counted in the meter from
// the last one that could be trusted at this bar length, or from the song's start.
double TurntableEngine::barLineAt (double reported, double position, double barLength) noexcept
{
    const auto slack = barLength * 1.0e-9;
    if (reported <= position + slack && reported > position - barLength + slack)
    {
        songGrid.trustedBarStart = reported;
        songGrid.trustedBarLength = barLength;
        return reported;
    }

    const auto origin = juce::exactlyEqual (songGrid.trustedBarLength, barLength) ? songGrid.trustedBarStart : 0.0;
    return origin + std::floor ((position - origin) / barLength + 1.0e-9) * barLength;
}

// The host's position lies between where the block before would have ended at its own tempo and
// at this block's tempo when the tempo changed somewhere within it; anything further is a jump.
bool TurntableEngine::isJump (double blockStart, double beatsPerSample) const noexcept
{
    const auto atOldTempo = countedBlockStart (songGrid.lastBeatsPerSample);
    const auto atNewTempo = countedBlockStart (beatsPerSample);
    const auto tolerance = jumpToleranceSeconds * static_cast<double> (sampleRate) * beatsPerSample;
    return blockStart < std::fmin (atOldTempo, atNewTempo) - tolerance
           || blockStart > std::fmax (atOldTempo, atNewTempo) + tolerance;
}

// In 4/4, and when the host reports no bar, cycle k starts where the song reaches k `refresh`
// lengths. In any other meter the grid restarts at every bar line: a cycle shorter than the bar
// repeats from the bar line and the last one in the bar ends at the next, and "1 BAR" and
// "2 BARS" are one and two of the song's bars.
TurntableEngine::GridCycle TurntableEngine::gridCycleAt (double position) const noexcept
{
    const auto beats = static_cast<double> (divisionBeatsOf (refreshIndex));

    if (! songGrid.followsBars)
    {
        const auto cycle = std::floor (position / beats);
        return { cycle * beats, (cycle + 1.0) * beats };
    }

    const auto barLength = songGrid.barLength;
    const auto bar = songGrid.barStart + std::floor ((position - songGrid.barStart) / barLength) * barLength;

    if (const auto bars = beats / beatsPerCommonBar; bars >= 1.0 && juce::exactlyEqual (std::floor (bars), bars))
    {
        const auto barIndex = std::round (bar / barLength);
        const auto first = bar - (barIndex - std::floor (barIndex / bars) * bars) * barLength;
        return { first, first + bars * barLength };
    }

    const auto start = bar + std::floor ((position - bar) / beats) * beats;
    return { start, std::fmin (start + beats, bar + barLength) };
}

// Takes up the cycle at `position`: its gesture is still to come when the position has not passed
// the gesture's start, and otherwise the cycle passes its input through.
void TurntableEngine::enterGridCycle (double position, double beatsPerSample, float offsetShare) noexcept
{
    songGrid.cycle = gridCycleAt (position + reachedEarlyBySamples * beatsPerSample);
    songGrid.gestureDue = position <= gridGestureStart (offsetShare) + lateGestureSamples * beatsPerSample;
    songGrid.gestureRunning = false;
}

// `offsetShare` is the sample's own reading of `offset`.
double TurntableEngine::gridGestureStart (float offsetShare) const noexcept
{
    return songGrid.cycle.start + static_cast<double> (offsetShare) * (songGrid.cycle.end - songGrid.cycle.start);
}

// Where the block after the last one starts, had it played on at `beatsPerSample`.
double TurntableEngine::countedBlockStart (double beatsPerSample) const noexcept
{
    return songGrid.lastBlockStart + songGrid.lastBlockSamples * beatsPerSample;
}

void TurntableEngine::startGridGesture()
{
    reset (lengthInSamples (bpm, divisionBeatsOf (speedIndex), sampleRate));
    armGestureFades();
    songGrid.gestureDue = false;
    songGrid.gestureRunning = true;
}
} // namespace zozaruvi
