#pragma once

// A small VST3 host: loads a module the way a DAW does, creates and connects the component and
// controller, and drives them through the plain SDK interfaces. It sees only what the bundle exports.

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <array>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace hosttest
{
using namespace Steinberg;

std::string toUtf8 (const Vst::TChar* text);

// The bundle under test, as CMake built it.
std::string bundlePath();
std::string modulePath();

// The module loaded once per process, as a host keeps it loaded for its whole session.
class Module
{
public:
    static Module& get();

    IPluginFactory* factory() const { return pluginFactory; }
    const std::string& error() const { return loadError; }

    ~Module();

private:
    Module();

    void* handle = nullptr;
    IPluginFactory* pluginFactory = nullptr;
    std::string loadError;
};

#if SMTG_OS_LINUX
// Serves the plug-in's file descriptors and timers on the thread that calls pump(), which makes
// that thread the plug-in's message thread, as on a Linux host's GUI thread.
class RunLoop final : public Linux::IRunLoop
{
public:
    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override;
    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override;
    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) override;
    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override;

    void pump (std::chrono::milliseconds duration);
    size_t fileDescriptorHandlers();

    tresult PLUGIN_API queryInterface (const TUID queriedIid, void** obj) override;
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    struct FdHandler
    {
        Linux::IEventHandler* handler;
        Linux::FileDescriptor fd;
    };
    struct Timer
    {
        Linux::ITimerHandler* handler;
        std::chrono::milliseconds interval;
        std::chrono::steady_clock::time_point due;
    };

    bool isRegistered (Linux::IEventHandler* handler, Linux::FileDescriptor fd);

    std::mutex lock;
    std::vector<FdHandler> fdHandlers;
    std::vector<Timer> timers;
};
#endif

// The host context handed to the factory and to every instance; lives for the whole process.
class HostApplication final : public Vst::IHostApplication
{
public:
    static HostApplication& get();

#if SMTG_OS_LINUX
    RunLoop& runLoop() { return loop; }
#endif

    tresult PLUGIN_API getName (Vst::String128 name) override;
    tresult PLUGIN_API createInstance (TUID cid, TUID iid, void** obj) override;
    tresult PLUGIN_API queryInterface (const TUID queriedIid, void** obj) override;
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
#if SMTG_OS_LINUX
    RunLoop loop;
#endif
};

// A growable in-memory stream, as hosts use for project chunks.
class MemoryStream final : public IBStream
{
public:
    MemoryStream() = default;
    explicit MemoryStream (std::vector<char> initialData) : data (std::move (initialData)) {}

    const std::vector<char>& bytes() const { return data; }
    void rewind() { position = 0; }

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override;
    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override;
    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override;
    tresult PLUGIN_API tell (int64* pos) override;
    tresult PLUGIN_API queryInterface (const TUID queriedIid, void** obj) override;
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    std::vector<char> data;
    size_t position = 0;
};

// Parameter changes for one block, in fixed storage so that the audio thread never allocates.
class ParameterChanges final : public Vst::IParameterChanges
{
public:
    void clear() { used = 0; }
    bool add (Vst::ParamID id, int32 sampleOffset, double value);

    int32 PLUGIN_API getParameterCount() override { return used; }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override;
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override;
    tresult PLUGIN_API queryInterface (const TUID queriedIid, void** obj) override;
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    class Queue final : public Vst::IParamValueQueue
    {
    public:
        Vst::ParamID id = 0;
        int32 count = 0;
        std::array<std::pair<int32, double>, 8> points {};

        Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        int32 PLUGIN_API getPointCount() override { return count; }
        tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value) override;
        tresult PLUGIN_API addPoint (int32 sampleOffset, Vst::ParamValue value, int32& index) override;
        tresult PLUGIN_API queryInterface (const TUID queriedIid, void** obj) override;
        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }
    };

    std::array<Queue, 32> queues;
    int32 used = 0;
};

struct Parameter
{
    Vst::ParamID id = 0;
    std::string title;
    int32 stepCount = 0;
    int32 flags = 0;
};

// One plug-in instance: the component with its audio processor and the controller, connected.
class Instance
{
public:
    Instance();
    ~Instance();

    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;

    bool valid() const { return component && processor && controller; }

    Vst::IComponent& comp() { return *component; }
    Vst::IAudioProcessor& audio() { return *processor; }
    Vst::IEditController& edit() { return *controller; }

    const std::vector<Parameter>& parameters() const { return params; }
    Vst::ParamID idOf (const std::string& title) const;

    // Bus layout, rate and block size, then activation, in the order hosts use.
    bool start (double sampleRate, int channels, int maxBlockSize);
    void stop();

    std::vector<char> saveState();
    bool restoreState (const std::vector<char>& chunk);

private:
    IPtr<Vst::IComponent> component;
    IPtr<Vst::IAudioProcessor> processor;
    IPtr<Vst::IEditController> controller;
    IPtr<Vst::IConnectionPoint> componentConnection, controllerConnection;
    std::vector<Parameter> params;
    bool active = false;
};

// Host-side buffers, context and parameter queues for driving process() block by block.
class AudioDriver
{
public:
    AudioDriver (int channels, int maxBlockSize, double sampleRate);

    float* input (int channel) { return inputs[(size_t) channel].data(); }
    const float* output (int channel) const { return outputs[(size_t) channel].data(); }
    int channels() const { return numChannels; }

    ParameterChanges& changes() { return inputChanges; }
    Vst::ProcessContext& context() { return processContext; }

    void setTransport (double tempo, bool playing);
    void setSampleRate (double sampleRate) { processContext.sampleRate = sampleRate; }

    // Runs one block of numSamples (at most the prepared size) and clears the parameter queue.
    tresult process (Vst::IAudioProcessor& processor, int numSamples);

private:
    int numChannels, maxBlock;
    std::vector<std::vector<float>> inputs, outputs;
    std::vector<float*> inputPointers, outputPointers;
    Vst::AudioBusBuffers inputBus {}, outputBus {};
    Vst::ProcessContext processContext {};
    ParameterChanges inputChanges, outputChanges;
};
} // namespace hosttest
