// The identifiers' storage for this executable, as the SDK's own library defines them in one file.
#define INITACFIDS
#include <AAX_UIDs.h>
#include <acfbaseapi.h>
#include <acfunknown.h>
#undef INITACFIDS

#include "AaxHost.h"
#include "ModuleResources.h"

#include <acfextras.h>
#include <acfresult.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace aaxhost
{
std::string modulePath() { return ZOZARUVI_AAX_MODULE; }

//==============================================================================
// Visual C++ on x64 calls a member function as a plain function with `this` first, in the one
// calling convention of Windows x64, so plain functions make a vtable it can call.
using AnySlot = void (*)();

struct MsvcSlots
{
    static void* deletingDestructor (MsvcString* self, unsigned int)
    {
        self->slotCalls.push_back (MsvcString::deletingDestructor);
        return self;
    }
    static uint32_t length (MsvcString* self)
    {
        self->slotCalls.push_back (MsvcString::length);
        return static_cast<uint32_t> (self->value.size());
    }
    static uint32_t maxLength (MsvcString* self)
    {
        self->slotCalls.push_back (MsvcString::maxLength);
        return 0xffffffffu;
    }
    static const char* get (MsvcString* self)
    {
        self->slotCalls.push_back (MsvcString::get);
        return self->value.c_str();
    }
    static void set (MsvcString* self, const char* text)
    {
        self->slotCalls.push_back (MsvcString::set);
        self->value = text != nullptr ? text : "";
    }
    static MsvcString* assignText (MsvcString* self, const char* text)
    {
        self->slotCalls.push_back (MsvcString::assignText);
        self->value = text != nullptr ? text : "";
        return self;
    }
    static MsvcString* assignString (MsvcString* self, const AAX_IString* other)
    {
        self->slotCalls.push_back (MsvcString::assignString);
        self->value = textOf (*other);
        return self;
    }
    // Past the end of Visual C++'s table: a module with GCC's layout reaches these.
    template <int slot>
    static MsvcString* beyond (MsvcString* self)
    {
        self->slotCalls.push_back (slot);
        return self;
    }

    static const AnySlot* table()
    {
        static const AnySlot slots[] {
            reinterpret_cast<AnySlot> (&deletingDestructor),
            reinterpret_cast<AnySlot> (&length),
            reinterpret_cast<AnySlot> (&maxLength),
            reinterpret_cast<AnySlot> (&get),
            reinterpret_cast<AnySlot> (&set),
            reinterpret_cast<AnySlot> (&assignText),
            reinterpret_cast<AnySlot> (&assignString),
            reinterpret_cast<AnySlot> (&beyond<MsvcString::slotCount>),
            reinterpret_cast<AnySlot> (&beyond<MsvcString::slotCount + 1>),
        };
        return slots;
    }
};

MsvcString::MsvcString() : table (MsvcSlots::table()) {}

MsvcString::MsvcString (std::string initial) : table (MsvcSlots::table()), value (std::move (initial)) {}

std::string textOf (const AAX_IString& moduleString)
{
    const auto* slots = *reinterpret_cast<const AnySlot* const*> (&moduleString);
    const auto get = reinterpret_cast<const char* (*) (const AAX_IString*)> (slots[MsvcString::get]);
    const auto* text = get (&moduleString);
    return text != nullptr ? text : "";
}

namespace
{
// Writes into a module's own AAX_IString through Visual C++'s slot for Set.
void setText (AAX_IString* moduleString, const char* text)
{
    const auto* slots = *reinterpret_cast<const AnySlot* const*> (moduleString);
    reinterpret_cast<void (*) (AAX_IString*, const char*)> (slots[MsvcString::set]) (moduleString, text);
}

template <typename Interface, typename Object>
ACFRESULT answer (Object* object, void** out)
{
    *out = static_cast<Interface*> (object);
    return ACF_OK;
}

ACFRESULT noInterface (void** out)
{
    *out = nullptr;
    return ACF_E_NOINTERFACE;
}

std::string hex (uint64_t value)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    do
    {
        text.insert (text.begin(), digits[value & 15]);
        value >>= 4;
    } while (value != 0);
    return "0x" + text;
}
} // namespace

//==============================================================================
ACFRESULT PropertyMap::QueryInterface (const acfIID& iid, void** out)
{
    if (iid == IID_IACFUnknown || iid == IID_IAAXPropertyMapV1 || iid == IID_IAAXPropertyMapV2
        || iid == IID_IAAXPropertyMapV3)
        return answer<AAX_IACFPropertyMap_V3> (this, out);
    return noInterface (out);
}

