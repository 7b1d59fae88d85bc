// The Windows AAX module a user would install, in an AAX host of our own: its entry points and
// resources, the description it gives a host scanning it, its parameters against the VST3's,
// the texts hosts show for their current values, the automation round trip, its rendering of a
// fixed case against the Linux VST3's, its state chunk, and the C++ layout of the one string
// class that crosses the boundary.

#include "AaxHost.h"
#include "HostFixedCase.h"
#include "LinuxReference.h"
#include "ModuleResources.h"
#include "StateChunk.h"

#include <AAX_Enums.h>
#include <AAX_Properties.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

namespace
{
using aaxhost::Instance;
using aaxhost::MsvcString;

HMODULE aaxModule() { return static_cast<HMODULE> (aaxhost::Module::get().handle()); }

const aaxhost::EffectDescriptor* effect()
{
    const auto* description = aaxhost::Module::get().description();
    return description != nullptr && ! description->effects.empty() ? description->effects.front().second : nullptr;
}

std::string nameOf (Instance& instance, const std::string& id)
{
    MsvcString name;
    instance.model().GetParameterName (id.c_str(), name.out());
    return name.text();
}

// The data model's parameters by name, its bypass apart.
std::map<std::string, std::string> idsByName (Instance& instance)
{
    std::map<std::string, std::string> ids;
    for (const auto& id : instance.parameterIds())
        ids[nameOf (instance, id)] = id;
    return ids;
}

std::string vst3Text (hosttest::Instance& plugin, Steinberg::Vst::ParamID id, double value)
{
    Steinberg::Vst::String128 text {};
    plugin.edit().getParamStringByValue (id, value, text);
    return hosttest::toUtf8 (text);
}

std::string aaxText (Instance& instance, const std::string& id, double value)
{
    MsvcString text;
    instance.model().GetParameterStringFromValue (id.c_str(), value, text.out(), 128);
    return text.text();
}

// Blocks of the fixed input through an instance, both channels of each block in turn.
std::vector<float> render (Instance& instance, int blocks)
{
    hosttest::FixedCaseInput input;
    std::vector<float> rendered;
    for (int block = 0; block < blocks; ++block)
    {
        input.fill (instance.input (0), instance.input (1), hosttest::fixedCaseBlockSize);
        instance.process();
        for (int c = 0; c < 2; ++c)
            rendered.insert (rendered.end(), instance.output (c), instance.output (c) + hosttest::fixedCaseBlockSize);
    }
    return rendered;
}
} // namespace

TEST (AaxModule, ExportsExactlyTheSevenAcfEntryPoints)
{
    ASSERT_EQ (aaxhost::Module::get().error(), "");
    const auto* base = reinterpret_cast<const unsigned char*> (aaxModule());
    ASSERT_NE (base, nullptr);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*> (base);
    const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS64*> (base + dos->e_lfanew);
    const auto& directory = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    ASSERT_NE (directory.VirtualAddress, 0u) << "no export table";
    const auto* table = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*> (base + directory.VirtualAddress);
    const auto* names = reinterpret_cast<const DWORD*> (base + table->AddressOfNames);

    std::set<std::string> exported;
    for (DWORD i = 0; i < table->NumberOfNames; ++i)
        exported.insert (reinterpret_cast<const char*> (base + names[i]));
    EXPECT_EQ (exported,
               (std::set<std::string> { "ACFCanUnloadNow", "ACFGetClassFactory", "ACFGetSDKVersion",
                                        "ACFRegisterComponent", "ACFRegisterPlugin", "ACFShutdown", "ACFStartup" }));
    EXPECT_EQ (table->NumberOfFunctions, 7u) << "no exports by ordinal only";

    // SDK 2.8 in the upper word; startup and registration succeed.
    EXPECT_EQ (aaxhost::Module::get().sdkVersion() >> 32, 0x0208u);
    EXPECT_EQ (aaxhost::Module::get().startupResult(), 0);
    EXPECT_EQ (aaxhost::Module::get().registerResult(), 0);
}

TEST (AaxModule, CarriesTheVersionResourceInUsEnglishAndWindowsLatin1)
{
    moduletest::expectVersionResource (aaxhost::modulePath(), "Zozaruvi.aaxdll");
}

TEST (AaxModule, CarriesTheManifestWindowsReadsForADll)
{
    aaxhost::Module::get();
    moduletest::expectDllManifest (aaxModule());
}

