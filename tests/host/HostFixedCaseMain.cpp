// Writes the module's rendering of the fixed case as raw little-endian 32-bit floats, so that the
// Windows build's rendering can be compared with this platform's.

#include "HostFixedCase.h"

#include <fstream>
#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: " << argv[0] << " OUTPUT\n";
        return 2;
    }

    const auto rendered = hosttest::renderFixedCase();
    if (rendered.empty())
    {
        std::cerr << "the module did not render: " << hosttest::Module::get().error() << "\n";
        return 1;
    }

    std::ofstream file (argv[1], std::ios::binary);
    file.write (reinterpret_cast<const char*> (rendered.data()), static_cast<std::streamsize> (rendered.size() * sizeof (float)));
    return file ? 0 : 1;
}