AAX_CBoolean PropertyMap::GetProperty (AAX_EProperty property, AAX_CPropertyValue* value) const
{
    AAX_CPropertyValue64 wide = 0;
    if (! GetProperty64 (property, &wide))
        return false;
    *value = static_cast<AAX_CPropertyValue> (wide);
    return true;
}

AAX_Result PropertyMap::AddProperty (AAX_EProperty property, AAX_CPropertyValue value)
{
    return AddProperty64 (property, value);
}

AAX_Result PropertyMap::RemoveProperty (AAX_EProperty property)
{
    properties.erase (std::remove_if (properties.begin(), properties.end(),
                                      [property] (const auto& p) { return p.first == property; }),
                      properties.end());
    return AAX_SUCCESS;
}

AAX_Result PropertyMap::AddPropertyWithIDArray (AAX_EProperty, const AAX_SPlugInIdentifierTriad*, uint32_t)
{
    return AAX_ERROR_UNIMPLEMENTED;
}

AAX_CBoolean PropertyMap::GetPropertyWithIDArray (AAX_EProperty, const AAX_SPlugInIdentifierTriad**, uint32_t*) const
{
    return false;
}

AAX_CBoolean PropertyMap::GetProperty64 (AAX_EProperty property, AAX_CPropertyValue64* value) const
{
    for (const auto& [key, stored] : properties)
    {
        if (key == property)
        {
            *value = stored;
            return true;
        }
    }
    return false;
}

AAX_Result PropertyMap::AddProperty64 (AAX_EProperty property, AAX_CPropertyValue64 value)
{
    for (auto& [key, stored] : properties)
    {
        if (key == property)
        {
            stored = value;
            return AAX_SUCCESS;
        }
    }
    properties.emplace_back (property, value);
    return AAX_SUCCESS;
}

//==============================================================================
ACFRESULT ComponentDescriptor::QueryInterface (const acfIID& iid, void** out)
{
    if (iid == IID_IACFUnknown || iid == IID_IAAXComponentDescriptorV1 || iid == IID_IAAXComponentDescriptorV2
        || iid == IID_IAAXComponentDescriptorV3)
        return answer<AAX_IACFComponentDescriptor_V3> (this, out);
    return noInterface (out);
}

AAX_Result ComponentDescriptor::addField (AAX_CFieldIndex index, Field::Kind kind, uint32_t size)
{
    fields.push_back ({ index, kind, size });
    return AAX_SUCCESS;
}

AAX_Result ComponentDescriptor::Clear()
{
    fields.clear();
    return AAX_SUCCESS;
}

AAX_Result ComponentDescriptor::AddReservedField (AAX_CFieldIndex index, uint32_t)
{
    return addField (index, Field::reserved);
}

AAX_Result ComponentDescriptor::AddAudioIn (AAX_CFieldIndex index) { return addField (index, Field::audioIn); }

AAX_Result ComponentDescriptor::AddAudioOut (AAX_CFieldIndex index) { return addField (index, Field::audioOut); }

AAX_Result ComponentDescriptor::AddAudioBufferLength (AAX_CFieldIndex index)
{
    return addField (index, Field::bufferLength);
}

AAX_Result ComponentDescriptor::AddSampleRate (AAX_CFieldIndex index) { return addField (index, Field::sampleRate); }

AAX_Result ComponentDescriptor::AddClock (AAX_CFieldIndex index) { return addField (index, Field::clock); }

AAX_Result ComponentDescriptor::AddSideChainIn (AAX_CFieldIndex index) { return addField (index, Field::sideChainIn); }

AAX_Result ComponentDescriptor::AddDataInPort (AAX_CFieldIndex index, uint32_t packetSize, AAX_EDataInPortType)
{
    return addField (index, Field::dataInPort, packetSize);
}

AAX_Result ComponentDescriptor::AddAuxOutputStem (AAX_CFieldIndex index, int32_t, const char[])
{
    return addField (index, Field::auxOutputStem);
}

AAX_Result ComponentDescriptor::AddPrivateData (AAX_CFieldIndex index, int32_t size, uint32_t)
{
    return addField (index, Field::privateData, static_cast<uint32_t> (size));
}

AAX_Result ComponentDescriptor::AddDmaInstance (AAX_CFieldIndex index, AAX_IDma::EMode)
{
    return addField (index, Field::dmaInstance);
}

AAX_Result ComponentDescriptor::AddMIDINode (AAX_CFieldIndex index, AAX_EMIDINodeType, const char[], uint32_t)
{
    return addField (index, Field::midiNode);
}

