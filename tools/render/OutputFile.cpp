#include "OutputFile.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zozaruvi::render
{
namespace
{
const juce::String temporaryMarker { ".zozaruvi-render." };

juce::String machineName() { return juce::SystemStats::getComputerName().replaceCharacter ('/', '_'); }

// ".NAME.zozaruvi-render.HOST.PID.RANDOM"
juce::String temporaryNameFor (const juce::File& destination)
{
    const auto random =
        juce::String::toHexString (static_cast<juce::uint32> (juce::Random::getSystemRandom().nextInt()));
    return "." + destination.getFileName() + temporaryMarker + machineName() + "."
           + juce::String (static_cast<juce::int64> (::getpid())) + "." + random.paddedLeft ('0', 8);
}

// The process that named `fileName`, when the name is one of ours made on this machine; 0 otherwise.
pid_t ownerOfTemporary (const juce::String& fileName)
{
    const auto markerAt = fileName.lastIndexOf (temporaryMarker);
    if (! fileName.startsWithChar ('.') || markerAt <= 1)
        return 0;

    const auto tail = fileName.substring (markerAt + temporaryMarker.length());
    const auto random = tail.fromLastOccurrenceOf (".", false, false);
    const auto hostAndProcess = tail.upToLastOccurrenceOf (".", false, false);
    const auto process = hostAndProcess.fromLastOccurrenceOf (".", false, false);
    const auto host = hostAndProcess.upToLastOccurrenceOf (".", false, false);

    if (host != machineName() || random.length() != 8 || ! random.containsOnly ("0123456789abcdef") || process.isEmpty()
        || process.length() > 9 || ! process.containsOnly ("0123456789"))
        return 0;
    return static_cast<pid_t> (process.getIntValue());
}

bool processExists (pid_t process)
{
    // EPERM: it exists but belongs to someone else.
    return ::kill (process, 0) == 0 || errno == EPERM;
}
} // namespace

// Written through the file descriptor rather than juce::FileOutputStream, which drops the reason
// of a short write (a disk filling up) and cannot create its file exclusively.
class OutputFile::Stream final : public juce::OutputStream
{
public:
    explicit Stream (int descriptorToUse) : descriptor (descriptorToUse) {}

    ~Stream() override { juce::ignoreUnused (close()); }

    void flush() override { juce::ignoreUnused (writeBuffer()); }

    bool setPosition (juce::int64 newPosition) override
    {
        if (! writeBuffer())
            return false;
        if (::lseek (descriptor, static_cast<off_t> (newPosition), SEEK_SET) < 0)
            return remember (lastSystemError());
        position = newPosition;
        return true;
    }

    juce::int64 getPosition() override { return position; }

    bool write (const void* data, size_t numBytes) override
    {
        if (error.isNotEmpty())
            return false;
        if (buffer.size() + numBytes > capacity && ! writeBuffer())
            return false;

        const auto* bytes = static_cast<const char*> (data);
        position += static_cast<juce::int64> (numBytes);
        if (numBytes >= capacity)
            return writeAll (bytes, numBytes);
        buffer.insert (buffer.end(), bytes, bytes + numBytes);
        return true;
    }

    juce::Result close()
    {
        if (descriptor >= 0)
        {
            // A full disk may show only when the data reaches it.
            if (writeBuffer() && ::fsync (descriptor) != 0)
                remember (lastSystemError());
            if (::close (descriptor) != 0)
                remember (lastSystemError());
            descriptor = -1;
        }
        return error.isEmpty() ? juce::Result::ok() : juce::Result::fail (error);
    }

private:
    static constexpr size_t capacity = 1 << 16;

    bool remember (const juce::String& reason)
    {
        if (error.isEmpty())
            error = reason;
        return false;
    }

    bool writeAll (const char* bytes, size_t numBytes)
    {
        while (numBytes > 0)
        {
            const auto written = ::write (descriptor, bytes, numBytes);
            if (written < 0)
            {
                if (errno == EINTR)
                    continue;
                return remember (lastSystemError());
            }
            bytes += written;
            numBytes -= static_cast<size_t> (written);
        }
        return true;
    }

    bool writeBuffer()
    {
        if (error.isNotEmpty())
            return false;
        const auto written = writeAll (buffer.data(), buffer.size());
        buffer.clear();
        return written;
    }

    int descriptor;
    juce::int64 position = 0;
    std::vector<char> buffer;
    juce::String error;
};

OutputFile::OutputFile (const juce::File& destinationToUse) : destination (destinationToUse) {}

OutputFile::~OutputFile()
{
    stream.reset();
    if (! committed && temporary != juce::File())
        ::unlink (temporary.getFullPathName().toRawUTF8());
}

juce::Result OutputFile::open()
{
    // The rename would replace a file that the user protected; root may write it, but is refused too.
    struct stat existing
    {};
    if (::stat (destination.getFullPathName().toRawUTF8(), &existing) == 0 && S_ISREG (existing.st_mode)
        && ((existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0
            || ::access (destination.getFullPathName().toRawUTF8(), W_OK) != 0))
        return juce::Result::fail (cannotWrite (destination, "the file exists and is read-only"));

    // The random part makes a clash unlikely; O_EXCL makes one harmless.
    for (int attempt = 0; attempt < 10; ++attempt)
    {
        const auto candidate = destination.getSiblingFile (temporaryNameFor (destination));
        const auto descriptor =
            ::open (candidate.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0)
        {
            temporary = candidate;
            stream = std::make_unique<Stream> (descriptor);
            return juce::Result::ok();
        }
        if (errno != EEXIST)
            return juce::Result::fail (cannotWrite (destination, lastSystemError()));
    }
    return juce::Result::fail (cannotWrite (destination, "no free temporary name beside it"));
}

juce::OutputStream& OutputFile::getStream()
{
    jassert (stream != nullptr);
    return *stream;
}

juce::Result OutputFile::close()
{
    if (stream == nullptr)
        return juce::Result::fail (cannotWrite (destination, "it was never opened"));
    if (const auto closed = stream->close(); closed.failed())
        return juce::Result::fail (cannotWrite (destination, closed.getErrorMessage()));
    return juce::Result::ok();
}

juce::Result OutputFile::commit()
{
    if (::rename (temporary.getFullPathName().toRawUTF8(), destination.getFullPathName().toRawUTF8()) != 0)
        return juce::Result::fail ("cannot move the finished file to " + destination.getFullPathName().quoted() + ": "
                                   + lastSystemError());
    committed = true;
    return juce::Result::ok();
}

juce::String cannotWrite (const juce::File& file, const juce::String& reason)
{
    return "cannot write " + file.getFullPathName().quoted() + ": " + reason;
}

juce::String lastSystemError() { return juce::String::fromUTF8 (std::strerror (errno)); }

void removeLeftTemporaries (const juce::File& folder)
{
    for (const auto& entry :
         juce::RangedDirectoryIterator (folder, false, ".*", juce::File::findFiles, juce::File::FollowSymlinks::no))
    {
        const auto file = entry.getFile();
        const auto owner = ownerOfTemporary (file.getFileName());
        struct stat info
        {};
        if (owner > 0 && ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode)
            && ! processExists (owner))
            ::unlink (file.getFullPathName().toRawUTF8());
    }
}
} // namespace zozaruvi::render
