/*
 * Checks how a save failure message takes on the system's own error text, and how error numbers
 * become that text. WithSystemReason adds the reason after a blank line, quoting the path first
 * only when the message does not contain it. A message that already holds the reason, or an empty
 * reason, stays as it is.
 */
#include "base/system_reason.h"

#include <gtest/gtest.h>

#include <cerrno>

TEST(SystemReason, GoesOnALineOfItsOwnWithTheFileWhenTheMessageDoesNotNameIt)
{
    const std::wstring path = L"/data/plot.bmp";
    const struct {
        std::wstring message, reason, expected;
    } cases[] = {
        {L"cannot save /data/plot.bmp", L"Permission denied", L"cannot save /data/plot.bmp\n\nPermission denied"},
        {L"failed to open file for writing", L"Permission denied",
         L"failed to open file for writing\n\n\"/data/plot.bmp\": Permission denied"},
        {L"error writing /data/plot.bmp: File too large", L"File too large",
         L"error writing /data/plot.bmp: File too large"},
        {L"out of memory", L"", L"out of memory"},
    };
    for (const auto& c : cases) EXPECT_EQ(WithSystemReason(c.message, path, c.reason), c.expected);
}

TEST(SystemReason, SaysWhatTheSystemSays)
{
    EXPECT_EQ(SystemReason(ENOSPC), "No space left on device");
    // Cleared first, so FailureErrno meets a failure that set no errno and must fall back to EIO.
    errno = 0;
    EXPECT_EQ(FailureErrno(), EIO) << "a failure that left no errno still has a reason";
}
