#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

TEST (Processor, ReportsItsName)
{
    OBZozaruviAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Zozaruvi");
}
