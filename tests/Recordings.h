#pragma once

// Real recordings that nobody here made, from Debian packages that scripts/install-deps.sh
// installs, and the measures of a click that the tests take on them.

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zozaruvi::recordings
{
inline const char* const bell = "/usr/share/puredata/doc/sound/bell.aiff";
inline const char* const ambientPiano = "/usr/share/sonic-pi/samples/ambi_piano.flac";
inline const char* const piano = "/usr/share/sounds/sound-icons/piano-3.wav";
inline const char* const quietCello = "/usr/share/sounds/sound-icons/violoncello-7.wav";

// The plug-in is built without a FLAC reader; Debian's `flac` program decodes such a file to WAV.
inline juce::File decodedIfFlac (const juce::File& file)
{
    if (! file.hasFileExtension ("flac"))
        return file;
    const auto wav = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getChildFile ("zozaruvi-" + file.getFileNameWithoutExtension() + "-"
                                        + juce::String (juce::Time::currentTimeMillis()) + ".wav");
    juce::ChildProcess flac;
    if (flac.start (juce::StringArray { "flac", "--decode", "--silent", "--force",
                                        "--output-name=" + wav.getFullPathName(), file.getFullPathName() }))
        flac.waitForProcessToFinish (60000);
    return wav;
}

inline juce::AudioBuffer<float> readMono (const juce::File& path, double& rate)
{
    const auto file = decodedIfFlac (path);
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (file != path)
        file.deleteFile();
    if (reader == nullptr)
    {
        ADD_FAILURE() << path.getFullPathName() << " is missing or unreadable: it comes with a Debian package that "
                      << "scripts/install-deps.sh installs";
        return {};
    }
    rate = reader->sampleRate;
    juce::AudioBuffer<float> audio (1, static_cast<int> (reader->lengthInSamples));
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, false);
    return audio;
}

// The recording played forwards, backwards, forwards... up to `length`: longer than the file, with
// no step at the turns that the recording does not have itself.
inline juce::AudioBuffer<float> pingPong (const juce::AudioBuffer<float>& source, int length)
{
    juce::AudioBuffer<float> audio (1, length);
    const auto n = source.getNumSamples();
    for (int i = 0; i < length; ++i)
    {
        const auto turn = i / n, at = i % n;
        audio.setSample (0, i, source.getSample (0, turn % 2 == 0 ? at : n - 1 - at));
    }
    return audio;
}

// The largest step between neighbouring samples from `from` on, and where it is.
inline float largestStep (const juce::AudioBuffer<float>& audio, int& at, int from = 1)
{
    auto largest = 0.0f;
    for (int i = std::max (1, from); i < audio.getNumSamples(); ++i)
        if (const auto step = std::abs (audio.getSample (0, i) - audio.getSample (0, i - 1)); step > largest)
        {
            largest = step;
            at = i;
        }
    return largest;
}

// The audio's own 99.9th-percentile step between neighbouring samples.
inline float ownStep (const juce::AudioBuffer<float>& audio)
{
    std::vector<float> steps;
    for (int i = 1; i < audio.getNumSamples(); ++i)
        steps.push_back (std::abs (audio.getSample (0, i) - audio.getSample (0, i - 1)));
    const auto rank = steps.begin() + static_cast<long> (static_cast<double> (steps.size()) * 0.999);
    std::nth_element (steps.begin(), rank, steps.end());
    return *rank;
}
} // namespace zozaruvi::recordings