AAX_Result ComponentDescriptor::AddProcessProc_Native (AAX_CProcessProc proc, IACFUnknown* properties,
                                                       AAX_CInstanceInitProc, AAX_CBackgroundProc,
                                                       AAX_CSelector* procId)
{
    process = reinterpret_cast<ProcessProc> (reinterpret_cast<AnySlot> (proc));
    void* map = nullptr;
    if (properties != nullptr && properties->QueryInterface (IID_IAAXPropertyMapV3, &map) == ACF_OK)
        processProperties = static_cast<PropertyMap*> (static_cast<AAX_IACFPropertyMap_V3*> (map));
    if (procId != nullptr)
        *procId = 1;
    return AAX_SUCCESS;
}

AAX_Result ComponentDescriptor::AddProcessProc_TI (const char[], const char[], IACFUnknown*, const char[], const char[],
                                                   AAX_CSelector*)
{
    return AAX_ERROR_UNIMPLEMENTED;
}

AAX_Result ComponentDescriptor::AddMeters (AAX_CFieldIndex index, const AAX_CTypeID*, uint32_t meterCount)
{
    return addField (index, Field::meters, meterCount);
}

AAX_Result ComponentDescriptor::AddTemporaryData (AAX_CFieldIndex index, uint32_t elementSize)
{
    return addField (index, Field::temporaryData, elementSize);
}

AAX_Result ComponentDescriptor::AddProcessProc (IACFUnknown*, AAX_CSelector*, int32_t)
{
    return AAX_ERROR_UNIMPLEMENTED;
}

//==============================================================================
ACFRESULT EffectDescriptor::QueryInterface (const acfIID& iid, void** out)
{
    if (iid == IID_IACFUnknown || iid == IID_IAAXEffectDescriptorV1 || iid == IID_IAAXEffectDescriptorV2)
        return answer<AAX_IACFEffectDescriptor_V2> (this, out);
    return noInterface (out);
}

AAX_Result EffectDescriptor::AddComponent (IACFUnknown* component)
{
    void* found = nullptr;
    if (component == nullptr || component->QueryInterface (IID_IAAXComponentDescriptorV3, &found) != ACF_OK)
        return AAX_ERROR_NULL_OBJECT;
    components.push_back (static_cast<ComponentDescriptor*> (static_cast<AAX_IACFComponentDescriptor_V3*> (found)));
    return AAX_SUCCESS;
}

AAX_Result EffectDescriptor::AddName (const char* name)
{
    names.emplace_back (name);
    return AAX_SUCCESS;
}

AAX_Result EffectDescriptor::AddCategory (uint32_t category)
{
    categories.push_back (category);
    return AAX_SUCCESS;
}

AAX_Result EffectDescriptor::AddCategoryBypassParameter (uint32_t category, AAX_CParamID)
{
    categories.push_back (category);
    return AAX_SUCCESS;
}

AAX_Result EffectDescriptor::AddProcPtr (void* proc, AAX_CProcPtrID procId)
{
    procs.emplace_back (procId, proc);
    return AAX_SUCCESS;
}

AAX_Result EffectDescriptor::SetProperties (IACFUnknown*) { return AAX_SUCCESS; }

AAX_Result EffectDescriptor::AddResourceInfo (AAX_EResourceType, const char*) { return AAX_SUCCESS; }

AAX_Result EffectDescriptor::AddMeterDescription (AAX_CTypeID meterId, const char*, IACFUnknown*)
{
    meters.push_back (meterId);
    return AAX_SUCCESS;
}

AAX_Result EffectDescriptor::AddControlMIDINode (AAX_CTypeID, AAX_EMIDINodeType, const char[], uint32_t)
{
    return AAX_SUCCESS;
}

void* EffectDescriptor::proc (AAX_CProcPtrID procId) const
{
    for (const auto& [id, proc] : procs)
        if (id == procId)
            return proc;
    return nullptr;
}

//==============================================================================
ACFRESULT Collection::QueryInterface (const acfIID& iid, void** out)
{
    if (iid == IID_IACFUnknown || iid == IID_IACFDefinition || iid == IID_IACFPluginDefinition
        || iid == IID_IAAXCollectionV1)
        return answer<AAX_IACFCollection> (this, out);
    return noInterface (out);
}

ACFRESULT Collection::DefineAttribute (const acfUID&, const acfUID&, const void*, acfUInt32) { return ACF_OK; }

ACFRESULT Collection::GetAttributeInfo (const acfUID&, acfUID*, acfUInt32*) { return ACF_E_NOTIMPL; }

ACFRESULT Collection::CopyAttribute (const acfUID&, const acfUID&, void*, acfUInt32) { return ACF_E_NOTIMPL; }

