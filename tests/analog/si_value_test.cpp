/*
 * Checks how quantities are rendered as text with an SI prefix, first by direct calls from a table
 * and then through the description of a parsed load, which embeds such quantities.
 */
#include <gtest/gtest.h>

#include "analog/load_description.h"
#include "rf/si_value.h"

namespace vboard
{
namespace
{
// Three significant digits remain, and rounding can move the prefix: 999.9 rounds to 1000 and
// becomes 1 kHz, while 999 stays in Hz.
TEST(SiValue, FormatsWithTheNearestPrefix)
{
    struct Case
    {
        double value;
        const char* unit;
        const char* text;
    } cases[] = {
        {0, "ohm", "0 ohm"},        {1e-6, "H", "1 uH"},          {100e-12, "F", "100 pF"},
        {0.5, "ohm", "500 mohm"},   {50, "ohm", "50 ohm"},        {999, "Hz", "999 Hz"},
        {999.9, "Hz", "1 kHz"},     {4700, "ohm", "4.7 kohm"},    {14.2e6, "Hz", "14.2 MHz"},
        {2e9, "Hz", "2 GHz"},       {-3.3e-9, "F", "-3.3 nF"},    {1234567, "Hz", "1.23 MHz"},
        {0.66, "", "0.66"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rf::formatQuantity(c.value, c.unit), c.text) << c.value;
}

TEST(SiValue, DescriptionsNameNestedLoads)
{
    EXPECT_EQ(parseLoad("tline:len=3.2,vf=0.66,loss=5,load=rlc:series,r=10,l=1u")->describe(),
              "3.2 m line (vf 0.66, Z0 50 ohm, 5 dB/100 m at 10 MHz) into series R=10 ohm, L=1 uH");
}

}  // namespace
}  // namespace vboard
