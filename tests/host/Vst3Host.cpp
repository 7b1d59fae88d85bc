#include "Vst3Host.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #define WIN32_LEAN_AND_MEAN
 #include <windows.h>
#else
 #include <dlfcn.h>
 #include <poll.h>
#endif

namespace hosttest
{
namespace
{
template <typename Interface>
IPtr<Interface> queryInterfaceOf (FUnknown* object, const TUID iid)
{
    Interface* result = nullptr;
    if (object == nullptr || object->queryInterface (iid, reinterpret_cast<void**> (&result)) != kResultOk)
        return {};
    return owned (result);
}

bool sameIid (const TUID a, const TUID b) { return std::memcmp (a, b, sizeof (TUID)) == 0; }

void copyToString128 (const char* text, Vst::String128 destination)
{
    size_t i = 0;
    for (; text[i] != 0 && i < 127; ++i)
        destination[i] = static_cast<Vst::TChar> (text[i]);
    destination[i] = 0;
}
} // namespace

std::string toUtf8 (const Vst::TChar* text)
{
    std::string result;
    for (size_t i = 0; text[i] != 0; ++i)
    {
        auto code = static_cast<uint32_t> (static_cast<char16_t> (text[i]));
        if (code >= 0xd800 && code < 0xdc00 && text[i + 1] >= 0xdc00 && text[i + 1] < 0xe000)
            code = 0x10000 + ((code - 0xd800) << 10) + (static_cast<uint32_t> (text[++i]) - 0xdc00);

        if (code < 0x80)
            result += static_cast<char> (code);
        else if (code < 0x800)
            result += { static_cast<char> (0xc0 | (code >> 6)), static_cast<char> (0x80 | (code & 0x3f)) };
        else if (code < 0x10000)
            result += { static_cast<char> (0xe0 | (code >> 12)), static_cast<char> (0x80 | ((code >> 6) & 0x3f)),
                        static_cast<char> (0x80 | (code & 0x3f)) };
        else
            result += { static_cast<char> (0xf0 | (code >> 18)), static_cast<char> (0x80 | ((code >> 12) & 0x3f)),
                        static_cast<char> (0x80 | ((code >> 6) & 0x3f)), static_cast<char> (0x80 | (code & 0x3f)) };
    }
    return result;
}

std::string modulePath()
{
    // An installed copy, when a test of the installation names one; else this build's own.
    if (const auto* installed = std::getenv ("ZOZARUVI_VST3_MODULE"))
        return installed;
    return ZOZARUVI_VST3_MODULE;
}

std::string bundlePath()
{
    // <bundle>/Contents/<architecture>/<module>.so (or .vst3 on Windows)
    auto path = modulePath();
    for (int level = 0; level < 3; ++level)
        path = path.substr (0, path.find_last_of ('/'));
    return path;
}

//==============================================================================
Module& Module::get()
{
    // Kept loaded until the process ends, as hosts keep their modules; unloading a module whose
    // threads may still be winding down is a host fault, not something to test here.
    static auto* module = new Module();
    return *module;
}

Module::Module()
{
    using GetFactory = IPluginFactory*(PLUGIN_API*) ();

#ifdef _WIN32
    // A Windows host loads the module with LoadLibraryW and calls InitDll before anything else.
    std::wstring path;
    for (const auto c : modulePath())
        path += c == '/' ? L'\\' : static_cast<wchar_t> (static_cast<unsigned char> (c));

    auto* library = LoadLibraryW (path.c_str());
    handle = library;
    if (library == nullptr)
    {
        loadError = "LoadLibraryW failed with error " + std::to_string (GetLastError());
        return;
    }

    using InitDll = bool (*)();
    const auto entry = reinterpret_cast<InitDll> (reinterpret_cast<void*> (GetProcAddress (library, "InitDll")));
    const auto getFactory =
        reinterpret_cast<GetFactory> (reinterpret_cast<void*> (GetProcAddress (library, "GetPluginFactory")));

    if (entry == nullptr || getFactory == nullptr)
    {
        loadError = "the module does not export InitDll and GetPluginFactory";
        return;
    }

    if (! entry())
    {
        loadError = "InitDll failed";
        return;
    }
#else
    handle = dlopen (modulePath().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        loadError = dlerror();
        return;
    }

    using ModuleEntry = bool (*) (void*);
    const auto entry = reinterpret_cast<ModuleEntry> (dlsym (handle, "ModuleEntry"));
    const auto getFactory = reinterpret_cast<GetFactory> (dlsym (handle, "GetPluginFactory"));

    if (entry == nullptr || getFactory == nullptr)
    {
        loadError = "the module does not export ModuleEntry and GetPluginFactory";
        return;
    }

    if (! entry (handle))
    {
        loadError = "ModuleEntry failed";
        return;
    }
#endif

    pluginFactory = getFactory();
    if (pluginFactory == nullptr)
    {
        loadError = "GetPluginFactory returned no factory";
        return;
    }

    if (auto factory3 = queryInterfaceOf<IPluginFactory3> (pluginFactory, IPluginFactory3_iid))
        factory3->setHostContext (&HostApplication::get());
}

Module::~Module() = default;

//==============================================================================
#if SMTG_OS_LINUX
tresult PLUGIN_API RunLoop::registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    if (handler == nullptr)
        return kInvalidArgument;
    const std::lock_guard<std::mutex> guard (lock);
    fdHandlers.push_back ({ handler, fd });
    return kResultTrue;
}