ACFRESULT Collection::InitializePlugin (const acfUID&, acfUInt32, acfUInt32, const acfWChar*, const acfUID&,
                                        const acfWChar*, acfUInt32, acfBool)
{
    return ACF_OK;
}

AAX_Result Collection::AddEffect (const char* effectId, IACFUnknown* descriptor)
{
    void* found = nullptr;
    if (descriptor == nullptr || descriptor->QueryInterface (IID_IAAXEffectDescriptorV2, &found) != ACF_OK)
        return AAX_ERROR_NULL_OBJECT;
    calls.push_back (std::string ("AddEffect: ") + effectId);
    effects.emplace_back (effectId, static_cast<EffectDescriptor*> (static_cast<AAX_IACFEffectDescriptor_V2*> (found)));
    return AAX_SUCCESS;
}

AAX_Result Collection::SetManufacturerName (const char* name)
{
    calls.push_back (std::string ("SetManufacturerName: ") + name);
    return AAX_SUCCESS;
}

AAX_Result Collection::AddPackageName (const char* name)
{
    calls.push_back (std::string ("AddPackageName: ") + name);
    return AAX_SUCCESS;
}

AAX_Result Collection::SetPackageVersion (uint32_t version)
{
    calls.push_back ("SetPackageVersion: " + hex (version));
    return AAX_SUCCESS;
}

AAX_Result Collection::SetProperties (IACFUnknown*)
{
    calls.push_back ("SetProperties");
    return AAX_SUCCESS;
}

//==============================================================================
namespace
{
// The host unknown every ACF entry point receives: its component factory makes the description
// objects; the objects live as long as the process, as a host keeps a scanned description.
class Host final : public IACFComponentFactory
{
public:
    static Host& get()
    {
        static Host host;
        return host;
    }

    ACFRESULT ACFMETHODCALLTYPE QueryInterface (const acfIID& iid, void** out) override
    {
        if (iid == IID_IACFUnknown || iid == IID_IACFComponentFactory)
            return answer<IACFComponentFactory> (this, out);
        return noInterface (out);
    }
    acfUInt32 ACFMETHODCALLTYPE AddRef() override { return 1; }
    acfUInt32 ACFMETHODCALLTYPE Release() override { return 1; }

    ACFRESULT ACFMETHODCALLTYPE CreateComponent (const acfUID& component, IACFUnknown*, const acfIID& iid,
                                                 void** out) override
    {
        if (component == AAXCompID_AAXCollection)
            return make<Collection> (iid, out);
        if (component == AAXCompID_AAXEffectDescriptor)
            return make<EffectDescriptor> (iid, out);
        if (component == AAXCompID_AAXComponentDescriptor)
            return make<ComponentDescriptor> (iid, out);
        if (component == AAXCompID_AAXPropertyMap)
            return make<PropertyMap> (iid, out);
        return noInterface (out);
    }
    ACFRESULT ACFMETHODCALLTYPE CreateInstance (const acfCLSID&, IACFUnknown*, const acfIID&, void** out) override
    {
        return noInterface (out);
    }
    ACFRESULT ACFMETHODCALLTYPE GetClassFactory (const acfCLSID&, const acfIID&, void** out) override
    {
        return noInterface (out);
    }
    ACFRESULT ACFMETHODCALLTYPE FindDefinition (const acfUID&, const acfIID&, IACFDefinition** out) override
    {
        *out = nullptr;
        return ACF_E_NOTIMPL;
    }
    ACFRESULT ACFMETHODCALLTYPE EnumDefinitions (const acfUID&, IACFEnumDefinitions** out) override
    {
        *out = nullptr;
        return ACF_E_NOTIMPL;
    }

private:
    template <typename Object>
    ACFRESULT make (const acfIID& iid, void** out)
    {
        auto object = std::make_shared<Object>();
        objects.push_back (object);
        return object->QueryInterface (iid, out);
    }

    std::vector<std::shared_ptr<void>> objects;
};

template <typename Function>
Function entryPoint (HMODULE library, const char* name)
{
    return reinterpret_cast<Function> (reinterpret_cast<AnySlot> (GetProcAddress (library, name)));
}
} // namespace

Module& Module::get()
{
    static Module module;
    return module;
}

