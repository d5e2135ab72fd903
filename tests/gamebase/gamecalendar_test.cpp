/*
 * Replays short lists of operations on a game calendar and checks what it reads afterwards. Each
 * table row holds its operations, built by small helper functions, together with the expected
 * readings. One parameterised test runs a row on a new calendar, checking what AddTime answers as
 * it goes. The stored text has to be read before either formatter is called, because both
 * overwrite it. A new case needs just a new row.
 */
#include "gamebase/gamecalendar.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

enum class GamecalendarStep { SetDate, SetTime, Add, FormatDate };

// One call on the calendar. What a and b hold depends on the step: year and day of year for
// SetDate, a number of units in a alone for SetTime and Add, nothing for FormatDate.
struct GamecalendarOp {
    GamecalendarStep step;
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    std::uint32_t returns = 0;  // what AddTime must answer
};

GamecalendarOp GamecalendarSetDate(std::uint16_t year, std::uint16_t dayOfYear) {
    return {GamecalendarStep::SetDate, year, dayOfYear};
}
GamecalendarOp GamecalendarSetTime(std::uint32_t units) { return {GamecalendarStep::SetTime, units}; }
// The expected answer is the time left over after whole days. An add that ends on exactly one or
// two days expects 0, and 100 units plus three days and 500 units expects 600.
GamecalendarOp GamecalendarAdd(std::uint32_t units, std::uint32_t returns) {
    return {GamecalendarStep::Add, units, 0, returns};
}
GamecalendarOp GamecalendarFormatDate() { return {GamecalendarStep::FormatDate}; }

// A run of operations on a fresh calendar and what it must read afterwards. The text
// field is read first, then the formatted date and time, then the getters, since the
// getters re-derive the clock that FormatDateTime shows as it stands.
struct GamecalendarCase {
    const char* name;
    std::vector<GamecalendarOp> ops;
    // Also the source of the expected date, year and day of month, which the test cuts out of it.
    // It must keep the form year-MM-DD, one space, then the time.
    const char* dateTime;
    std::int32_t dayOfYear;
    const char* monthName;
    // The clock the getters must give, which can differ from the one in dateTime. After an add
    // that lands on exactly a full day the text still shows 23:59:59 while hour, minute and second
    // read 0.
    std::uint16_t hour = 0;
    std::int32_t minute = 0;
    std::uint16_t second = 0;
    // What Text() holds before the test formats anything itself. Setting the date or time and
    // adding time leave it alone, so a row needs its own value here just when it has a FormatDate
    // step.
    const char* text = "2750-01-01 00:00:00";
};

// A unit is a hundredth of a second, so a day is 8640000 units. For example, 4523456 units are
// 45234.56 seconds, which reads 12:33:54 with the fraction dropped.
constexpr std::uint32_t gamecalendarDay = GAMECALENDAR::UnitsPerDay;