tresult PLUGIN_API RunLoop::unregisterEventHandler (Linux::IEventHandler* handler)
{
    const std::lock_guard<std::mutex> guard (lock);
    fdHandlers.erase (std::remove_if (fdHandlers.begin(), fdHandlers.end(),
                                      [handler] (const FdHandler& h) { return h.handler == handler; }),
                      fdHandlers.end());
    return kResultTrue;
}

tresult PLUGIN_API RunLoop::registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    if (handler == nullptr || milliseconds == 0)
        return kInvalidArgument;
    const std::lock_guard<std::mutex> guard (lock);
    const auto interval = std::chrono::milliseconds (milliseconds);
    timers.push_back ({ handler, interval, std::chrono::steady_clock::now() + interval });
    return kResultTrue;
}

tresult PLUGIN_API RunLoop::unregisterTimer (Linux::ITimerHandler* handler)
{
    const std::lock_guard<std::mutex> guard (lock);
    timers.erase (
        std::remove_if (timers.begin(), timers.end(), [handler] (const Timer& t) { return t.handler == handler; }),
        timers.end());
    return kResultTrue;
}

bool RunLoop::isRegistered (Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    const std::lock_guard<std::mutex> guard (lock);
    return std::any_of (fdHandlers.begin(), fdHandlers.end(),
                        [&] (const FdHandler& h) { return h.handler == handler && h.fd == fd; });
}

size_t RunLoop::fileDescriptorHandlers()
{
    const std::lock_guard<std::mutex> guard (lock);
    return fdHandlers.size();
}

void RunLoop::pump (std::chrono::milliseconds duration)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + duration;

    do
    {
        std::vector<FdHandler> handlers;
        {
            const std::lock_guard<std::mutex> guard (lock);
            handlers = fdHandlers;
        }

        std::vector<pollfd> fds;
        for (const auto& h : handlers)
            fds.push_back ({ h.fd, POLLIN, 0 });

        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now());
        const auto timeout = static_cast<int> (std::clamp<std::chrono::milliseconds::rep> (remaining.count(), 0, 5));
        poll (fds.data(), fds.size(), timeout);

        // A callback may unregister handlers, so each one is checked again just before it runs.
        for (size_t i = 0; i < fds.size(); ++i)
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0
                && isRegistered (handlers[i].handler, handlers[i].fd))
                handlers[i].handler->onFDIsSet (handlers[i].fd);

        std::vector<Linux::ITimerHandler*> due;
        {
            const std::lock_guard<std::mutex> guard (lock);
            const auto now = Clock::now();
            for (auto& t : timers)
            {
                if (t.due <= now)
                {
                    due.push_back (t.handler);
                    t.due = now + t.interval;
                }
            }
        }

        for (auto* handler : due)
        {
            bool stillRegistered = false;
            {
                const std::lock_guard<std::mutex> guard (lock);
                stillRegistered = std::any_of (timers.begin(), timers.end(),
                                               [handler] (const Timer& t) { return t.handler == handler; });
            }
            if (stillRegistered)
                handler->onTimer();
        }
    } while (Clock::now() < deadline);
}