Module::Module()
{
    auto* loaded = LoadLibraryW (moduletest::widePath (modulePath()).c_str());
    library = loaded;
    if (loaded == nullptr)
    {
        loadError = "LoadLibraryW failed with error " + std::to_string (GetLastError());
        return;
    }

    const auto startupEntry = entryPoint<ACFSTARTUPTYPE> (loaded, "ACFStartup");
    const auto registerEntry = entryPoint<ACFREGISTERPLUGINTYPE> (loaded, "ACFRegisterPlugin");
    const auto versionEntry = entryPoint<ACFRESULT (*) (acfUInt64*)> (loaded, "ACFGetSDKVersion");
    if (startupEntry == nullptr || registerEntry == nullptr || versionEntry == nullptr)
    {
        loadError = "the module lacks an ACF entry point";
        return;
    }

    acfUInt64 sdk = 0;
    versionEntry (&sdk);
    version = sdk;

    auto& host = Host::get();
    startup = startupEntry (&host);
    IACFPluginDefinition* definition = nullptr;
    registration = registerEntry (&host, &definition);
    if (startup != ACF_OK || registration != ACF_OK || definition == nullptr)
    {
        loadError =
            "ACFStartup gave " + std::to_string (startup) + ", ACFRegisterPlugin " + std::to_string (registration);
        return;
    }
    void* found = nullptr;
    if (definition->QueryInterface (IID_IAAXCollectionV1, &found) != ACF_OK)
    {
        loadError = "the plug-in definition is not the host's collection";
        return;
    }
    collection = static_cast<Collection*> (static_cast<AAX_IACFCollection*> (found));
}

Module::~Module()
{
    if (library != nullptr)
    {
        if (const auto shutdown = entryPoint<ACFSHUTDOWNTYPE> (static_cast<HMODULE> (library), "ACFShutdown"))
            shutdown (&Host::get());
    }
    // The module stays loaded until the process ends, as JUCE's framework expects of its hosts.
}

//==============================================================================
// The host side of one instance: controller, automation delegate and transport in one object,
// as the data model finds them all by QueryInterface on the unknown it is initialised with.
class Controller final : public AAX_IACFController_V3, public AAX_IACFAutomationDelegate, public AAX_IACFTransport
{
public:
    Controller (AAX_EStemFormat stemFormat, double rate) : format (stemFormat), sampleRate (rate) {}

    ACFRESULT ACFMETHODCALLTYPE QueryInterface (const acfIID& iid, void** out) override
    {
        if (iid == IID_IACFUnknown || iid == IID_IAAXControllerV1 || iid == IID_IAAXControllerV2
            || iid == IID_IAAXControllerV3)
            return answer<AAX_IACFController_V3> (this, out);
        if (iid == IID_IAAXAutomationDelegateV1)
            return answer<AAX_IACFAutomationDelegate> (this, out);
        if (iid == IID_IAAXTransportV1)
            return answer<AAX_IACFTransport> (this, out);
        return noInterface (out);
    }
    acfUInt32 ACFMETHODCALLTYPE AddRef() override { return 1; }
    acfUInt32 ACFMETHODCALLTYPE Release() override { return 1; }