// There are no leap days: day 731 of 2751 passes over 2751 and 2752, 730 days, to day 1 of 2753.
// Day 65535 of 2750 is 179 years of 365 days plus day 200 of 2929. The date moves on once the
// clock is past a full day, not when it equals one, so adding exactly two days rolls the date by
// one. The largest time plus one is 4294967296 units, or 497 days and 887296 units, so the sum
// must not wrap at 32 bits.
const GamecalendarCase gamecalendarCases[] = {
    {.name = "Fresh", .ops = {}, .dateTime = "2750-01-01 00:00:00", .dayOfYear = 1, .monthName = "Jan"},
    {.name = "Day365IsDecember31",
     .ops = {GamecalendarSetDate(2750, 365)},
     .dateTime = "2750-12-31 00:00:00",
     .dayOfYear = 365,
     .monthName = "Dec"},
    {.name = "Day366IsNextYear",
     .ops = {GamecalendarSetDate(2750, 366)},
     .dateTime = "2751-01-01 00:00:00",
     .dayOfYear = 1,
     .monthName = "Jan"},
    {.name = "Day731IsTwoYearsOn",
     .ops = {GamecalendarSetDate(2751, 731)},
     .dateTime = "2753-01-01 00:00:00",
     .dayOfYear = 1,
     .monthName = "Jan"},
    {.name = "LargestDayOfYear",
     .ops = {GamecalendarSetDate(2750, 65535)},
     .dateTime = "2929-07-19 00:00:00",
     .dayOfYear = 200,
     .monthName = "Jul"},
    {.name = "YearBelowFirstBecomesFirst",
     .ops = {GamecalendarSetDate(2749, 40)},
     .dateTime = "2750-02-09 00:00:00",
     .dayOfYear = 40,
     .monthName = "Feb"},
    {.name = "YearZeroDayZero",
     .ops = {GamecalendarSetDate(0, 0)},
     .dateTime = "2750-01-01 00:00:00",
     .dayOfYear = 1,
     .monthName = "Jan"},
    {.name = "DayZeroIsDayOne",
     .ops = {GamecalendarSetDate(2760, 0)},
     .dateTime = "2760-01-01 00:00:00",
     .dayOfYear = 1,
     .monthName = "Jan"},
    {.name = "LastYearHolds",
     .ops = {GamecalendarSetDate(65535, 366)},
     .dateTime = "65535-01-01 00:00:00",
     .dayOfYear = 1,
     .monthName = "Jan"},
    {.name = "January31",
     .ops = {GamecalendarSetDate(2750, 31)},
     .dateTime = "2750-01-31 00:00:00",
     .dayOfYear = 31,
     .monthName = "Jan"},
    {.name = "February1",
     .ops = {GamecalendarSetDate(2750, 32)},
     .dateTime = "2750-02-01 00:00:00",
     .dayOfYear = 32,
     .monthName = "Feb"},
    {.name = "February28",
     .ops = {GamecalendarSetDate(2750, 59)},
     .dateTime = "2750-02-28 00:00:00",
     .dayOfYear = 59,
     .monthName = "Feb"},
    {.name = "March1",
     .ops = {GamecalendarSetDate(2750, 60)},
     .dateTime = "2750-03-01 00:00:00",
     .dayOfYear = 60,
     .monthName = "Mar"},
    {.name = "November30",
     .ops = {GamecalendarSetDate(2750, 334)},
     .dateTime = "2750-11-30 00:00:00",
     .dayOfYear = 334,
     .monthName = "Nov"},
    {.name = "December1",
     .ops = {GamecalendarSetDate(2750, 335)},
     .dateTime = "2750-12-01 00:00:00",
     .dayOfYear = 335,
     .monthName = "Dec"},
    {.name = "ClockFields",
     .ops = {GamecalendarSetTime(4523456)},
     .dateTime = "2750-01-01 12:33:54",
     .dayOfYear = 1,
     .monthName = "Jan",
     .hour = 12,
     .minute = 33,
     .second = 54},
    {.name = "LastHundredthOfTheDay",
     .ops = {GamecalendarSetTime(gamecalendarDay - 1)},
     .dateTime = "2750-01-01 23:59:59",
     .dayOfYear = 1,
     .monthName = "Jan",
     .hour = 23,
     .minute = 59,
     .second = 59},
    {.name = "AddToExactlyADayKeepsDateAndShownClock",
     .ops = {GamecalendarSetDate(2750, 100), GamecalendarSetTime(gamecalendarDay - 1), GamecalendarAdd(1, 0)},
     .dateTime = "2750-04-10 23:59:59",
     .dayOfYear = 100,
     .monthName = "Apr"},
    {.name = "OneUnitPastADayIsNextDay",
     .ops = {GamecalendarSetDate(2750, 100), GamecalendarSetTime(gamecalendarDay - 1), GamecalendarAdd(1, 0),
             GamecalendarAdd(1, 1)},
     .dateTime = "2750-04-11 00:00:00",
     .dayOfYear = 101,
     .monthName = "Apr"},
    {.name = "MidnightOfDecember31IsNewYear",
     .ops = {GamecalendarSetDate(2750, 365), GamecalendarSetTime(gamecalendarDay - 1), GamecalendarAdd(2, 1)},
     .dateTime = "2751-01-01 00:00:00",
     .dayOfYear = 1,
     .monthName = "Jan"},
    {.name = "FreshCalendarFirstMidnightMovesOn",
     .ops = {GamecalendarSetTime(gamecalendarDay - 1), GamecalendarAdd(2, 1)},
     .dateTime = "2750-01-02 00:00:00",
     .dayOfYear = 2,
     .monthName = "Jan"},
    {.name = "SetExactlyADayThenAddNothing",
     .ops = {GamecalendarSetDate(2750, 5), GamecalendarSetTime(gamecalendarDay), GamecalendarAdd(0, 0)},
     .dateTime = "2750-01-05 00:00:00",
     .dayOfYear = 5,
     .monthName = "Jan"},
    {.name = "MoreThanThreeDaysAtOnce",
     .ops = {GamecalendarSetDate(2750, 365), GamecalendarSetTime(100), GamecalendarAdd(3 * gamecalendarDay + 500, 600)},
     .dateTime = "2751-01-03 00:00:06",
     .dayOfYear = 3,
     .monthName = "Jan",
     .second = 6},
    {.name = "ExactlyTwoDaysAtOnceRollsOne",
     .ops = {GamecalendarSetDate(2750, 10), GamecalendarSetTime(0), GamecalendarAdd(2 * gamecalendarDay, 0)},
     .dateTime = "2750-01-11 00:00:00",
     .dayOfYear = 11,
     .monthName = "Jan"},
    {.name = "TimeSetPastADayShowsMidnight",
     .ops = {GamecalendarSetDate(2750, 20), GamecalendarSetTime(9000000)},
     .dateTime = "2750-01-20 00:00:00",
     .dayOfYear = 20,
     .monthName = "Jan"},
    {.name = "TimeSetPastADayRollsOnNextAdd",
     .ops = {GamecalendarSetDate(2750, 20), GamecalendarSetTime(9000000), GamecalendarAdd(0, 360000)},
     .dateTime = "2750-01-21 01:00:00",
     .dayOfYear = 21,
     .monthName = "Jan",
     .hour = 1},
    {.name = "LargestTimePlusOneDoesNotWrap",
     .ops = {GamecalendarSetDate(2750, 1), GamecalendarSetTime(0xFFFFFFFF), GamecalendarAdd(1, 887296)},
     .dateTime = "2751-05-13 02:27:52",
     .dayOfYear = 133,
     .monthName = "May",
     .hour = 2,
     .minute = 27,
     .second = 52},
    {.name = "TextIsTheLastFormatted",
     .ops = {GamecalendarSetDate(2755, 100), GamecalendarFormatDate(), GamecalendarSetDate(2760, 200)},
     .dateTime = "2760-07-19 00:00:00",
     .dayOfYear = 200,
     .monthName = "Jul",
     .text = "2755-04-10"},
};

