// The global error, as tests look at it. It is reset before every test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "common/kserror.h"

teError LastError();
std::string LastExtra();

// The whole message with its location, to stream into a failing expectation.
std::string LastMessage();

void ResetError();

// The call succeeds; otherwise the test fails with the library's message.
#define EXPECT_OK(call) EXPECT_TRUE(call) << LastMessage()
#define ASSERT_OK(call) ASSERT_TRUE(call) << LastMessage()

// The call itself records `code`, and answers FALSE, 0 or null.
#define EXPECT_FAILS(call, code)                       \
    do {                                               \
        ResetError();                                  \
        EXPECT_FALSE(call);                            \
        EXPECT_EQ(LastError(), code) << LastMessage(); \
    } while (false)