    // Controller
    AAX_Result GetEffectID (AAX_IString* effectId) const override
    {
        setText (effectId, "com.Zovediro.Zozaruvi");
        return AAX_SUCCESS;
    }
    AAX_Result GetSampleRate (AAX_CSampleRate* rate) const override
    {
        *rate = static_cast<AAX_CSampleRate> (sampleRate);
        return AAX_SUCCESS;
    }
    AAX_Result GetInputStemFormat (AAX_EStemFormat* stem) const override
    {
        *stem = format;
        return AAX_SUCCESS;
    }
    AAX_Result GetOutputStemFormat (AAX_EStemFormat* stem) const override
    {
        *stem = format;
        return AAX_SUCCESS;
    }
    AAX_Result GetSignalLatency (int32_t* samples) const override
    {
        *samples = latency;
        return AAX_SUCCESS;
    }
    AAX_Result GetCycleCount (AAX_EProperty, AAX_CPropertyValue* cycles) const override
    {
        *cycles = 0;
        return AAX_SUCCESS;
    }
    AAX_Result GetTODLocation (AAX_CTimeOfDay* location) const override
    {
        *location = static_cast<AAX_CTimeOfDay> (samplePosition);
        return AAX_SUCCESS;
    }
    AAX_Result SetSignalLatency (int32_t samples) override
    {
        latency = samples;
        return AAX_SUCCESS;
    }
    AAX_Result SetCycleCount (AAX_EProperty*, AAX_CPropertyValue*, int32_t) override { return AAX_SUCCESS; }
    AAX_Result PostPacket (AAX_CFieldIndex field, const void* payload, uint32_t size) override
    {
        auto& packet = packets[field];
        packet.assign (static_cast<const char*> (payload), static_cast<const char*> (payload) + size);
        return AAX_SUCCESS;
    }
    AAX_Result GetCurrentMeterValue (AAX_CTypeID, float* value) const override
    {
        *value = 0.0f;
        return AAX_SUCCESS;
    }
    AAX_Result GetMeterPeakValue (AAX_CTypeID, float* value) const override
    {
        *value = 0.0f;
        return AAX_SUCCESS;
    }
    AAX_Result ClearMeterPeakValue (AAX_CTypeID) const override { return AAX_SUCCESS; }
    AAX_Result GetMeterClipped (AAX_CTypeID, AAX_CBoolean* clipped) const override
    {
        *clipped = false;
        return AAX_SUCCESS;
    }
    AAX_Result ClearMeterClipped (AAX_CTypeID) const override { return AAX_SUCCESS; }
    AAX_Result GetMeterCount (uint32_t* count) const override
    {
        *count = 0;
        return AAX_SUCCESS;
    }
    AAX_Result GetNextMIDIPacket (AAX_CFieldIndex*, AAX_CMidiPacket*) override { return AAX_ERROR_UNIMPLEMENTED; }
    AAX_Result SendNotification (AAX_CTypeID, const void*, uint32_t) override { return AAX_SUCCESS; }
    AAX_Result GetHybridSignalLatency (int32_t* samples) const override
    {
        *samples = 0;
        return AAX_SUCCESS;
    }
    AAX_Result GetCurrentAutomationTimestamp (AAX_CTransportCounter* timestamp) const override
    {
        *timestamp = static_cast<AAX_CTransportCounter> (samplePosition);
        return AAX_SUCCESS;
    }
    AAX_Result GetHostName (AAX_IString*) const override { return AAX_ERROR_UNIMPLEMENTED; }
    AAX_Result GetPlugInTargetPlatform (AAX_CTargetPlatform* platform) const override
    {
        *platform = kAAX_eTargetPlatform_Native;
        return AAX_SUCCESS;
    }
    AAX_Result GetIsAudioSuite (AAX_CBoolean* audioSuite) const override
    {
        *audioSuite = false;
        return AAX_SUCCESS;
    }

    // Automation delegate: requests are kept for the host to answer after the call returns.
    AAX_Result RegisterParameter (AAX_CParamID) override { return AAX_SUCCESS; }
    AAX_Result UnregisterParameter (AAX_CParamID) override { return AAX_SUCCESS; }
    AAX_Result PostSetValueRequest (AAX_CParamID id, double value) const override
    {
        requests.emplace_back (id, value);
        return AAX_SUCCESS;
    }
    AAX_Result PostCurrentValue (AAX_CParamID, double) const override { return AAX_SUCCESS; }
    AAX_Result PostTouchRequest (AAX_CParamID) override { return AAX_SUCCESS; }
    AAX_Result PostReleaseRequest (AAX_CParamID) override { return AAX_SUCCESS; }
    AAX_Result GetTouchState (AAX_CParamID, AAX_CBoolean* touched) override
    {
        *touched = false;
        return AAX_SUCCESS;
    }

    // Transport: 4/4 at a fixed tempo; the position moves only while playing, as a timeline does.
    AAX_Result GetCurrentTempo (double* bpm) const override
    {
        *bpm = tempo;
        return AAX_SUCCESS;
    }
    AAX_Result GetCurrentMeter (int32_t* numerator, int32_t* denominator) const override
    {
        *numerator = 4;
        *denominator = 4;
        return AAX_SUCCESS;
    }
    AAX_Result IsTransportPlaying (bool* isPlaying) const override
    {
        *isPlaying = playing;
        return AAX_SUCCESS;
    }
    AAX_Result GetCurrentTickPosition (int64_t* ticks) const override
    {
        *ticks = ticksAt (samplePosition);
        return AAX_SUCCESS;
    }
    AAX_Result GetCurrentLoopPosition (bool* looping, int64_t* start, int64_t* end) const override
    {
        *looping = false;
        *start = *end = 0;
        return AAX_SUCCESS;
    }
    AAX_Result GetCurrentNativeSampleLocation (int64_t* location) const override
    {
        *location = samplePosition;
        return AAX_SUCCESS;
    }
    AAX_Result GetCustomTickPosition (int64_t* ticks, int64_t location) const override
    {
        *ticks = ticksAt (location);
        return AAX_SUCCESS;
    }
    AAX_Result GetBarBeatPosition (int32_t* bars, int32_t* beats, int64_t* displayTicks,
                                   int64_t location) const override
    {
        const auto quarterTicks = ticksAt (location);
        *bars = static_cast<int32_t> (quarterTicks / (4 * ticksPerQuarter)) + 1;
        *beats = static_cast<int32_t> ((quarterTicks / ticksPerQuarter) % 4) + 1;
        *displayTicks = quarterTicks % ticksPerQuarter;
        return AAX_SUCCESS;
    }
    AAX_Result GetTicksPerQuarter (uint32_t* ticks) const override
    {
        *ticks = ticksPerQuarter;
        return AAX_SUCCESS;
    }
    AAX_Result GetCurrentTicksPerBeat (uint32_t* ticks) const override
    {
        *ticks = ticksPerQuarter;
        return AAX_SUCCESS;
    }

