#include "gamebase/gamecalendar.h"

#include <algorithm>

#include "host/errorlog.h"

namespace {

constexpr std::uint16_t gamecalendarDaysPerYear = 365;
constexpr std::uint16_t gamecalendarLastYear = 0xFFFF;
constexpr std::uint32_t gamecalendarUnitsPerHour = 360000;
constexpr std::uint32_t gamecalendarUnitsPerMinute = 6000;
constexpr std::uint32_t gamecalendarUnitsPerSecond = 100;

constexpr std::uint16_t gamecalendarMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr const char* gamecalendarMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

GAMECALENDAR::GAMECALENDAR()
    : year(FirstYear), month(1), day(1), hour(0), minute(0), second(0), dayOfYear(0), timeOfDay(0), text{} {
    FormatDateTime();
}

void GAMECALENDAR::SetDate(std::uint16_t newYear, std::uint16_t newDayOfYear) {
    year = std::max(newYear, FirstYear);
    dayOfYear = newDayOfYear == 0 ? 1 : newDayOfYear;
    NormaliseDate();
}

void GAMECALENDAR::SetTimeOfDay(std::uint32_t units) {
    timeOfDay = units;
    DeriveClock();
}

std::uint32_t GAMECALENDAR::AddTime(std::uint32_t units) {
    // Summed wide: a time of day set far past a day plus a frame must not wrap.
    std::uint64_t t = std::uint64_t{timeOfDay} + units;
    if (t == UnitsPerDay) {
        timeOfDay = UnitsPerDay;
        return 0;
    }
    while (t > UnitsPerDay) {
        t -= UnitsPerDay;
        // A fresh calendar stores day 0 but shows day 1; its first midnight must
        // still move the date on.
        dayOfYear = static_cast<std::uint16_t>(std::max<std::uint16_t>(dayOfYear, 1) + 1);
        NormaliseDate();
    }
    timeOfDay = static_cast<std::uint32_t>(t);
    DeriveClock();
    return timeOfDay % UnitsPerDay;
}

std::uint16_t GAMECALENDAR::GetYear() const { return std::max(year, FirstYear); }

std::int32_t GAMECALENDAR::GetDayOfYear() {
    NormaliseDate();
    return dayOfYear >= 1 && dayOfYear <= gamecalendarDaysPerYear ? dayOfYear : 1;
}

std::int16_t GAMECALENDAR::GetDay() {
    NormaliseDate();
    return day >= 1 && day <= 31 ? day : 1;
}

const char* GAMECALENDAR::GetMonthName() {
    NormaliseDate();
    return month >= 1 && month <= 12 ? gamecalendarMonthNames[month - 1] : "ERR";
}

std::uint16_t GAMECALENDAR::GetHour() {
    DeriveClock();
    return hour < 24 ? hour : 0;
}

std::int32_t GAMECALENDAR::GetMinute() {
    DeriveClock();
    return minute < 60 ? minute : 0;
}

std::uint16_t GAMECALENDAR::GetSecond() {
    DeriveClock();
    return second < 60 ? second : 0;
}

const char* GAMECALENDAR::FormatDate() {
    const int shownDay = GetDay();  // normalises the month too
    FormatString(text, sizeof text, "%04d-%02d-%02d", GetYear(), month, shownDay);
    return text;
}

const char* GAMECALENDAR::FormatDateTime() {
    const int shownDay = GetDay();
    // The clock fields as they stand: at exactly a whole day AddTime keeps the last
    // shown time rather than 24:00.
    FormatString(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", GetYear(), month, shownDay, hour < 24 ? hour : 0,
                 minute < 60 ? minute : 0, second < 60 ? second : 0);
    return text;
}

void GAMECALENDAR::NormaliseDate() {
    while (dayOfYear > gamecalendarDaysPerYear) {
        dayOfYear = static_cast<std::uint16_t>(dayOfYear - gamecalendarDaysPerYear);
        // The last year holds rather than wrapping back to the first.
        if (year < gamecalendarLastYear) ++year;
    }
    std::uint16_t remaining = dayOfYear;
    std::uint16_t index = 0;
    while (index < 11 && gamecalendarMonthDays[index] < remaining) {
        remaining = static_cast<std::uint16_t>(remaining - gamecalendarMonthDays[index]);
        ++index;
    }
    month = static_cast<std::uint16_t>(index + 1);
    day = static_cast<std::int16_t>(remaining);
}

void GAMECALENDAR::DeriveClock() {
    if (timeOfDay > UnitsPerDay) {
        hour = minute = second = 0;
        return;
    }
    // At exactly a whole day the hour is 24, which every reader shows as 0.
    hour = static_cast<std::uint16_t>(timeOfDay / gamecalendarUnitsPerHour);
    minute = static_cast<std::uint16_t>(timeOfDay / gamecalendarUnitsPerMinute % 60);
    second = static_cast<std::uint16_t>(timeOfDay / gamecalendarUnitsPerSecond % 60);
}