TEST (AaxDescription, NamesTheEffectAndPackageInOrder)
{
    const auto* description = aaxhost::Module::get().description();
    ASSERT_NE (description, nullptr) << aaxhost::Module::get().error();
    EXPECT_EQ (description->calls,
               (std::vector<std::string> { "AddEffect: com.Zovediro.Zozaruvi", "SetManufacturerName: Zovediro",
                                           "AddPackageName: Zozaruvi", "AddPackageName: Zozaruvi",
                                           "SetPackageVersion: 0x10200" }));

    ASSERT_NE (effect(), nullptr);
    ASSERT_FALSE (effect()->names.empty());
    EXPECT_EQ (effect()->names.front(), "Zozaruvi");
    // 0x2000, "special effects".
    EXPECT_EQ (effect()->categories, std::vector<uint32_t> { AAX_EPlugInCategory_Effect });
    EXPECT_NE (effect()->proc (kAAX_ProcPtrID_Create_EffectParameters), nullptr);
    EXPECT_NE (effect()->proc (kAAX_ProcPtrID_Create_EffectGUI), nullptr);
}

TEST (AaxDescription, OffersMonoAndStereoPlugInTypesWithTheirIds)
{
    ASSERT_NE (effect(), nullptr) << aaxhost::Module::get().error();
    ASSERT_EQ (effect()->components.size(), 2u);

    struct Expected
    {
        AAX_EStemFormat format;
        const char* native;
        const char* audioSuite;
    };
    // The framework's default type IDs: "jc" (native) or "jy" (AudioSuite), then a letter each
    // for the input and output layouts, counted from 'a' (none): 'b' mono, 'c' stereo.
    const Expected expected[] { { AAX_eStemFormat_Mono, "jcbb", "jybb" }, { AAX_eStemFormat_Stereo, "jccc", "jycc" } };
    const auto code = [] (const char* text) {
        return static_cast<AAX_CPropertyValue64> ((uint32_t) text[0] << 24 | (uint32_t) text[1] << 16
                                                  | (uint32_t) text[2] << 8 | (uint32_t) text[3]);
    };
    const std::set<AAX_EProperty> identity { AAX_eProperty_ManufacturerID,  AAX_eProperty_ProductID,
                                             AAX_eProperty_InputStemFormat, AAX_eProperty_OutputStemFormat,
                                             AAX_eProperty_PlugInID_Native, AAX_eProperty_PlugInID_AudioSuite };

    for (size_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (expected[i].native);
        const auto* component = effect()->components[i];
        ASSERT_NE (component->process, nullptr);
        ASSERT_NE (component->processProperties, nullptr);

        std::vector<std::pair<AAX_EProperty, AAX_CPropertyValue64>> described;
        for (const auto& property : component->processProperties->properties)
            if (identity.count (property.first) != 0)
                described.push_back (property);
        const std::vector<std::pair<AAX_EProperty, AAX_CPropertyValue64>> wanted {
            { AAX_eProperty_ManufacturerID, code ("Davo") },
            { AAX_eProperty_ProductID, code ("Ziri") },
            { AAX_eProperty_InputStemFormat, expected[i].format },
            { AAX_eProperty_OutputStemFormat, expected[i].format },
            { AAX_eProperty_PlugInID_Native, code (expected[i].native) },
            { AAX_eProperty_PlugInID_AudioSuite, code (expected[i].audioSuite) },
        };
        EXPECT_EQ (described, wanted);
    }
}

TEST (AaxString, TheModuleCallsAHostStringByVisualCppSlots)
{
    Instance instance (AAX_eStemFormat_Stereo, hosttest::fixedCaseSampleRate, hosttest::fixedCaseBlockSize);
    ASSERT_EQ (instance.error(), "");
    auto& model = instance.model();

    // Each call names the slot Visual C++ gives the function the module calls. In GCC's layout
    // operator= (const char*) is the eighth slot, past the end of Visual C++'s table, and Set the
    // sixth, Visual C++'s operator= (const char*), which would take the text as well: only the
    // recorded slot tells them apart.
    MsvcString id;
    ASSERT_EQ (model.GetParameterIDFromIndex (1, id.out()), AAX_SUCCESS);
    ASSERT_EQ (id.calls(), std::vector<int> { MsvcString::assignText }) << "GetParameterIDFromIndex";
    EXPECT_FALSE (id.text().empty());
    MsvcString name;
    ASSERT_EQ (model.GetParameterName (id.text().c_str(), name.out()), AAX_SUCCESS);
    ASSERT_EQ (name.calls(), std::vector<int> { MsvcString::set }) << "GetParameterName";
    EXPECT_EQ (name.text(), "Speed");

    // The module reads a host string through Get.
    MsvcString typed ("50");
    double value = -1.0;
    ASSERT_EQ (model.GetParameterValueFromString (id.text().c_str(), &value, typed.in()), AAX_SUCCESS);
    EXPECT_EQ (typed.calls(), std::vector<int> { MsvcString::get }) << "GetParameterValueFromString";
    EXPECT_GE (value, 0.0);

    // And assigns one of its own strings, which the host reads through Get in turn.
    MsvcString bypass;
    ASSERT_EQ (model.GetMasterBypassParameter (bypass.out()), AAX_SUCCESS);
    EXPECT_EQ (bypass.calls(), std::vector<int> { MsvcString::assignString }) << "GetMasterBypassParameter";
    EXPECT_EQ (bypass.text(), "MasterBypassID");
}