    static constexpr uint32_t ticksPerQuarter = 960000;

    int64_t ticksAt (int64_t location) const
    {
        return static_cast<int64_t> (static_cast<double> (location) / sampleRate * tempo / 60.0 * ticksPerQuarter);
    }

    const AAX_EStemFormat format;
    const double sampleRate;
    double tempo = 120.0;
    bool playing = false;
    int64_t samplePosition = 0;
    int32_t latency = 0;
    std::map<AAX_CFieldIndex, std::vector<char>> packets;
    mutable std::vector<std::pair<std::string, double>> requests;
};

//==============================================================================
Instance::Instance (AAX_EStemFormat format, double sampleRate, int samplesPerBlock)
    : controller (std::make_unique<Controller> (format, sampleRate)), blockSize (samplesPerBlock)
{
    auto& module = Module::get();
    if (module.description() == nullptr || module.description()->effects.empty())
    {
        failure = "no description: " + module.error();
        return;
    }
    const auto& effect = *module.description()->effects.front().second;

    const ComponentDescriptor* component = nullptr;
    for (const auto* candidate : effect.components)
    {
        AAX_CPropertyValue64 input = 0, output = 0;
        if (candidate->processProperties != nullptr
            && candidate->processProperties->GetProperty64 (AAX_eProperty_InputStemFormat, &input)
            && candidate->processProperties->GetProperty64 (AAX_eProperty_OutputStemFormat, &output) && input == format
            && output == format)
            component = candidate;
    }
    if (component == nullptr || component->process == nullptr)
    {
        failure = "no plug-in type for that stem format";
        return;
    }
    algorithm = component->process;
    channels = AAX_STEM_FORMAT_CHANNEL_COUNT (format);

    // The descriptor holds procedures as data pointers, as the module handed them over.
    AAXCreateObjectProc create = nullptr;
    const auto* proc = effect.proc (kAAX_ProcPtrID_Create_EffectParameters);
    std::memcpy (&create, &proc, sizeof (create));
    if (create == nullptr)
    {
        failure = "no data model procedure";
        return;
    }
    auto* unknown = create();
    void* found = nullptr;
    if (unknown == nullptr || unknown->QueryInterface (IID_IAAXEffectParametersV1, &found) != ACF_OK)
    {
        failure = "the data model does not answer AAX_IACFEffectParameters";
        return;
    }
    // The object is made with no reference: the one QueryInterface added is the host's, released
    // at the end.
    parameters = static_cast<AAX_IACFEffectParameters*> (found);

    if (const auto result = parameters->Initialize (static_cast<AAX_IACFController_V3*> (controller.get()));
        result != AAX_SUCCESS)
    {
        failure = "Initialize gave " + std::to_string (result);
        return;
    }
    if (! prepareContext (*component))
        return;
}

Instance::~Instance()
{
    if (parameters != nullptr)
    {
        parameters->Uninitialize();
        parameters->Release();
    }
}

