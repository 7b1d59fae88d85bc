// Writes the module's renderings of the fixed cases as raw little-endian 32-bit floats, so that the
// Windows builds' renderings can be compared with this platform's: the first case to OUTPUT, the
// block-aligned one to ALIGNED_OUTPUT when given.

#include "HostFixedCase.h"

#include <fstream>
#include <iostream>

namespace
{
bool write (const char* path, const std::vector<float>& rendered)
{
    if (rendered.empty())
    {
        std::cerr << "the module did not render: " << hosttest::Module::get().error() << "\n";
        return false;
    }
    std::ofstream file (path, std::ios::binary);
    file.write (reinterpret_cast<const char*> (rendered.data()),
                static_cast<std::streamsize> (rendered.size() * sizeof (float)));
    return static_cast<bool> (file);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2 && argc != 3)
    {
        std::cerr << "usage: " << argv[0] << " OUTPUT [ALIGNED_OUTPUT]\n";
        return 2;
    }
    if (! write (argv[1], hosttest::renderFixedCase()))
        return 1;
    return argc == 3 && ! write (argv[2], hosttest::renderAlignedCaseVst3()) ? 1 : 0;
}