TEST (AaxParameters, ShowTheVst3sNamesDefaultsAndTextsAndTheBypass)
{
    Instance instance (AAX_eStemFormat_Stereo, hosttest::fixedCaseSampleRate, hosttest::fixedCaseBlockSize);
    ASSERT_EQ (instance.error(), "");
    hosttest::Instance vst3;
    ASSERT_TRUE (vst3.valid()) << hosttest::Module::get().error();

    // The ten parameters in the VST3's order, then the framework's bypass.
    const auto ids = instance.parameterIds();
    ASSERT_EQ (ids.size(), 11u);
    MsvcString bypass;
    instance.model().GetMasterBypassParameter (bypass.out());
    EXPECT_EQ (ids.back(), bypass.text());

    for (size_t i = 0; i < 10; ++i)
    {
        const auto& id = ids[i];
        const auto& vst3Parameter = vst3.parameters()[i];
        SCOPED_TRACE (vst3Parameter.title);
        EXPECT_EQ (nameOf (instance, id), vst3Parameter.title);

        Steinberg::Vst::ParameterInfo info {};
        ASSERT_EQ (vst3.edit().getParameterInfo (static_cast<Steinberg::int32> (i), info), Steinberg::kResultOk);
        double defaultValue = -1.0;
        ASSERT_EQ (instance.model().GetParameterDefaultNormalizedValue (id.c_str(), &defaultValue), AAX_SUCCESS);
        EXPECT_NEAR (defaultValue, info.defaultNormalizedValue, 1.0e-7);

        for (const auto value : { 0.0, 0.25, 0.5, info.defaultNormalizedValue, 0.8, 1.0 })
            EXPECT_EQ (aaxText (instance, id, value), vst3Text (vst3, vst3Parameter.id, value)) << "at " << value;
    }
}

TEST (AaxParameters, ASetValueGoesThroughTheHostAndBack)
{
    Instance instance (AAX_eStemFormat_Stereo, hosttest::fixedCaseSampleRate, hosttest::fixedCaseBlockSize);
    ASSERT_EQ (instance.error(), "");
    const auto depth = idsByName (instance)["Depth"];
    ASSERT_FALSE (depth.empty());

    // The data model only asks; the parameter's own value, which its value text shows, changes
    // when the host answers with UpdateParameterNormalizedValue.
    ASSERT_EQ (instance.setParameter (depth, 0.25), AAX_SUCCESS);
    EXPECT_EQ (instance.takeRequests(), (std::vector<std::pair<std::string, double>> { { depth, 0.25 } }));

    double value = -1.0;
    ASSERT_EQ (instance.model().GetParameterNormalizedValue (depth.c_str(), &value), AAX_SUCCESS);
    EXPECT_DOUBLE_EQ (value, 0.25);
    MsvcString shown;
    ASSERT_EQ (instance.model().GetParameterValueString (depth.c_str(), shown.out(), 32), AAX_SUCCESS);
    EXPECT_EQ (shown.text(), aaxText (instance, depth, 0.25));
}

TEST (AaxParameters, ShowTheCurrentValueInThePlugInsOwnText)
{
    Instance instance (AAX_eStemFormat_Stereo, hosttest::fixedCaseSampleRate, hosttest::fixedCaseBlockSize);
    ASSERT_EQ (instance.error(), "");
    auto& model = instance.model();
    const auto shown = [&] (const std::string& id) {
        MsvcString text;
        EXPECT_EQ (model.GetParameterValueString (id.c_str(), text.out(), 128), AAX_SUCCESS);
        return text.text();
    };

    // What hosts and control surfaces show for the current value is the text the plug-in gives
    // that value, for every parameter the data model lists (the bypass too), at its default and
    // after the host has set the far end of its range, whose text differs.
    for (const auto& id : instance.parameterIds())
    {
        SCOPED_TRACE (nameOf (instance, id));
        double current = -1.0;
        ASSERT_EQ (model.GetParameterNormalizedValue (id.c_str(), &current), AAX_SUCCESS);
        EXPECT_EQ (shown (id), aaxText (instance, id, current));

        const auto changed = current < 0.5 ? 1.0 : 0.0;
        ASSERT_NE (aaxText (instance, id, changed), aaxText (instance, id, current));
        ASSERT_EQ (instance.setParameter (id, changed), AAX_SUCCESS);
        EXPECT_EQ (shown (id), aaxText (instance, id, changed));
    }
}