class GameCalendar : public ::testing::TestWithParam<GamecalendarCase> {};

TEST_P(GameCalendar, Reads) {
    const GamecalendarCase& c = GetParam();
    GAMECALENDAR calendar;
    // The steps build on each other: a time set to 9000000 leaves the date alone, and the add of 0
    // after it moves the date on and keeps 360000 units, one hour.
    for (const GamecalendarOp& op : c.ops) {
        switch (op.step) {
        case GamecalendarStep::SetDate:
            calendar.SetDate(static_cast<std::uint16_t>(op.a), static_cast<std::uint16_t>(op.b));
            break;
        case GamecalendarStep::SetTime:
            calendar.SetTimeOfDay(op.a);
            break;
        case GamecalendarStep::Add:
            // An expectation rather than an assertion, so a wrong answer still lets the later
            // steps and readings run. The message gives the amount because a row may hold more
            // than one add.
            EXPECT_EQ(calendar.AddTime(op.a), op.returns) << "AddTime(" << op.a << ")";
            break;
        case GamecalendarStep::FormatDate:
            calendar.FormatDate();
            break;
        }
    }
    EXPECT_STREQ(calendar.Text(), c.text);
    const char* formatted = calendar.FormatDateTime();
    EXPECT_STREQ(formatted, c.dateTime);
    // Compares addresses, not characters: the formatter must return the calendar's own text
    // buffer. The FormatDate call below therefore changes what formatted points to.
    EXPECT_EQ(formatted, calendar.Text());
    const std::string dateTime = c.dateTime;
    const std::string date = dateTime.substr(0, dateTime.find(' '));
    EXPECT_STREQ(calendar.FormatDate(), date.c_str());
    EXPECT_STREQ(calendar.Text(), date.c_str());

    // The month and day with their dashes take the last six characters, as in -04-10. Counting
    // from the end also works for the five-digit year 65535.
    EXPECT_EQ(calendar.GetYear(), std::stoi(date.substr(0, date.size() - 6)));
    EXPECT_EQ(calendar.GetDay(), std::stoi(date.substr(date.size() - 2)));
    EXPECT_EQ(calendar.GetDayOfYear(), c.dayOfYear);
    EXPECT_STREQ(calendar.GetMonthName(), c.monthName);
    EXPECT_EQ(calendar.GetHour(), c.hour);
    EXPECT_EQ(calendar.GetMinute(), c.minute);
    EXPECT_EQ(calendar.GetSecond(), c.second);
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, GameCalendar, ::testing::ValuesIn(gamecalendarCases),
                         [](const ::testing::TestParamInfo<GamecalendarCase>& info) { return info.param.name; });

}  // namespace
