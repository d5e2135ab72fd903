// The in-game date and clock: years from 2750 of 365 days without leap years, and a
// time of day in hundredths of a game second, 8,640,000 to a day. The client screens
// set it from the server's time messages and advance it by the real milliseconds of
// each frame, so a game day lasts 2.4 real hours.
#pragma once

#include <cstdint>

class GAMECALENDAR {
public:
    static constexpr std::uint16_t FirstYear = 2750;
    static constexpr std::uint32_t UnitsPerDay = 8640000;

    // 1 January 2750 at midnight; the day of year is stored as 0 and read as 1.
    GAMECALENDAR();

    // Years below 2750 become 2750, day 0 becomes day 1; days past 365 roll into
    // later years.
    void SetDate(std::uint16_t year, std::uint16_t dayOfYear);
    // Past a whole day the clock reads 00:00:00 until the next AddTime rolls the date.
    void SetTimeOfDay(std::uint32_t units);
    // Advances the clock, rolling the date once for every day passed, and returns
    // the new time of day modulo a day. Reaching exactly a whole day keeps the date
    // and the shown clock until the next unit.
    std::uint32_t AddTime(std::uint32_t units);

    std::uint16_t GetYear() const;
    std::int32_t GetDayOfYear();  // 1 ... 365
    std::int16_t GetDay();        // day of the month, 1 ... 31
    const char* GetMonthName();   // "Jan" ... "Dec"
    std::uint16_t GetHour();
    std::int32_t GetMinute();
    std::uint16_t GetSecond();

    // "%04d-%02d-%02d" into the text field, which the result points to.
    const char* FormatDate();
    // "%04d-%02d-%02d %02d:%02d:%02d" into the text field, which the result points to.
    const char* FormatDateTime();
    // The last formatted date or date-and-time.
    const char* Text() const { return text; }

private:
    void NormaliseDate();
    void DeriveClock();

    std::uint16_t year;
    std::uint16_t month;
    std::int16_t day;
    std::uint16_t hour;
    std::uint16_t minute;
    std::uint16_t second;
    std::uint16_t dayOfYear;
    std::uint32_t timeOfDay;
    char text[64];
};
