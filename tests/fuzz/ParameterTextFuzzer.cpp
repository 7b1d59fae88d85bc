// Text typed into a host's parameter field, or read back from a host's automation lane, turned
// into values by every parameter. Whatever the text, the value must be a legal normalised value
// that the engine takes within range, and the value's own text must read back to the same text.

#include "FuzzSupport.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace fuzzing;
    initialiseOnce();

    static auto& processor = *new OBZozaruviAudioProcessor();

    // Hosts and the editor hand over well-formed text (VST3 as UTF-16); the framework's string
    // class takes well-formed UTF-8 as a precondition, so malformed byte sequences are skipped.
    const auto* bytes = reinterpret_cast<const char*> (data);
    if (! juce::CharPointer_UTF8::isValidString (bytes, static_cast<int> (size)))
        return 0;
    const auto text = juce::String::fromUTF8 (bytes, static_cast<int> (size));

    for (auto* parameter : processor.getParameters())
    {
        const auto value = parameter->getValueForText (text);
        require (std::isfinite (value) && value >= 0.0f && value <= 1.0f, "text gives a value outside [0, 1]");

        const auto shown = parameter->getText (value, 1024);
        require (parameter->getText (parameter->getValueForText (shown), 1024) == shown,
                 "a value's own text does not read back to the same text");

        parameter->setValueNotifyingHost (value);
    }

    requireSaneParameters (processor);
    return 0;
}
