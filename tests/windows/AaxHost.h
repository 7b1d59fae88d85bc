#pragma once

// A small AAX host of our own, written against the SDK's interface headers only (Avid publishes
// no host code): it loads the module, lets the plug-in describe itself through host objects that
// record every call, creates the data model, plays the algorithm callback in host-sized blocks
// with a transport, and saves and restores the state chunk. What it knows of the module is what
// crosses the module boundary.

#include <AAX.h>
#include <AAX_Callbacks.h>
#include <AAX_IACFAutomationDelegate.h>
#include <AAX_IACFCollection.h>
#include <AAX_IACFComponentDescriptor.h>
#include <AAX_IACFController.h>
#include <AAX_IACFEffectDescriptor.h>
#include <AAX_IACFEffectParameters.h>
#include <AAX_IACFPropertyMap.h>
#include <AAX_IACFTransport.h>
#include <acfbaseapi.h>
#include <acfunknown.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class AAX_IString;

namespace aaxhost
{
// The DLL inside the bundle, as CMake built it.
std::string modulePath();

// A host-side string as Pro Tools, built with Visual C++, hands one to a module: a table of plain
// functions in Visual C++'s slot order for AAX_IString. Every call is recorded by slot, so a
// module that calls by another layout (GCC's, with two destructor slots and the assignment
// overloads in declaration order) is caught even where the call happens to land on a function
// that does something similar.
class MsvcString
{
public:
    enum Slot
    {
        deletingDestructor,
        length,
        maxLength,
        get,
        set,
        assignText,
        assignString,
        slotCount
    };

    MsvcString();
    explicit MsvcString (std::string initial);

    MsvcString (const MsvcString&) = delete;
    MsvcString& operator= (const MsvcString&) = delete;

    AAX_IString* out() { return reinterpret_cast<AAX_IString*> (this); }
    const AAX_IString& in() const { return *reinterpret_cast<const AAX_IString*> (this); }

    const std::string& text() const { return value; }
    // The slots the module called, in order; indices at or past slotCount are slots a Visual C++
    // AAX_IString does not have.
    const std::vector<int>& calls() const { return slotCalls; }
    void forget() { slotCalls.clear(); }

private:
    friend struct MsvcSlots;

    // First, where Visual C++ puts the vtable pointer.
    const void* table;
    std::string value;
    std::vector<int> slotCalls;
};

// The text of a module's own AAX_IString, read through Visual C++'s slot for Get.
std::string textOf (const AAX_IString& moduleString);

//==============================================================================
// The description objects the plug-in makes through the host's component factory; they record
// what the plug-in describes, in its order.

// Reference counting is left to the host: every object lives as long as the host.
#define AAXHOST_UNKNOWN                                                               \
 ACFRESULT ACFMETHODCALLTYPE QueryInterface (const acfIID& iid, void** out) override; \
 acfUInt32 ACFMETHODCALLTYPE AddRef() override { return 1; }                          \
 acfUInt32 ACFMETHODCALLTYPE Release() override { return 1; }

class PropertyMap final : public AAX_IACFPropertyMap_V3
{
public:
    AAXHOST_UNKNOWN

    AAX_CBoolean GetProperty (AAX_EProperty property, AAX_CPropertyValue* value) const override;
    AAX_Result AddProperty (AAX_EProperty property, AAX_CPropertyValue value) override;
    AAX_Result RemoveProperty (AAX_EProperty property) override;
    AAX_Result AddPropertyWithIDArray (AAX_EProperty, const AAX_SPlugInIdentifierTriad*, uint32_t) override;
    AAX_CBoolean GetPropertyWithIDArray (AAX_EProperty, const AAX_SPlugInIdentifierTriad**, uint32_t*) const override;
    AAX_CBoolean GetProperty64 (AAX_EProperty property, AAX_CPropertyValue64* value) const override;
    AAX_Result AddProperty64 (AAX_EProperty property, AAX_CPropertyValue64 value) override;

