/*
 * Reads the real-time clock once and splits that instant into local calendar fields, so the
 * seconds and milliseconds agree.
 */
#include "platform/system_time.h"

#include <time.h>

void GetLocalTime(SYSTEMTIME* time)
{
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local {};
    localtime_r(&now.tv_sec, &local);
    // tm counts years from 1900 and months from 0, so 125 and 0 become 2025 and 1.
    time->wYear = static_cast<WORD>(local.tm_year + 1900);
    time->wMonth = static_cast<WORD>(local.tm_mon + 1);
    time->wDayOfWeek = static_cast<WORD>(local.tm_wday);
    time->wDay = static_cast<WORD>(local.tm_mday);
    time->wHour = static_cast<WORD>(local.tm_hour);
    time->wMinute = static_cast<WORD>(local.tm_min);
    time->wSecond = static_cast<WORD>(local.tm_sec);
    // The division truncates: 999999999 ns gives 999, never 1000.
    time->wMilliseconds = static_cast<WORD>(now.tv_nsec / 1000000);
}
