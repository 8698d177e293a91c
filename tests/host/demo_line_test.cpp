// The demo line as --line demo[:SEED] makes it.
#include <gtest/gtest.h>

#include "host/demo_line.h"

namespace {

TEST(DemoLine, SeedArgument) {
    std::string error;
    EXPECT_TRUE(host::make_demo_line("", error));
    EXPECT_TRUE(host::make_demo_line("12", error));
    EXPECT_FALSE(host::make_demo_line("x1", error));
    EXPECT_NE(error.find("x1"), std::string::npos);
    EXPECT_FALSE(host::make_demo_line("-3", error));
}

}  // namespace