    // In the order added; a property added again keeps its place and takes the new value.
    std::vector<std::pair<AAX_EProperty, AAX_CPropertyValue64>> properties;
};

// One field of the algorithm's context, as the component descriptor's Add… calls lay it out.
struct Field
{
    enum Kind
    {
        audioIn,
        audioOut,
        bufferLength,
        sampleRate,
        clock,
        sideChainIn,
        dataInPort,
        auxOutputStem,
        privateData,
        dmaInstance,
        midiNode,
        meters,
        temporaryData,
        reserved
    };

    AAX_CFieldIndex index;
    Kind kind;
    uint32_t size;
};

using ProcessProc = void (*) (void* const contexts[], const void* end);

class ComponentDescriptor final : public AAX_IACFComponentDescriptor_V3
{
public:
    AAXHOST_UNKNOWN

    AAX_Result Clear() override;
    AAX_Result AddReservedField (AAX_CFieldIndex index, uint32_t type) override;
    AAX_Result AddAudioIn (AAX_CFieldIndex index) override;
    AAX_Result AddAudioOut (AAX_CFieldIndex index) override;
    AAX_Result AddAudioBufferLength (AAX_CFieldIndex index) override;
    AAX_Result AddSampleRate (AAX_CFieldIndex index) override;
    AAX_Result AddClock (AAX_CFieldIndex index) override;
    AAX_Result AddSideChainIn (AAX_CFieldIndex index) override;
    AAX_Result AddDataInPort (AAX_CFieldIndex index, uint32_t packetSize, AAX_EDataInPortType type) override;
    AAX_Result AddAuxOutputStem (AAX_CFieldIndex index, int32_t stemFormat, const char name[]) override;
    AAX_Result AddPrivateData (AAX_CFieldIndex index, int32_t size, uint32_t options) override;
    AAX_Result AddDmaInstance (AAX_CFieldIndex index, AAX_IDma::EMode mode) override;
    AAX_Result AddMIDINode (AAX_CFieldIndex index, AAX_EMIDINodeType type, const char name[],
                            uint32_t channelMask) override;
    AAX_Result AddProcessProc_Native (AAX_CProcessProc proc, IACFUnknown* properties, AAX_CInstanceInitProc init,
                                      AAX_CBackgroundProc background, AAX_CSelector* procId) override;
    AAX_Result AddProcessProc_TI (const char[], const char[], IACFUnknown*, const char[], const char[],
                                  AAX_CSelector*) override;
    AAX_Result AddMeters (AAX_CFieldIndex index, const AAX_CTypeID* meterIds, uint32_t meterCount) override;
    AAX_Result AddTemporaryData (AAX_CFieldIndex index, uint32_t elementSize) override;
    AAX_Result AddProcessProc (IACFUnknown* properties, AAX_CSelector* procIds, int32_t procIdsSize) override;

    std::vector<Field> fields;
    ProcessProc process = nullptr;
    const PropertyMap* processProperties = nullptr;

private:
    // Every Add… call of a field records it the same way.
    AAX_Result addField (AAX_CFieldIndex index, Field::Kind kind, uint32_t size = 0);
};

class EffectDescriptor final : public AAX_IACFEffectDescriptor_V2
{
public:
    AAXHOST_UNKNOWN

    AAX_Result AddComponent (IACFUnknown* component) override;
    AAX_Result AddName (const char* name) override;
    AAX_Result AddCategory (uint32_t category) override;
    AAX_Result AddCategoryBypassParameter (uint32_t category, AAX_CParamID parameter) override;
    AAX_Result AddProcPtr (void* proc, AAX_CProcPtrID procId) override;
    AAX_Result SetProperties (IACFUnknown* properties) override;
    AAX_Result AddResourceInfo (AAX_EResourceType type, const char* info) override;
    AAX_Result AddMeterDescription (AAX_CTypeID meterId, const char* name, IACFUnknown* properties) override;
    AAX_Result AddControlMIDINode (AAX_CTypeID nodeId, AAX_EMIDINodeType type, const char name[],
                                   uint32_t channelMask) override;