TEST (AaxAudio, RendersTheAlignedCaseAsTheLinuxVst3Does)
{
    Instance instance (AAX_eStemFormat_Stereo, hosttest::fixedCaseSampleRate, hosttest::fixedCaseBlockSize);
    ASSERT_EQ (instance.error(), "");
    const auto ids = idsByName (instance);
    instance.setTransport (hosttest::alignedCaseTempo, true);

    float* const inputs[] { instance.input (0), instance.input (1) };
    const float* const outputs[] { instance.output (0), instance.output (1) };
    const auto rendered = hosttest::renderAlignedCase (
        inputs, outputs,
        [&] (const char* parameter, double value) {
            const auto id = ids.find (parameter);
            return id != ids.end() && instance.setParameter (id->second, value) == AAX_SUCCESS;
        },
        [&] {
            instance.process();
            return true;
        });
    ASSERT_FALSE (rendered.empty());
    moduletest::expectLinuxRendering ("ZOZARUVI_LINUX_ALIGNED_CASE", rendered);
}

TEST (AaxState, AChunkRestoredInASecondInstanceGivesTheSameValuesAndSound)
{
    const auto make = [] {
        return std::make_unique<Instance> (AAX_eStemFormat_Stereo, hosttest::fixedCaseSampleRate,
                                           hosttest::fixedCaseBlockSize);
    };
    auto edited = make(), restored = make(), untouched = make();
    for (auto* instance : { edited.get(), restored.get(), untouched.get() })
    {
        ASSERT_EQ (instance->error(), "");
        instance->setTransport (hosttest::alignedCaseTempo, true);
    }

    const auto ids = idsByName (*edited);
    for (const auto& [name, value] :
         { std::pair { "Depth", 0.3 }, { "Speed", 0.2 }, { "Shape", 0.9 }, { "Mix", 0.7 }, { "Offset", 0.5 } })
        ASSERT_EQ (edited->setParameter (ids.at (name), value), AAX_SUCCESS);

    const auto chunk = edited->saveChunk();
    ASSERT_FALSE (chunk.empty());
    ASSERT_EQ (restored->restoreChunk (chunk), AAX_SUCCESS);
    EXPECT_EQ (restored->saveChunk(), chunk);

    for (const auto& id : edited->parameterIds())
    {
        double original = -1.0, copy = -2.0;
        edited->model().GetParameterNormalizedValue (id.c_str(), &original);
        restored->model().GetParameterNormalizedValue (id.c_str(), &copy);
        EXPECT_DOUBLE_EQ (copy, original) << id;
    }

    // The same sound from the same start; an instance left at its defaults sounds otherwise.
    const auto sound = render (*edited, 150);
    EXPECT_EQ (render (*restored, 150), sound);
    EXPECT_NE (render (*untouched, 150), sound);
}

// How the replay stops is saved in the chunk beside the parameters: a chunk that names natural
// stops is kept as it is and sounds otherwise than the default's.
TEST (AaxState, TheStopsTravelWithTheChunk)
{
    const auto make = [] {
        auto instance = std::make_unique<Instance> (AAX_eStemFormat_Stereo, hosttest::fixedCaseSampleRate,
                                                    hosttest::fixedCaseBlockSize);
        instance->setTransport (hosttest::alignedCaseTempo, true);
        return instance;
    };
    auto hard = make(), natural = make();
    ASSERT_EQ (hard->error(), "");
    ASSERT_EQ (natural->error(), "");

    const auto chunk = hard->saveChunk();
    ASSERT_GT (chunk.size(), 8u);
    ASSERT_EQ (std::string (chunk.begin(), chunk.begin() + 4), "VC2!");
    EXPECT_EQ (hosttest::chunkXml (chunk).find ("stops="), std::string::npos) << hosttest::chunkXml (chunk);

    const auto naturalChunk = hosttest::withRootAttribute (chunk, "stops=\"natural\"");
    ASSERT_FALSE (naturalChunk.empty());
    ASSERT_EQ (natural->restoreChunk (naturalChunk), AAX_SUCCESS);
    EXPECT_EQ (hosttest::chunkXml (natural->saveChunk()), hosttest::chunkXml (naturalChunk));
    EXPECT_NE (render (*natural, 150), render (*hard, 150));
}