tresult PLUGIN_API RunLoop::queryInterface (const TUID queriedIid, void** obj)
{
    if (sameIid (queriedIid, Linux::IRunLoop_iid) || sameIid (queriedIid, FUnknown_iid))
    {
        *obj = static_cast<Linux::IRunLoop*> (this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}
#endif

//==============================================================================
HostApplication& HostApplication::get()
{
    static auto* host = new HostApplication();
    return *host;
}

tresult PLUGIN_API HostApplication::getName (Vst::String128 name)
{
    copyToString128 ("Zozaruvi test host", name);
    return kResultOk;
}

tresult PLUGIN_API HostApplication::createInstance (TUID, TUID, void** obj)
{
    *obj = nullptr;
    return kResultFalse;
}

tresult PLUGIN_API HostApplication::queryInterface (const TUID queriedIid, void** obj)
{
    if (sameIid (queriedIid, Vst::IHostApplication_iid) || sameIid (queriedIid, FUnknown_iid))
    {
        *obj = static_cast<Vst::IHostApplication*> (this);
        return kResultOk;
    }
#if SMTG_OS_LINUX
    if (sameIid (queriedIid, Linux::IRunLoop_iid))
    {
        *obj = static_cast<Linux::IRunLoop*> (&loop);
        return kResultOk;
    }
#endif
    *obj = nullptr;
    return kNoInterface;
}

//==============================================================================
tresult PLUGIN_API MemoryStream::read (void* buffer, int32 numBytes, int32* numBytesRead)
{
    const auto available = data.size() - std::min (position, data.size());
    const auto count = std::min (static_cast<size_t> (std::max (numBytes, 0)), available);
    if (count > 0)
        std::memcpy (buffer, data.data() + position, count);
    position += count;
    if (numBytesRead != nullptr)
        *numBytesRead = static_cast<int32> (count);
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::write (void* buffer, int32 numBytes, int32* numBytesWritten)
{
    if (numBytes < 0)
        return kInvalidArgument;
    const auto count = static_cast<size_t> (numBytes);
    if (position + count > data.size())
        data.resize (position + count);
    if (count > 0)
        std::memcpy (data.data() + position, buffer, count);
    position += count;
    if (numBytesWritten != nullptr)
        *numBytesWritten = numBytes;
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::seek (int64 pos, int32 mode, int64* result)
{
    int64 base = 0;
    if (mode == kIBSeekCur)
        base = static_cast<int64> (position);
    else if (mode == kIBSeekEnd)
        base = static_cast<int64> (data.size());

    if (base + pos < 0)
        return kInvalidArgument;
    position = static_cast<size_t> (base + pos);
    if (result != nullptr)
        *result = static_cast<int64> (position);
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::tell (int64* pos)
{
    if (pos == nullptr)
        return kInvalidArgument;
    *pos = static_cast<int64> (position);
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::queryInterface (const TUID queriedIid, void** obj)
{
    if (sameIid (queriedIid, IBStream_iid) || sameIid (queriedIid, FUnknown_iid))
    {
        *obj = static_cast<IBStream*> (this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

//==============================================================================
tresult PLUGIN_API ParameterChanges::Queue::getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value)
{
    if (index < 0 || index >= count)
        return kResultFalse;
    sampleOffset = points[static_cast<size_t> (index)].first;
    value = points[static_cast<size_t> (index)].second;
    return kResultTrue;
}

tresult PLUGIN_API ParameterChanges::Queue::addPoint (int32 sampleOffset, Vst::ParamValue value, int32& index)
{
    if (count >= static_cast<int32> (points.size()))
        return kResultFalse;
    points[static_cast<size_t> (count)] = { sampleOffset, value };
    index = count++;
    return kResultTrue;
}

tresult PLUGIN_API ParameterChanges::Queue::queryInterface (const TUID queriedIid, void** obj)
{
    if (sameIid (queriedIid, Vst::IParamValueQueue_iid) || sameIid (queriedIid, FUnknown_iid))
    {
        *obj = static_cast<Vst::IParamValueQueue*> (this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

bool ParameterChanges::add (Vst::ParamID id, int32 sampleOffset, double value)
{
    int32 index = 0;
    auto* queue = addParameterData (id, index);
    int32 pointIndex = 0;
    return queue != nullptr && queue->addPoint (sampleOffset, value, pointIndex) == kResultTrue;
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData (int32 index)
{
    if (index < 0 || index >= used)
        return nullptr;
    return &queues[static_cast<size_t> (index)];
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData (const Vst::ParamID& id, int32& index)
{
    for (int32 i = 0; i < used; ++i)
    {
        if (queues[static_cast<size_t> (i)].id == id)
        {
            index = i;
            return &queues[static_cast<size_t> (i)];
        }
    }

    if (used >= static_cast<int32> (queues.size()))
        return nullptr;

    auto& queue = queues[static_cast<size_t> (used)];
    queue.id = id;
    queue.count = 0;
    index = used++;
    return &queue;
}

tresult PLUGIN_API ParameterChanges::queryInterface (const TUID queriedIid, void** obj)
{
    if (sameIid (queriedIid, Vst::IParameterChanges_iid) || sameIid (queriedIid, FUnknown_iid))
    {
        *obj = static_cast<Vst::IParameterChanges*> (this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

//==============================================================================
Instance::Instance()
{
    auto* factory = Module::get().factory();
    if (factory == nullptr)
        return;

    for (int32 i = 0; i < factory->countClasses(); ++i)
    {
        PClassInfo info {};
        if (factory->getClassInfo (i, &info) != kResultOk || std::strcmp (info.category, kVstAudioEffectClass) != 0)
            continue;

        Vst::IComponent* rawComponent = nullptr;
        if (factory->createInstance (info.cid, Vst::IComponent_iid, reinterpret_cast<void**> (&rawComponent))
            == kResultOk)
            component = owned (rawComponent);
        break;
    }

    if (! component || component->initialize (&HostApplication::get()) != kResultOk)
        return;

    processor = queryInterfaceOf<Vst::IAudioProcessor> (component, Vst::IAudioProcessor_iid);

    TUID controllerId {};
    Vst::IEditController* rawController = nullptr;
    if (component->getControllerClassId (controllerId) != kResultOk
        || factory->createInstance (controllerId, Vst::IEditController_iid, reinterpret_cast<void**> (&rawController))
               != kResultOk)
        return;

    controller = owned (rawController);
    if (controller->initialize (&HostApplication::get()) != kResultOk)
    {
        controller = nullptr;
        return;
    }

    componentConnection = queryInterfaceOf<Vst::IConnectionPoint> (component, Vst::IConnectionPoint_iid);
    controllerConnection = queryInterfaceOf<Vst::IConnectionPoint> (controller, Vst::IConnectionPoint_iid);
    if (componentConnection && controllerConnection)
    {
        componentConnection->connect (controllerConnection);
        controllerConnection->connect (componentConnection);
    }

    // Hosts hand the component's state to the controller once both exist.
    MemoryStream state;
    if (component->getState (&state) == kResultOk)
    {
        state.rewind();
        controller->setComponentState (&state);
    }

    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        if (controller->getParameterInfo (i, info) == kResultOk)
            params.push_back ({ info.id, toUtf8 (info.title), info.stepCount, info.flags });
    }
}

Instance::~Instance()
{
    stop();

    if (componentConnection && controllerConnection)
    {
        componentConnection->disconnect (controllerConnection);
        controllerConnection->disconnect (componentConnection);
    }

    if (controller)
        controller->terminate();
    if (component)
        component->terminate();
}

Vst::ParamID Instance::idOf (const std::string& title) const
{
    for (const auto& p : params)
        if (p.title == title)
            return p.id;
    return Vst::kNoParamId;
}

bool Instance::start (double sampleRate, int channels, int maxBlockSize)
{
    stop();

    Vst::SpeakerArrangement arrangement = channels == 1 ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo;
    if (processor->setBusArrangements (&arrangement, 1, &arrangement, 1) != kResultTrue)
        return false;

    component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
    component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);

    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, maxBlockSize, sampleRate };
    if (processor->setupProcessing (setup) != kResultTrue || component->setActive (true) != kResultTrue)
        return false;

    active = true;
    processor->setProcessing (true);
    return true;
}

void Instance::stop()
{
    if (! active)
        return;
    processor->setProcessing (false);
    component->setActive (false);
    active = false;
}

std::vector<char> Instance::saveState()
{
    MemoryStream stream;
    if (component->getState (&stream) != kResultOk)
        return {};
    return stream.bytes();
}

bool Instance::restoreState (const std::vector<char>& chunk)
{
    MemoryStream stream (chunk);
    if (component->setState (&stream) != kResultOk)
        return false;
    stream.rewind();
    return controller->setComponentState (&stream) == kResultOk;
}

//==============================================================================
AudioDriver::AudioDriver (int channels, int maxBlockSize, double sampleRate)
    : numChannels (channels), maxBlock (maxBlockSize),
      inputs ((size_t) channels, std::vector<float> ((size_t) maxBlockSize)),
      outputs ((size_t) channels, std::vector<float> ((size_t) maxBlockSize))
{
    for (auto& channel : inputs)
        inputPointers.push_back (channel.data());
    for (auto& channel : outputs)
        outputPointers.push_back (channel.data());

    inputBus.numChannels = channels;
    inputBus.channelBuffers32 = inputPointers.data();
    outputBus.numChannels = channels;
    outputBus.channelBuffers32 = outputPointers.data();

    processContext.sampleRate = sampleRate;
    processContext.timeSigNumerator = 4;
    processContext.timeSigDenominator = 4;
    setTransport (120.0, true);
}

void AudioDriver::setTransport (double tempo, bool playing)
{
    processContext.tempo = tempo;
    processContext.state = Vst::ProcessContext::kTempoValid | Vst::ProcessContext::kTimeSigValid
                           | (playing ? static_cast<uint32> (Vst::ProcessContext::kPlaying) : 0u);
}

tresult AudioDriver::process (Vst::IAudioProcessor& processor, int numSamples)
{
    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = std::min (numSamples, maxBlock);
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inputBus;
    data.outputs = &outputBus;
    data.inputParameterChanges = &inputChanges;
    data.outputParameterChanges = &outputChanges;
    data.processContext = &processContext;

    inputBus.silenceFlags = 0;
    outputBus.silenceFlags = 0;
    outputChanges.clear();

    const auto result = processor.process (data);

    inputChanges.clear();
    processContext.continousTimeSamples += data.numSamples;
    if ((processContext.state & Vst::ProcessContext::kPlaying) != 0)
    {
        processContext.projectTimeSamples += data.numSamples;
        if (processContext.tempo > 0.0 && processContext.sampleRate > 0.0)
            processContext.projectTimeMusic +=
                data.numSamples / processContext.sampleRate * processContext.tempo / 60.0;
    }
    return result;
}
} // namespace hosttest