    std::vector<std::string> names;
    std::vector<uint32_t> categories;
    std::vector<std::pair<AAX_CProcPtrID, void*>> procs;
    std::vector<const ComponentDescriptor*> components;
    std::vector<AAX_CTypeID> meters;

    void* proc (AAX_CProcPtrID procId) const;
};

class Collection final : public AAX_IACFCollection
{
public:
    AAXHOST_UNKNOWN

    ACFRESULT ACFMETHODCALLTYPE DefineAttribute (const acfUID&, const acfUID&, const void*, acfUInt32) override;
    ACFRESULT ACFMETHODCALLTYPE GetAttributeInfo (const acfUID&, acfUID*, acfUInt32*) override;
    ACFRESULT ACFMETHODCALLTYPE CopyAttribute (const acfUID&, const acfUID&, void*, acfUInt32) override;
    ACFRESULT ACFMETHODCALLTYPE InitializePlugin (const acfUID&, acfUInt32, acfUInt32, const acfWChar*, const acfUID&,
                                                  const acfWChar*, acfUInt32, acfBool) override;

    AAX_Result AddEffect (const char* effectId, IACFUnknown* descriptor) override;
    AAX_Result SetManufacturerName (const char* name) override;
    AAX_Result AddPackageName (const char* name) override;
    AAX_Result SetPackageVersion (uint32_t version) override;
    AAX_Result SetProperties (IACFUnknown* properties) override;

    // Each call in order, as "Call: argument", the effects' descriptors apart.
    std::vector<std::string> calls;
    std::vector<std::pair<std::string, const EffectDescriptor*>> effects;
};

//==============================================================================
// The module, loaded once per process and described once, as a host scans it.
class Module
{
public:
    static Module& get();

    const std::string& error() const { return loadError; }
    void* handle() const { return library; }
    const Collection* description() const { return collection; }
    uint64_t sdkVersion() const { return version; }
    // ACFStartup's and ACFRegisterPlugin's results.
    ACFRESULT startupResult() const { return startup; }
    ACFRESULT registerResult() const { return registration; }

    ~Module();

private:
    Module();

    void* library = nullptr;
    const Collection* collection = nullptr;
    uint64_t version = 0;
    ACFRESULT startup = -1, registration = -1;
    std::string loadError;
};

class Controller;

// One instance of the effect's data model and algorithm, in the component (plug-in type) of the
// given stem formats.
class Instance
{
public:
    Instance (AAX_EStemFormat format, double sampleRate, int blockSize);
    ~Instance();

    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;

    // Empty when the instance runs; what went wrong otherwise.
    const std::string& error() const { return failure; }
    AAX_IACFEffectParameters& model() { return *parameters; }

    // Parameter access as a host's automation does it: the data model posts the request to the
    // host, which answers with the new value.
    std::vector<std::string> parameterIds();
    AAX_Result setParameter (const std::string& id, double normalized);
    // The requests the data model posted, as (ID, value), and forgotten.
    std::vector<std::pair<std::string, double>> takeRequests();

    void setTransport (double tempo, bool playing);
    float* input (int channel) { return inputs[(size_t) channel].data(); }
    const float* output (int channel) const { return outputs[(size_t) channel].data(); }
    // Posts the parameters' packets and runs the algorithm once over one block.
    void process();

    std::vector<char> saveChunk();
    AAX_Result restoreChunk (const std::vector<char>& chunk);

private:
    bool prepareContext (const ComponentDescriptor& component);

    std::unique_ptr<Controller> controller;
    AAX_IACFEffectParameters* parameters = nullptr;
    ProcessProc algorithm = nullptr;
    int channels = 0, blockSize = 0;
    int32_t bufferLength = 0;
    std::vector<std::vector<float>> inputs, outputs;
    std::vector<float*> inputPointers, outputPointers;
    std::vector<void*> context;
    std::vector<std::unique_ptr<std::max_align_t[]>> blocks;
    std::vector<std::pair<std::string, double>> answered;
    AAX_CTypeID chunkId = 0;
    std::string failure;
};
} // namespace aaxhost
