#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace zozaruvi::render
{
// A file written under a hidden temporary name beside its destination and renamed there only by
// commit(), so that a failed run never leaves a partial file. The temporary name carries the
// machine's name and the process ID (".out.wav.zozaruvi-render.HOST.PID.RANDOM"), so a later run
// can tell the leftovers of a killed run from the files of a run still going. Failures give the
// operating system's reason, as in `cannot write "out.wav": No space left on device`.
class OutputFile
{
public:
    explicit OutputFile (const juce::File& destination);
    ~OutputFile();

    OutputFile (const OutputFile&) = delete;
    OutputFile& operator= (const OutputFile&) = delete;

    // Creates the temporary file; refuses a destination that exists and is read-only.
    juce::Result open();

    // The temporary file's contents; a failed write is reported by close().
    juce::OutputStream& getStream();

    // Writes out what is buffered and closes the temporary file.
    juce::Result close();

    // Moves the closed temporary file onto the destination.
    juce::Result commit();

    const juce::File& getDestination() const { return destination; }

private:
    class Stream;

    juce::File destination, temporary;
    std::unique_ptr<Stream> stream;
    bool committed = false;
};

// Text for a failure on `file`: `cannot write "path": reason`.
juce::String cannotWrite (const juce::File& file, const juce::String& reason);

// The operating system's text for the last failed call.
juce::String lastSystemError();

// Deletes the temporary files that runs on this machine left in `folder` when they were killed:
// only regular files named as OutputFile names them, whose process no longer exists.
void removeLeftTemporaries (const juce::File& folder);
} // namespace zozaruvi::render
