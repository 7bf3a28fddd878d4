/*
 * Loads the test bundle from its folder, calls a function found by name, and checks that a failed
 * load gives null and leaves a reason in LastError.
 */
#include "platform/core/Bundle.h"

#include <gtest/gtest.h>

using Platform::Bundle;

TEST(Bundle, LoadsTheCodeInsideABundleFolderAndFindsFunctionsByName)
{
    auto bundle = Bundle::Load(TEST_BUNDLE_DIR "/TestBundle.bundle");
    ASSERT_TRUE(bundle) << Bundle::LastError();
    // GetFunction's result carries no signature, so the cast must match TestBundleAnswer.
    auto answer = reinterpret_cast<int (*)()>(bundle->GetFunction("TestBundleAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(bundle->GetFunction("NoSuchFunction"), nullptr);
}

TEST(Bundle, AMissingBundleGivesNullAndAReason)
{
    EXPECT_FALSE(Bundle::Load("/nonexistent/Nothing.bundle"));
    EXPECT_FALSE(Bundle::LastError().empty());
}
