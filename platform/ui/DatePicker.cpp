/*
 * Keeps one calendar date and mirrors it onto a three-wheel picker that uses this object as both
 * data source and delegate. Every change goes through setDate, which clamps the date, then
 * showDate, which reloads the wheels and selects their rows; a row choice rebuilds the date from
 * the stored one and tells the listener afterwards.
 */
#include "platform/ui/DatePicker.h"

#include <algorithm>
#include <ctime>

namespace platform::ui {

using namespace std::chrono;

namespace {

// y / m / last names the month's last day, so February 2024 gives 29 and February 2023 gives 28.
unsigned daysIn(year y, month m) { return static_cast<unsigned>((y / m / last).day()); }

}  // namespace

DatePicker::DatePicker(const Rect& frame)
    : View(frame), date_(year{2000} / January / 1) {
    wheels_ = makeSubview<PickerView>(Rect{0, 0, frame.size.width, frame.size.height});
    wheels_->setObjectName("datePicker.wheels");
    wheels_->setShowsSelectionIndicator(true);
    wheels_->setDelegate(static_cast<PickerViewDelegate*>(this));
    wheels_->setDataSource(static_cast<PickerViewDataSource*>(this));
    showDate();
}

year_month_day DatePicker::localDate(Clock::WallTime moment) {
    const std::time_t seconds = system_clock::to_time_t(moment);
    std::tm local{};
    localtime_r(&seconds, &local);
    return year{local.tm_year + 1900} / month{static_cast<unsigned>(local.tm_mon + 1)} /
           day{static_cast<unsigned>(local.tm_mday)};
}

int DatePicker::lastYear() const {
    // Without a latest date the year wheel runs to 2100; a latest date before 1900 still leaves
    // the single year 1900.
    return maximum_ ? std::max(kFirstYear, static_cast<int>(maximum_->year())) : kFirstYear + 200;
}

void DatePicker::setDate(year_month_day date, bool) {
    // An impossible day such as 2023-02-30 becomes 2023-02-28; a bad month or year stays invalid
    // and the call is ignored.
    if (!date.ok()) date = date.year() / date.month() / last;
    if (!date.ok()) return;
    if (static_cast<int>(date.year()) < kFirstYear) date = year{kFirstYear} / January / 1;
    if (maximum_ && sys_days(date) > sys_days(*maximum_)) date = *maximum_;
    date_ = date;
    showDate();
}

void DatePicker::setMaximumDate(std::optional<year_month_day> date) {
    maximum_ = date && date->ok() ? date : std::nullopt;
    setDate(date_);
}

void DatePicker::showDate() {
    // Reloading first gives the day wheel the new month's row count before its row is selected.
    wheels_->reloadAllComponents();
    wheels_->selectRow(static_cast<int>(date_.year()) - kFirstYear, 0, false);
    wheels_->selectRow(static_cast<int>(static_cast<unsigned>(date_.month())) - 1, 1, false);
    wheels_->selectRow(static_cast<int>(static_cast<unsigned>(date_.day())) - 1, 2, false);
}

int DatePicker::numberOfRowsInComponent(PickerView&, int component) {
    switch (component) {
    case 0: return lastYear() - kFirstYear + 1;
    case 1: return 12;
    default: return static_cast<int>(daysIn(date_.year(), date_.month()));
    }
}

std::string DatePicker::titleForRow(PickerView&, int row, int component) {
    switch (component) {
    case 0: return std::to_string(kFirstYear + row) + "年";
    case 1: return std::to_string(row + 1) + "月";
    default: return std::to_string(row + 1) + "日";
    }
}

double DatePicker::widthForComponent(PickerView&, int component) {
    const double width = wheels_ ? wheels_->width() : 320;
    return component == 0 ? width * 0.4 : width * 0.3;
}

void DatePicker::didSelectRow(PickerView&, int row, int component) {
    year y = date_.year();
    month m = date_.month();
    unsigned d = static_cast<unsigned>(date_.day());
    // Only the turned wheel's part changes; for example 2024-01-31 with February chosen becomes
    // 2024-02-29.
    if (component == 0) y = year{kFirstYear + row};
    else if (component == 1) m = month{static_cast<unsigned>(row + 1)};
    else d = static_cast<unsigned>(row + 1);
    // A day past the end of the new month becomes its last day.
    setDate(y / m / day{std::min(d, daysIn(y, m))});
    // Runs after the clamping, so the listener reads the stored date, which a latest date may have
    // pulled back.
    if (changed_) changed_();
}

std::string DatePicker::describe() const {
    return View::describe() + " " + std::to_string(static_cast<int>(date_.year())) + "-" +
           std::to_string(static_cast<unsigned>(date_.month())) + "-" +
           std::to_string(static_cast<unsigned>(date_.day()));
}

}  // namespace platform::ui