bool Instance::prepareContext (const ComponentDescriptor& component)
{
    inputs.assign ((size_t) channels, std::vector<float> ((size_t) blockSize));
    outputs.assign ((size_t) channels, std::vector<float> ((size_t) blockSize));
    for (auto& channel : inputs)
        inputPointers.push_back (channel.data());
    for (auto& channel : outputs)
        outputPointers.push_back (channel.data());
    bufferLength = blockSize;

    AAX_CFieldIndex fieldCount = 0;
    for (const auto& field : component.fields)
        fieldCount = std::max<AAX_CFieldIndex> (fieldCount, field.index + 1);
    context.assign (static_cast<size_t> (fieldCount), nullptr);

    // The algorithm sees each field as a pointer: to the channel pointers, to the length, to the
    // latest packet of a port, or to the instance's private block, made by the data model.
    const auto block = [this] (size_t bytes) {
        blocks.push_back (
            std::make_unique<std::max_align_t[]> ((bytes + sizeof (std::max_align_t) - 1) / sizeof (std::max_align_t)));
        std::memset (blocks.back().get(), 0, bytes);
        return static_cast<void*> (blocks.back().get());
    };
    for (const auto& field : component.fields)
    {
        auto& slot = context[static_cast<size_t> (field.index)];
        switch (field.kind)
        {
            case Field::audioIn: slot = inputPointers.data(); break;
            case Field::audioOut: slot = outputPointers.data(); break;
            case Field::bufferLength: slot = &bufferLength; break;
            case Field::dataInPort:
            {
                auto& packet = controller->packets[field.index];
                packet.assign (field.size, 0);
                slot = packet.data();
                break;
            }
            case Field::privateData:
            {
                auto* data = block (field.size);
                if (const auto result = parameters->ResetFieldData (field.index, data, field.size);
                    result != AAX_SUCCESS)
                {
                    failure =
                        "ResetFieldData gave " + std::to_string (result) + " for field " + std::to_string (field.index);
                    return false;
                }
                slot = data;
                break;
            }
            case Field::sampleRate:
            case Field::clock:
            case Field::sideChainIn:
            case Field::auxOutputStem:
            case Field::dmaInstance:
            case Field::midiNode:
            case Field::meters:
            case Field::temporaryData:
            case Field::reserved:
                failure = "the host does not serve field kind " + std::to_string (field.kind) + " (field "
                          + std::to_string (field.index) + ")";
                return false;
        }
    }
    return true;
}

std::vector<std::string> Instance::parameterIds()
{
    std::vector<std::string> ids;
    int32_t count = 0;
    parameters->GetNumberOfParameters (&count);
    for (int32_t i = 0; i < count; ++i)
    {
        MsvcString id;
        parameters->GetParameterIDFromIndex (i, id.out());
        ids.push_back (id.text());
    }
    return ids;
}

AAX_Result Instance::setParameter (const std::string& id, double normalized)
{
    const auto result = parameters->SetParameterNormalizedValue (id.c_str(), normalized);
    // The host answers each request, as Pro Tools does once the automation system has taken it.
    for (const auto& [requestedId, value] : controller->requests)
        parameters->UpdateParameterNormalizedValue (requestedId.c_str(), value, AAX_eUpdateSource_Unspecified);
    answered.insert (answered.end(), controller->requests.begin(), controller->requests.end());
    controller->requests.clear();
    return result;
}

std::vector<std::pair<std::string, double>> Instance::takeRequests() { return std::exchange (answered, {}); }

void Instance::setTransport (double tempo, bool playing)
{
    controller->tempo = tempo;
    controller->playing = playing;
}

void Instance::process()
{
    // The data model posts its parameters' packets; each lands in the field the algorithm reads.
    parameters->GenerateCoefficients();
    void* const contexts[] { context.data() };
    algorithm (contexts, contexts + 1);
    if (controller->playing)
        controller->samplePosition += blockSize;
}

std::vector<char> Instance::saveChunk()
{
    int32_t count = 0;
    if (parameters->GetNumberOfChunks (&count) != AAX_SUCCESS || count < 1)
        return {};
    // The plug-in's own chunk, the last one, after the SDK's parameter chunk.
    if (parameters->GetChunkIDFromIndex (count - 1, &chunkId) != AAX_SUCCESS)
        return {};
    uint32_t size = 0;
    if (parameters->GetChunkSize (chunkId, &size) != AAX_SUCCESS)
        return {};
    std::vector<char> storage (sizeof (AAX_SPlugInChunkHeader) + size);
    auto* chunk = reinterpret_cast<AAX_SPlugInChunk*> (storage.data());
    chunk->fSize = static_cast<int32_t> (size);
    if (parameters->GetChunk (chunkId, chunk) != AAX_SUCCESS)
        return {};
    return { chunk->fData, chunk->fData + chunk->fSize };
}

AAX_Result Instance::restoreChunk (const std::vector<char>& data)
{
    if (chunkId == 0)
    {
        int32_t count = 0;
        parameters->GetNumberOfChunks (&count);
        parameters->GetChunkIDFromIndex (count - 1, &chunkId);
    }
    std::vector<char> storage (sizeof (AAX_SPlugInChunkHeader) + data.size());
    auto* chunk = reinterpret_cast<AAX_SPlugInChunk*> (storage.data());
    chunk->fSize = static_cast<int32_t> (data.size());
    chunk->fChunkID = chunkId;
    std::memcpy (chunk->fData, data.data(), data.size());
    const auto result = parameters->SetChunk (chunkId, chunk);
    for (const auto& [requestedId, value] : controller->requests)
        parameters->UpdateParameterNormalizedValue (requestedId.c_str(), value, AAX_eUpdateSource_Chunk);
    controller->requests.clear();
    return result;
}
} // namespace aaxhost
